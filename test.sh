#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test through CTest:
# natively (optimised, then under the sanitizers, then the plug-in's tests on
# a processor without AVX), then the 32- and 64-bit Windows builds under Wine.
# Run as root on a fresh Debian machine, it first installs what is missing
# (CLI11, header-only, serves the native and the Windows builds alike).
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake g++ make binutils libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev)
# qemu-user runs the plug-in's tests on an emulated processor without AVX;
# MinGW-w64 cross-builds the Windows DLLs and programs (GoogleTest from the
# source that googletest installs), and Wine runs them, the 32-bit ones
# through wine32 of the i386 architecture.
windows_packages=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64 googletest
                  wine wine64 wine32:i386)
if [ "$(uname -m)" = x86_64 ]; then packages+=(qemu-user "${windows_packages[@]}"); fi

cmake/install-missing-packages.sh "${packages[@]}"

jobs=$(nproc 2>/dev/null || echo 2)
run_preset() {
  cmake --preset "$1"
  cmake --build --preset "$1" --parallel "$jobs"
  ctest --preset "$1" --parallel "$jobs"
}

# Every test twice: optimised with warnings as errors, then under
# AddressSanitizer and UndefinedBehaviorSanitizer.
run_preset ci
run_preset sanitize

# Once more on an x86-64 processor without AVX (QEMU's qemu64 model), so that
# the plug-in's choice of path and the path it falls back to run too. The
# plain loop is left out: it is the same on every processor, and emulated
# arithmetic is slow.
if [ "$(uname -m)" = x86_64 ] && command -v qemu-x86_64 >/dev/null; then
  qemu-x86_64 -cpu qemu64 build/ci/tests/plug_in/plug_in_tests \
    --gtest_filter='ExecuteValues*:ExecuteRange*:-*/Plain'
else
  echo "qemu-x86_64 not found: the plug-in's tests did not run on a processor without AVX" >&2
fi

# The Windows builds, every test under Wine. One Wine prefix in the build
# tree, made afresh for each run; a persistent wineserver saves starting one
# for every test program.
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
else
  echo "MinGW-w64 or Wine not found: the Windows builds were not tested" >&2
  exit 1
fi
