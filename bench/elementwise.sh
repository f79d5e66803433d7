#!/bin/sh
# The element-wise table, run by hand: NumPy's figures first (when
# /usr/bin/python3 has NumPy), then bench/elementwise.cpp beside them, on
# the first UNITS processors (default 4) when taskset is there.
#   bench/elementwise.sh [units] [largest items] [family]
set -e
units=${1:-4}
here=$(cd "$(dirname "$0")" && pwd)
figures=$(mktemp)
pin=""
if command -v taskset >/dev/null 2>&1; then pin="taskset -c 0-$((units - 1))"; fi
echo "machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
if /usr/bin/python3 -c 'import numpy' 2>/dev/null; then
  $pin /usr/bin/python3 "$here/elementwise_numpy.py" >"$figures"
else
  echo "NumPy is not installed: its columns stay empty"
fi
KALMET_BENCH_PIN="$pin" sh "$here/harness_run.sh" elementwise "$units" "$figures" ${2:-10000000} $3
rm -f "$figures"
