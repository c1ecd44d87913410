#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test through CTest.
# Run as root on a fresh Debian machine, it first installs what is missing.
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake g++ make binutils libgtest-dev libgmock-dev libbenchmark-dev)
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
