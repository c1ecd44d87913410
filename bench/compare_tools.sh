#!/usr/bin/env bash
# Times fpi_host against the data tools a user might reach for instead, on
# one text capture, in one run: polars and DuckDB (from npm), pandas and GNU
# datamash (Debian), each asked for the mean, sample standard deviation and
# span of every column. Prints a table of medians, peak memory and the
# cores each used ((user + system) / wall time).
#   bench/compare_tools.sh [CAPTURE.csv]
# Without a capture it writes one: 5 million rows of `time (s),ch1 (V)`, a
# noisy sine, 128 MB. ROUNDS (default 5) runs of each, alternating; set
# BASELINE_HOST to an fpi_host of another build to time it in the same run.
# As root on Debian it installs what is missing first.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$root/build/bench-compare"
rounds=${ROUNDS:-5}
mkdir -p "$work"

"$root/cmake/install-missing-packages.sh" cmake g++ make libcli11-dev libfast-float-dev pkg-config \
  libsndfile1-dev libhdf5-dev libmatio-dev python3-pandas datamash \
  time bc
# Node.js may come with its own npm (NodeSource's does), which Debian's conflicts with.
command -v npm >/dev/null || "$root/cmake/install-missing-packages.sh" nodejs npm
if [ ! -d "$work/node_modules/nodejs-polars" ] || [ ! -d "$work/node_modules/@duckdb/node-api" ]; then
  cp "$root/bench/compare/package.json" "$work/"
  (cd "$work" && npm install --no-audit --no-fund --loglevel=error >&2)
fi
(cd "$root" && { [ -f build/release/CMakeCache.txt ] || cmake --preset release; } &&
  cmake --build --preset release) >&2
host="$root/build/release/host/fpi_host"
plugin="$root/build/release/plug_in/function/statistics/statistics.fpi"

capture=${1:-$work/capture.csv}
if [ ! -f "$capture" ]; then
  echo "Writing $capture" >&2
  awk 'BEGIN {
    srand(42); print "time (s),ch1 (V)"
    for (i = 0; i < 5000000; i++) {
      noise = 0.02 * sqrt(-2 * log(1 - rand())) * cos(6.283185307179586 * rand())
      printf "%.6f,%.9f\n", 1e-4 * i, 0.5 * sin(0.001 * i) + noise
    }
  }' >"$capture"
fi

names=("fpi_host run --csv")
commands=("$host run --csv --quiet $plugin $capture")
if [ -n "${BASELINE_HOST:-}" ]; then
  names+=("fpi_host run --csv, $BASELINE_HOST")
  commands+=("$BASELINE_HOST run --csv --quiet $plugin $capture")
fi
names+=("polars (read_csv, mean, std, max - min)" "DuckDB (read_csv, avg, stddev_samp, max - min)"
        "pandas (read_csv, mean, std, max - min)" "GNU datamash")
commands+=("node $root/bench/compare/polars.js $capture"
           "node $root/bench/compare/duckdb.js $capture"
           "/usr/bin/python3 $root/bench/compare/pandas_stats.py $capture"
           "datamash -t , --header-in mean 1 sstdev 1 range 1 mean 2 sstdev 2 range 2")

# One round: each tool once, in order; wall time, user + system, peak RSS.
declare -A wall cpu memory
for ((round = 1; round <= rounds; round++)); do
  for i in "${!commands[@]}"; do
    input=/dev/null
    [[ ${commands[$i]} == datamash* ]] && input=$capture
    measured=$(NODE_PATH="$work/node_modules" /usr/bin/time -f '%e %U %S %M' \
      ${commands[$i]} <"$input" 2>&1 >/dev/null | tail -n 1)
    read -r seconds user system kilobytes <<<"$measured"
    wall[$i]+="$seconds "
    cpu[$i]+="$(echo "$user + $system" | bc) "
    memory[$i]=$kilobytes
  done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
echo "Capture: $capture ($(du -m "$capture" | cut -f1) MB), median of $rounds, $(nproc) cores"
printf '| %s | %s | %s | %s |\n|---|---|---|---|\n' tool "time (s)" "cores used" "peak memory (MB)"
for i in "${!commands[@]}"; do
  seconds=$(echo "${wall[$i]}" | median)
  busy=$(echo "${cpu[$i]}" | median)
  printf '| %s | %.2f | %.1f | %d |\n' "${names[$i]}" "$seconds" \
    "$(echo "$busy / $seconds" | bc -l)" $((memory[$i] / 1024))
done
