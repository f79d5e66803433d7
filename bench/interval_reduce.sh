#!/bin/sh
# INTERVAL then ADD REDUCE over 10,000,000 items, serial and on every core,
# run by hand. The -i report gives each instruction's own time.
#   bench/interval_reduce.sh [items]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
n=${1:-10000000}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target kalmet >/dev/null
for opts in "" "-c"; do
  echo "== kalmet -i $opts"
  printf '%s INTERVAL ADD REDUCE.\n' "$n" | "$build/kalmet" -i $opts 2>&1 |
    grep -A1 -E '^(INTERVAL|REDUCE):' 
done
