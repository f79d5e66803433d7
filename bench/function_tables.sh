#!/bin/sh
# Peak resident size of sessions of 2,000, 20,000 and 60,000 chunks that
# make, call and drop functions with tables of their own (needs GNU time
# in /usr/bin/time). Run by hand:
#   bench/function_tables.sh [chunks...]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target kalmet >/dev/null
if [ $# -eq 0 ]; then set -- 2000 20000 60000; fi
exec python3 "$root/bench/function_tables.py" --kalmet "$build/kalmet" --chunks "$@"
