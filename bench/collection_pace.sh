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
# Last, garbage that becomes old after its promotion: objects (a context
# with a setter bound in itself) promoted, then given a large value
# through the setter and let go of (40 rounds of 40 MB, 400 of 4 MB);
# a 40 MB global shared with a new context at each of 1,000 rounds beside
# 20,000 live labelled functions, which must not bring a full collection
# that walks them at every promotion; and 40 rounds that share a new 40 MB
# global with a context, promote it, bind the global anew and let the
# context go. And a session that grows, shrinks and grows again.
# Run by hand; without an interpreter it builds build-bench. With a second
# interpreter (an earlier build) each row gives both and the ratio of the
# seconds, and with a third that one too, with its ratio:
#   bench/collection_pace.sh [KALMET [OTHER [THIRD]]]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/interpreters.sh"
third=${3:+$(absolute "$3")}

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

cycle_maker="MONADIC DISCARD NEW CONTEXT 'NILADIC 1 ;' EXECUTE DUP @\$f SET ; @cyc SET ."

# $1 rounds of an object given a value of $2 items after its promotion
setter_rounds() {
  echo "$cycle_maker"
  i=0
  while [ $i -lt "$1" ]; do
    echo "NEW CONTEXT 0 @\$x SET 'MONADIC @\$x SET ;' EXECUTE DUP @\$f SET @g SET ."
    echo '16 INTERVAL cyc EACH DISCARD .'
    echo '16 INTERVAL cyc EACH DISCARD .'
    echo "$2 INTERVAL g EXECUTE 0 @g SET ."
    i=$((i + 1))
  done
  echo '1 INTERVAL SHAPE .'
}
setter_rounds 40 1000000 > setter40.kal
setter_rounds 400 100000 > setter400.kal

# $1 rounds of a new context that shares the global big, promoted
# (its own counter: a caller's loop may count with i)
shared_rounds() {
  r=0
  while [ $r -lt "$1" ]; do
    echo "NEW CONTEXT big @\$x SET 'NILADIC \$x ;' EXECUTE DUP @\$f SET @h SET ."
    echo '16 INTERVAL cyc EACH DISCARD .'
    echo '16 INTERVAL cyc EACH DISCARD .'
    r=$((r + 1))
  done
}

{
  echo "$cycle_maker"
  echo '1000000 INTERVAL @big SET .'
  k=0
  while [ $k -lt 20000 ]; do
    printf 'NILADIC %%l %d ; @k%d SET ' $k $k
    k=$((k + 1))
    [ $((k % 100)) -eq 0 ] && echo '.'
  done
  shared_rounds 1000
  echo 'k7 EXECUTE h EXECUTE SHAPE .'
} > shared1000.kal

{
  echo "$cycle_maker"
  i=0
  while [ $i -lt 40 ]; do
    echo '1000000 INTERVAL @big SET .'
    shared_rounds 1
    echo '0 @h SET .'
    i=$((i + 1))
  done
  echo 'big SHAPE .'
} > rebound40.kal

# A session that grows, shrinks and grows again: objects given 40 MB each,
# then 10 items each, then an 80 MB global shared with 100 new contexts
# and let go of with the last one, then 40 MB objects again.
{
  echo "$cycle_maker"
  setter_rounds 30 1000000 | sed 1d | sed '$d'
  setter_rounds 300 10 | sed 1d | sed '$d'
  echo '2000000 INTERVAL @big SET .'
  shared_rounds 100
  echo '0 @big SET 0 @h SET .'
  setter_rounds 30 1000000 | sed 1d
} > regrown.kal

# "seconds KiB" of the median run by seconds of interpreter $1 on file $2;
# a run whose last top is not $3 (it failed) gives "failed -"
median() {
  for run in 1 2 3 4 5; do
    rm -f ws
    /usr/bin/time -o time.txt -f '%e %M' "$1" -q < "$2" > out.txt 2>&1 || true
    last=$(grep -v -e '^$' -e 'Spent' out.txt | tail -1)
    # The size of a workspace text is any count: builds may write it
    # otherwise.
    [ "$3" = ' count' ] && expr "$last" : ' [0-9][0-9]*$' > /dev/null && last=' count'
    if [ "$last" != "$3" ]; then
      echo 'failed -'
      return
    fi
    cat time.txt
  done | sort -n | sed -n 3p
}

# the ratio of the seconds $1 / $2
ratio() { echo "$1 $2" | awk '$1 + 0 > 0 && $2 + 0 > 0 { printf "%.2f", $1 / $2 }'; }

printf '%-34s %8s %9s' session seconds 'peak KiB'
[ -n "$other" ] && printf ' %8s %9s %6s' other 'peak KiB' ratio
[ -n "$third" ] && printf ' %8s %9s %6s' third 'peak KiB' ratio
echo
for row in 'old garbage, 400 chunks:old400.kal: 5000000' \
  'old garbage, 1,600 chunks:old1600.kal: 5000000' \
  'arrays beside 100k held items:ordinary.kal: 100000' \
  'SAVE 6,000 calls deep:save6000.kal: count' \
  'SAVE 12,000 calls deep:save12000.kal: count' \
  'setter, 40 rounds of 1,000,000:setter40.kal: 1' \
  'setter, 400 rounds of 100,000:setter400.kal: 1' \
  'shared, 1,000 rounds:shared1000.kal: 1000000' \
  'shared and rebound, 40 rounds:rebound40.kal: 1000000' \
  'grown, shrunk and grown again:regrown.kal: 1'; do
  what=${row%%:*}
  rest=${row#*:}
  file=${rest%%:*}
  top=${rest#*:}
  set -- $(median "$kalmet" "$file" "$top")
  printf '%-34s %8s %9s' "$what" "$1" "$2"
  for b in $other $third; do
    set -- "$1" "$2" $(median "$b" "$file" "$top")
    printf ' %8s %9s %6s' "$3" "$4" "$(ratio "$1" "$3")"
    set -- "$1" "$2"
  done
  echo
done
