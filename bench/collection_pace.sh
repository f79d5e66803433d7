#!/bin/sh
# Seconds and peak memory (GNU time's %e and %M, the median run of five by
# seconds) of sessions that show what paces the full collections. Old
# garbage after a large value goes: chunks that each leave 64 context
# cycles, which live through two collections in a global and then become
# old garbage, after a 40 MB array was bound and let go of; their peak must
# not wait for the heap to climb back to where the array left it. Then
# chunks that each bind a 16 MB array and leave one young cycle beside a
# context holding 100,000 nested items: ordinary data must not bring a
# full collection that walks those items again. Then SAVE at the bottom
# of a recursion 6,000 and 12,000 calls deep, of sixteen functions of 450
# name reads each: its cost must be the records', not the depth's.
# Run by hand; without an interpreter it builds build-bench. With a second
# interpreter (an earlier build) each row gives both and the ratio of the
# seconds:
#   bench/collection_pace.sh [KALMET [OTHER]]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/interpreters.sh"

# n chunks of 64 cycles each after the large value has gone
old_garbage() {
  echo "NILADIC NEW CONTEXT 'NILADIC 1 ;' EXECUTE DUP @\$f SET ; @mk SET MONADIC DISCARD mk EXECUTE ; @each1 SET 5000000 INTERVAL @big SET ."
  echo '64 INTERVAL each1 EACH @g0 SET .'
  echo '64 INTERVAL each1 EACH @g1 SET .'
  echo '0 @big SET .'
  i=0
  while [ $i -lt "$1" ]; do
    echo "64 INTERVAL each1 EACH @g$(((i + 2) % 4)) SET ."
    i=$((i + 1))
  done
  echo '5000000 INTERVAL @big SET big SHAPE .'
}
old_garbage 400 > old400.kal
old_garbage 1600 > old1600.kal

{
  echo "NEW CONTEXT 100000 INTERVAL MONADIC 2 RESHAPE ; EACH @\$data SET 'NILADIC \$data SHAPE ;' EXECUTE @keep SET ."
  i=0
  while [ $i -lt 20 ]; do
    echo "400000 INTERVAL @a$i SET NEW CONTEXT 'NILADIC 1 ;' EXECUTE @\$f SET ."
    i=$((i + 1))
  done
  echo 'keep EXECUTE .'
} > ordinary.kal

# SAVE at the bottom of a recursion $1 calls deep
save_deep() {
  echo "1 @gv SET '\$gv ' 1800 RESHAPE @t SET ."
  for f in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16; do
    echo "'NILADIC ' t CATENATE ' ;' CATENATE EXECUTE @f$f SET ."
  done
  echo "MONADIC %a DUP 0 GREATER CHECK 1 ?Y SUBTRACT ?Y pb ?Y EXECUTE ?Y 'ws' ?N SAVE ?N ; @pa SET ."
  echo 'MONADIC %b 1 SUBTRACT pa EXECUTE ; @pb SET .'
  echo "$1 pa EXECUTE 'ws' TEXTREAD SHAPE ."
}
save_deep 6000 > save6000.kal
save_deep 12000 > save12000.kal

# "seconds KiB" of the median run by seconds of interpreter $1 on file $2;
# a run whose last top is not $3 (it failed) gives "failed -"
median() {
  for run in 1 2 3 4 5; do
    rm -f ws
    /usr/bin/time -o time.txt -f '%e %M' "$1" -q < "$2" > out.txt 2>&1 || true
    if [ "$(grep -v -e '^$' -e 'Spent' out.txt | tail -1)" != "$3" ]; then
      echo 'failed -'
      return
    fi
    cat time.txt
  done | sort -n | sed -n 3p
}

printf '%-34s %8s %9s %8s %9s %6s\n' session seconds 'peak KiB' other 'peak KiB' ratio
for row in 'old garbage, 400 chunks:old400.kal: 5000000' \
  'old garbage, 1,600 chunks:old1600.kal: 5000000' \
  'arrays beside 100k held items:ordinary.kal: 100000' \
  'SAVE 6,000 calls deep:save6000.kal: 150232' \
  'SAVE 12,000 calls deep:save12000.kal: 240232'; do
  what=${row%%:*}
  rest=${row#*:}
  file=${rest%%:*}
  top=${rest#*:}
  set -- $(median "$kalmet" "$file" "$top")
  if [ -n "$other" ]; then
    set -- "$1" "$2" $(median "$other" "$file" "$top")
    ratio=$(echo "$1 $3" | awk '$1 + 0 > 0 && $2 + 0 > 0 { printf "%.2f", $1 / $2 }')
    printf '%-34s %8s %9s %8s %9s %6s\n' "$what" "$1" "$2" "$3" "$4" "$ratio"
  else
    printf '%-34s %8s %9s\n' "$what" "$1" "$2"
  fi
done
