#!/usr/bin/env bash
# Runs COMMAND where the kernel starts 64-bit ARM Linux programs itself, each
# under qemu-aarch64 with the cross toolchain's libraries, as on a machine with
# Debian's qemu-user-binfmt. CTest's emulator setting starts a test program
# under qemu-aarch64, but not what that program starts in turn: the host's
# tests start fpi_host, and `fpi_host check` runs each check in a child
# process of its own.
#   cmake/with-aarch64-binfmt.sh COMMAND...
# Where the system has no such rule, the rule is made in a user and mount
# namespace of COMMAND's own (binfmt_misc of its own, Linux 6.7 or later):
# nothing outside it changes, and root is not needed.
set -euo pipefail

export QEMU_LD_PREFIX=/usr/aarch64-linux-gnu
if grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-aarch64 2>/dev/null; then exec "$@"; fi

qemu=$(command -v qemu-aarch64) || { echo "qemu-aarch64 not found (Debian: qemu-user)" >&2; exit 1; }
# An ELF file of 64 bits, little-endian, for machine 183 (AArch64), a program
# or a position-independent one: the rule of QEMU's qemu-binfmt-conf.sh. The
# kernel reads the \x escapes itself. F: the interpreter is opened now.
magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
rule=":qemu-aarch64:M::$magic:$mask:$qemu:F"
exec unshare --user --map-root-user --mount bash -c '
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc && printf "%s" "$0" \
    >/proc/sys/fs/binfmt_misc/register || {
    echo "with-aarch64-binfmt.sh: no binfmt_misc of its own in a user namespace (Linux 6.7 or later);" \
         "install qemu-user-binfmt to run aarch64 programs as native ones" >&2
    exit 1
  }
  exec "$@"' "$rule" "$@"
