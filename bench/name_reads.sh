#!/bin/sh
# Seconds (the session's own Spent line, the median of five runs) of loops
# whose every pass reads names: a recursive fib 20, ten times in a session,
# which reads its own global name at every call, and a top-level label loop
# of 300,000 passes reading and setting a .name. A name's binding is
# looked up only when the binding its record holds has gone, so these stay
# what a held binding costs. Then two functions with tables of their own
# that call each other 1,000 to 8,000 deep, each reading a $ global at
# every depth: the chain grows by a table a call, and a cached read of a
# global that no other table binds looks at none of them, so the time
# grows as the depth does (twice the depth, twice the time). Last, the
# 8,000-deep row after a first chunk that binds the same name in a
# context whose function a global keeps: that context's table is on no
# chain, so the reads still look at none of them.
# Run by hand; without an interpreter it builds build-bench. With a second
# interpreter (an earlier build) each row gives both and their ratio:
#   bench/name_reads.sh [KALMET [OTHER]]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/interpreters.sh"

{
  echo 'MONADIC DUP 2 LESS CHECK RETURN ?Y DUP 1 SUBTRACT fib EXECUTE SWAP 2 SUBTRACT fib EXECUTE ADD ; @fib SET .'
  i=0
  while [ $i -lt 10 ]; do echo '20 fib EXECUTE .'; i=$((i + 1)); done
} > fib.kal
echo '0 @.i SET %t .i 1 ADD @.i SET .i 300000 LESS CHECK @%t ?Y JUMP ?Y .i .' > loop.kal
for depth in 1000 2000 4000 8000; do
  {
    echo '1 @one SET MONADIC %a DUP 0 GREATER CHECK $one ?Y SUBTRACT ?Y g ?Y EXECUTE ?Y ; @f SET MONADIC %b DUP 0 GREATER CHECK $one ?Y SUBTRACT ?Y f ?Y EXECUTE ?Y ; @g SET .'
    echo "CLEAR $depth f EXECUTE ."
  } > deep$depth.kal
done
{
  echo "NEW CONTEXT 5 @\$one SET 'NILADIC \$one ;' EXECUTE @keep SET ."
  cat deep8000.kal
} > shadowed8000.kal

# the median seconds of five runs of interpreter $1 on file $2; a run whose
# last top is not $3 (it failed) gives "failed"
median() {
  for run in 1 2 3 4 5; do
    "$1" -q < "$2" > out.txt 2>&1 || true
    if [ "$(grep -v -e '^$' -e 'Spent' out.txt | tail -1)" != " $3" ]; then
      echo failed
      return
    fi
    # --- Spent: hh:mm:ss.uuuuuu ---
    sed -n 's/^--- Spent: \([0-9]*\):\([0-9]*\):\([0-9.]*\) ---$/\1 \2 \3/p' out.txt |
      awk '{ printf "%.4f\n", $1 * 3600 + $2 * 60 + $3 }'
  done | sort -n | sed -n 3p
}

printf '%-28s %8s %8s %7s\n' loop seconds other ratio
for row in 'fib 20, ten times:fib.kal:6765' 'label loop, 300,000 passes:loop.kal:300000' \
  '$ global, 1,000 deep:deep1000.kal:0' '$ global, 2,000 deep:deep2000.kal:0' \
  '$ global, 4,000 deep:deep4000.kal:0' '$ global, 8,000 deep:deep8000.kal:0' \
  '$ global, 8,000, off chain:shadowed8000.kal:0'; do
  what=${row%%:*}
  rest=${row#*:}
  file=${rest%%:*}
  top=${rest#*:}
  a=$(median "$kalmet" "$file" "$top")
  if [ -n "$other" ]; then
    b=$(median "$other" "$file" "$top")
    ratio=$(awk -v a="$a" -v b="$b" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "-" }')
  else
    b=- ratio=-
  fi
  printf '%-28s %8s %8s %7s\n' "$what" "$a" "$b" "$ratio"
done
