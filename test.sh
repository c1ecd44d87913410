#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test through CTest,
# in stages:
#   native    optimised (the ci preset)
#   sanitize  under AddressSanitizer and UndefinedBehaviorSanitizer
#   qemu      the plug-in's tests on an x86-64 processor without AVX
#   windows   the 64- and 32-bit Windows builds under Wine
#   aarch64   the 64-bit ARM Linux build under qemu-aarch64
#   reproducible  the release, both Windows and the ARM packages, built twice
#             from clones of HEAD in two folders, compared byte for byte
#   tsan      under ThreadSanitizer
#   valgrind  the plug-in's tests and 1000 load-unload cycles under memcheck
#   fuzz      each fuzz target for FUZZ_SECONDS (default 30) from its corpus
#   tidy      clang-tidy over every source file
#   format    clang-format's check of every source file
# `./test.sh` runs them all in this order; `./test.sh STAGE...` only those
# named. Run as root on a fresh Debian machine, it first installs what is
# missing (CLI11 and fast_float, header-only, serve the native and the Windows
# builds alike; the Windows builds go without the libraries of sound files,
# HDF5 and MAT-files, which Debian has for Linux only).
set -euo pipefail
cd "$(dirname "$0")"

all_stages=(native sanitize qemu windows aarch64 reproducible tsan valgrind fuzz tidy format)
if [ $# -eq 0 ]; then stages=("${all_stages[@]}"); else stages=("$@"); fi
for stage in "${stages[@]}"; do
  if [[ " ${all_stages[*]} " != *" $stage "* ]]; then
    echo "unknown stage '$stage'; the stages are: ${all_stages[*]}" >&2
    exit 2
  fi
done
# Whether stage $1 is to run; when it is, it starts now, and the one before
# it has ended.
stage="" stage_started=0 stage_times=()
end_stage() {
  if [ -n "$stage" ]; then stage_times+=("$(printf '%-13s %4d s' "$stage" $((SECONDS - stage_started)))"); fi
}
wants() {
  [[ " ${stages[*]} " == *" $1 "* ]] || return 1
  end_stage
  stage=$1 stage_started=$SECONDS
  echo "=== stage $1" >&2
}

packages=(cmake g++ make binutils libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
          libfast-float-dev)
# The host reads sound files, HDF5 and MAT-files through their libraries,
# found through pkg-config; its tests write their files with them too.
packages+=(pkg-config libsndfile1-dev libhdf5-dev libmatio-dev)
# clang with libFuzzer's runtime builds the fuzz targets; valgrind runs
# memcheck; clang-tidy and clang-format check the sources.
packages+=(clang libclang-rt-14-dev valgrind clang-tidy clang-format)
# qemu-user runs the plug-in's tests on an emulated processor without AVX;
# MinGW-w64 cross-builds the Windows DLLs and programs (GoogleTest from the
# source that googletest installs), and Wine runs them, the 32-bit ones
# through wine32 of the i386 architecture; zip writes their release archives.
windows_packages=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64 googletest
                  wine wine64 wine32:i386 zip)
# Debian's cross compiler for 64-bit ARM Linux, with its C and C++ libraries;
# qemu-user runs what it builds too.
aarch64_packages=(g++-aarch64-linux-gnu)
if [ "$(uname -m)" = x86_64 ]; then
  packages+=(qemu-user "${windows_packages[@]}" "${aarch64_packages[@]}")
fi

cmake/install-missing-packages.sh "${packages[@]}"

jobs=$(nproc 2>/dev/null || echo 2)
build_preset() {
  cmake --preset "$1"
  cmake --build --preset "$1" --parallel "$jobs"
}
run_preset() {
  build_preset "$1"
  ctest --preset "$1" --parallel "$jobs"
}

# Every test twice: optimised with warnings as errors, then under
# AddressSanitizer and UndefinedBehaviorSanitizer.
if wants native; then run_preset ci; fi
if wants sanitize; then run_preset sanitize; fi

