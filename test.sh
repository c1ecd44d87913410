#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test through CTest.
# Run as root on a fresh Debian machine, it first installs what is missing.
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake g++ make binutils libgtest-dev libgmock-dev libbenchmark-dev)
# qemu-user runs the plug-in's tests on an emulated processor without AVX.
if [ "$(uname -m)" = x86_64 ]; then packages+=(qemu-user); fi
if [ "$(id -u)" -eq 0 ] && command -v dpkg-query >/dev/null; then
  missing=()
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
# Every test twice: optimised with warnings as errors, then under
# AddressSanitizer and UndefinedBehaviorSanitizer.
for preset in ci sanitize; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" --parallel "$jobs"
  ctest --preset "$preset" --parallel "$jobs"
done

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
