#!/bin/sh
# A value nested 2000 levels deep, below the split threshold (20 items) and
# split item by item (three items after 0 SERIAL), serial, with -c1 and
# with -c4: nothing split must cost what the serial run costs. Run by hand;
# the -i report gives ADD's own time.
#   bench/deep_nested.sh [depth]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
depth=${1:-2000}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target kalmet >/dev/null
for shape in "20 RESHAPE 1" "(1 2 3)"; do
  for opts in "" "-c1" "-c4"; do
    pre=""
    [ "$shape" = "(1 2 3)" ] && pre="0 SERIAL ."
    echo "== $depth deep, ADD $shape, kalmet -i $opts"
    printf '%s\n() %s MONADIC ENCLOSE ; REPEAT %s ADD DISCARD .\n' "$pre" "$depth" "$shape" |
      "$build/kalmet" -i $opts 2>&1 | grep -A1 -E '^ADD:'
  done
done
