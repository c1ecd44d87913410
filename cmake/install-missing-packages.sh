#!/usr/bin/env bash
# Installs those of the Debian packages named that are missing, when run as
# root on Debian; otherwise does nothing (the build then says what it lacks).
# A package of another architecture (name:i386) adds that architecture first.
#   cmake/install-missing-packages.sh PACKAGE...
set -euo pipefail

[ "$(id -u)" -eq 0 ] && command -v dpkg-query >/dev/null || exit 0

missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ "${#missing[@]}" -gt 0 ] || exit 0

echo "Installing: ${missing[*]}" >&2
for package in "${missing[@]}"; do
  architecture="${package#*:}"
  if [ "$architecture" != "$package" ] &&
     ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    dpkg --add-architecture "$architecture"
  fi
done
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
