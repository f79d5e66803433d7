#!/bin/sh
# Time and peak memory (GNU time in /usr/bin/time) of three sessions whose
# size must not follow their length: a top-level loop calling two functions
# that have labels, a function whose loop compiles a function by EXECUTE
# and calls it, and chunk after chunk storing a function in its own table
# (beside the same chunks calling it on a number, which stores nothing).
# Run by hand; without an interpreter it builds build-bench:
#   bench/scopes.sh [KALMET]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ge 1 ]; then
  kalmet=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
else
  build="$root/build-bench"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target kalmet >/dev/null
  kalmet="$build/kalmet"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# what, size, then the program on standard input; prints the shown top too,
# so that a session that failed is not taken for a fast one
measure() {
  cat > prog.kal
  /usr/bin/time -o time.txt -f '%e %M' "$kalmet" -q < prog.kal > out.txt 2> err.txt || true
  top=$(grep -v -e '^$' -e 'Spent' out.txt | tail -1)
  errors=$(grep -c -e '^[0-9]* - ' err.txt || true)
  read -r secs kib < time.txt
  printf '%-34s %10s %8s %10s %10s %7s\n' "$1" "$2" "$secs" "$kib" "$top" "$errors"
}

printf '%-34s %10s %8s %10s %10s %7s\n' session size seconds 'peak KiB' top errors
for n in 5000 40000 1000000; do
  printf '%s\n' 'NILADIC %x 1 ; @a SET NILADIC %y 2 ; @b SET .' \
    "0 @.i SET %t a EXECUTE DISCARD b EXECUTE DISCARD .i 1 ADD @.i SET .i $n LESS CHECK @%t ?Y JUMP ?Y .i ." |
    measure 'two labelled calls a pass' "$n"
done
for n in 2500 5000 10000; do
  printf '%s\n' "NILADIC 0 @.i SET %t 'NILADIC %q 1 ;' EXECUTE EXECUTE DISCARD .i 1 ADD @.i SET .i $n LESS CHECK @%t ?Y JUMP ?Y .i ; @lp SET lp EXECUTE ." |
    measure 'a call compiled by EXECUTE a pass' "$n"
done
for n in 2000 20000; do
  i=0
  while [ $i -lt $n ]; do echo 'MONADIC @.me SET ; @st SET st st EXECUTE CLEAR .'; i=$((i + 1)); done |
    measure 'a function stored in its table' "$n"
  i=0
  while [ $i -lt $n ]; do echo 'MONADIC @.me SET ; @st SET 5 st EXECUTE CLEAR .'; i=$((i + 1)); done |
    measure 'the same storing a number' "$n"
done