# Once more on an x86-64 processor without AVX (QEMU's qemu64 model), so that
# the plug-in's choice of path and the path it falls back to run too. The
# plain loop is left out: it is the same on every processor, and emulated
# arithmetic is slow.
if wants qemu; then
  if [ "$(uname -m)" = x86_64 ] && command -v qemu-x86_64 >/dev/null; then
    build_preset ci
    qemu-x86_64 -cpu qemu64 build/ci/tests/plug_in/plug_in_tests \
      --gtest_filter='ExecuteValues*:ExecuteRange*:-*/Plain'
  else
    echo "qemu-x86_64 not found: the plug-in's tests did not run on a processor without AVX" >&2
  fi
fi

# The Windows builds, every test under Wine. One Wine prefix in the build
# tree, made afresh for each run; a persistent wineserver saves starting one
# for every test program.
if wants windows; then
  if command -v wine >/dev/null && command -v x86_64-w64-mingw32-g++-win32 >/dev/null &&
     command -v i686-w64-mingw32-g++-win32 >/dev/null; then
    export WINEPREFIX="$PWD/build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineserver -p  # before the first program, which would start a short-lived one
    trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
    wineboot --init >/dev/null 2>&1
    run_preset windows-x64
    run_preset windows-x86
    wineserver -k >/dev/null 2>&1 || true
    trap - EXIT
  else
    echo "MinGW-w64 or Wine not found: the Windows builds were not tested" >&2
    exit 1
  fi
fi

# The 64-bit ARM Linux build, cross-built, its tests run under qemu-aarch64
# (CTest's emulator setting) with the kernel told to start aarch64 programs
# so too, for the tests and checks that start fpi_host: the plug-in's tests,
# the exactness corpus against the one digest, the host's tests, then
# `fpi_host check` on the built plug-in. Left out (see the test preset):
# the long runs, the out-of-memory run of fpi_host (qemu-user ignores the
# address-space limit it sets) and the formatter's two sweeps against printf
# (a minute of emulated printf; the corpus holds 20,000 reports byte for byte).
if wants aarch64; then
  if command -v aarch64-linux-gnu-g++ >/dev/null && command -v qemu-aarch64 >/dev/null; then
    build_preset linux-aarch64
    cmake/with-aarch64-binfmt.sh bash -c 'ctest --preset linux-aarch64 --parallel "$1" &&
      build/linux-aarch64/host/fpi_host check --only-failed \
        build/linux-aarch64/plug_in/function/statistics/statistics.fpi' - "$jobs"
  else
    echo "g++-aarch64-linux-gnu or qemu-aarch64 not found: the ARM build was not tested" >&2
    exit 1
  fi
fi

# Reproducible builds: HEAD, cloned into two folders and built in each under
# other time zones and umasks, gives the same bytes (uncommitted changes are not built).
if wants reproducible; then
  rm -rf build/reproducible
  for clone in one:022:UTC0 second-clone:077:Pacific/Kiritimati; do
    IFS=: read -r folder mask zone <<<"build/reproducible/$clone"
    git clone --quiet --no-checkout . "$folder"
    git -C "$folder" checkout --quiet --detach "$(git rev-parse HEAD)"
    for preset in release windows-x64 windows-x86 linux-aarch64; do
      (cd "$folder" && umask "$mask" && export TZ="$zone" &&
        cmake --preset "$preset" -DFPI_BUILD_TESTS=OFF >/dev/null &&
        cmake --build --preset "$preset" --parallel "$jobs" --target package >/dev/null)
    done
  done
  files=(build/reproducible/one/build/*/{plug_in/function/statistics/statistics.fpi,SHA256SUMS}
         build/reproducible/one/build/*/{host/fpi_host,host/fpi_host.exe,*.zip,*.tar.gz})
  differing=()
  for file in "${files[@]}"; do cmp "$file" "${file/\/one\//\/second-clone\/}" || differing+=("$file"); done
  [ "${#files[@]}" -eq 16 ] && [ "${#differing[@]}" -eq 0 ] ||
    { echo "Not reproducible: ${#files[@]} of 16 files built; differing: ${differing[*]}" >&2; exit 1; }
