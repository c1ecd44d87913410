#!/usr/bin/env bash
# Builds the Release preset when needed, then runs the stand-in host.
#   ./run.sh                  the plug-in's information and its reports on the bundled samples
#   ./run.sh info|run ...     arguments go to fpi_host unchanged (also -h, --help)
#   ./run.sh [OPTIONS] FILE...  fpi_host run on the built plug-in, e.g. ./run.sh --binary x.bin
# Build messages go to standard error, so standard output holds only the host's.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$root/build/release"
host="$build/host/fpi_host"
plugin="$build/plug_in/function/statistics/statistics.fpi"

build_release() {
  (
    cd "$root"
    # What the Release build needs; as root on Debian, whatever is missing
    # is installed first. The libraries of sound files, HDF5 and MAT-files
    # are found through pkg-config.
    cmake/install-missing-packages.sh cmake g++ make libcli11-dev libfast-float-dev pkg-config \
      libsndfile1-dev libhdf5-dev libmatio-dev
    if [[ ! -f "$build/CMakeCache.txt" ]]; then
      cmake --preset release
    fi
    cmake --build --preset release
  ) >&2
}

build_release

if [[ $# -eq 0 ]]; then
  # From the checkout, so that the output names the files as a reader sees them.
  cd "$root"
  "$host" info "${plugin#"$root"/}"
  echo
  "$host" run "${plugin#"$root"/}" samples/capture.csv samples/noisy_sine.txt samples/with_nan.txt
  echo
  "$host" run --decimal-comma "${plugin#"$root"/}" samples/european.csv
  exit
fi

case "$1" in
  info | run | -h | --help) exec "$host" "$@" ;;
  *) exec "$host" run "$plugin" "$@" ;;
esac
