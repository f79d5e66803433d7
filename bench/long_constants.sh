#!/bin/sh
# Long texts read as program: a vector constant and a string of N items
# each (default 5,000 to 40,000), compiled through TEXTREAD EXECUTE. The
# time per item should stay flat as N grows: a block that grew by one item
# at a time made it grow with N, by far the most under the sanitizers.
# Run by hand; KALMET names another interpreter (e.g. build-asan/kalmet).
#   bench/long_constants.sh [N...]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
if [ -z "${KALMET:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target kalmet >/dev/null
  KALMET=$build/kalmet
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
[ $# -gt 0 ] || set -- 5000 10000 20000 40000
for n in "$@"; do
  python3 -c "import sys; n=int(sys.argv[1]); print('(' + ' 10' * n + ' )')" "$n" > "$dir/v.txt"
  python3 -c "import sys; n=int(sys.argv[1]); print(\"'\" + 'a' * n + \"'\")" "$n" > "$dir/s.txt"
  for f in v s; do
    start=$(date +%s%N)
    out=$(cd "$dir" && printf "'%s.txt' TEXTREAD EXECUTE SHAPE .\n" "$f" | "$KALMET" -q | tr -d '\n ')
    end=$(date +%s%N)
    echo "$f.txt, $n items: $(( (end - start) / 1000000 )) ms, shape ${out%%---*}"
  done
done