fi

# Every test but the long run, under ThreadSanitizer; among them the
# concurrency test of the plug-in's entry points.
if wants tsan; then run_preset tsan; fi

# Memcheck: zero errors, nothing definitely or indirectly lost. The plug-in's
# tests with their random-run loop shortened, and the lifecycle program with
# its 1000 load-use-unload cycles. Not the run past 2^31 samples (hours
# here), nor the out-of-memory program, which replaces malloc as memcheck
# itself does.
if wants valgrind; then
  build_preset ci
  memcheck() {
    valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
      --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect "$@"
  }
  FPI_TEST_SCALE_DOWN=4 memcheck build/ci/tests/plug_in/plug_in_tests
  memcheck build/ci/tests/plug_in/plug_in_lifecycle_tests
fi

# Each fuzz target for a bounded time, starting from its seed corpus (read
# only) and what earlier runs in this tree found. A failure stops the run;
# the input that caused it is left in build/fuzz-run/artifacts, to be added
# to the target's corpus once fixed.
if wants fuzz; then
  build_preset fuzz
  fuzz_seconds=${FUZZ_SECONDS:-30}
  mkdir -p build/fuzz-run/artifacts
  for target in decimal_text_fuzz format_prefixed_fuzz table_reader_fuzz plug_in_fuzz; do
    mkdir -p "build/fuzz-run/$target"
    echo "Fuzzing $target for ${fuzz_seconds} s"
    build/fuzz/tests/fuzz/$target -max_total_time="$fuzz_seconds" -print_final_stats=1 \
      -artifact_prefix="build/fuzz-run/artifacts/$target-" \
      "build/fuzz-run/$target" "tests/fuzz/corpus/$target" 2>"build/fuzz-run/$target.log" || {
      tail -n 40 "build/fuzz-run/$target.log" >&2
      exit 1
    }
    grep -E '^stat::number_of_executed_units' "build/fuzz-run/$target.log"
  done
fi

# clang-tidy with the root .clang-tidy over every source file, through the
# compile database of a clang configuration (g++'s has flags clang does not
# know); any finding fails.
# The Windows-only source (the DLL's entry routine) is in no Linux compile
# database: it is checked for the MinGW-w64 target, against the C++ library
# headers the Windows build uses.
if wants tidy; then
  cmake --preset tidy
  run-clang-tidy-14 -quiet -j "$jobs" -p build/tidy "$PWD/(plug_in|host|tests|bench)/"
  if command -v x86_64-w64-mingw32-g++-win32 >/dev/null; then
    mapfile -t mingw_includes < <(x86_64-w64-mingw32-g++-win32 -xc++ -E -v /dev/null 2>&1 |
      sed -n '/search starts here:/,/End of search list/p' | grep -E '^ .*/include/c\+\+' |
      sed 's/^ */-isystem/')
    clang-tidy-14 -quiet plug_in/function/statistics/library_frame.cpp -- \
      --target=x86_64-w64-mingw32 -std=c++17 -nostdinc++ "${mingw_includes[@]}"
  fi
  # Likewise the plain loop's side of the dispatch for other processors than
  # x86, checked for 64-bit ARM (clang finds the cross compiler's headers).
  if command -v aarch64-linux-gnu-g++ >/dev/null; then
    clang-tidy-14 -quiet plug_in/function/statistics/statistics.cpp -- \
      --target=aarch64-linux-gnu -std=c++17
  fi
fi

# clang-format's check of every source file against the root .clang-format.
if wants format; then
  find interface plug_in host tests bench \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format-14 --dry-run --Werror
fi

end_stage
printf '%s\n' "${stage_times[@]}"
echo "All stages passed"
