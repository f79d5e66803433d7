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
# Then what became old weighed by what changed, and old garbage while the
# heap grows, each beside an old object (a context whose setter is bound
# in itself, promoted by chunks of young cycles): the object given a new
# 200,000 items 1,000 times beside 5,000 labelled functions, and 400 times
# beside 20,000 (each value replaces the last: no full collection that
# walks the functions every few stores); given 5,000,000 items and let go
# of, then 6 or 25 chunks of a new 1,000,000-item global and young cycles,
# then 30 small objects before 5 such globals, and a short session that
# saves a large global after letting the object go and ends in WIPE and
# LOAD (the object's items must not wait while the heap grows); given a
# nested value of 300,000 items, with and without two promoting chunks
# after it (weighed by its blocks, with no record per item, and the full
# collection that brings walks it with none either); and a million passes
# of a loop storing into its old table a value it makes, a nested global,
# an address and a function, and 300,000 calls under EACH storing into
# one (a store allocates nothing, and is weighed once a chunk).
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

# $1 lines of $2, each with its number (from 0) for {}
lines() {
  n=0
  while [ $n -lt "$1" ]; do
    printf '%s\n' "$2" | sed "s/{}/$n/g"
    n=$((n + 1))
  done
}
# What became old weighed by what changed, and old garbage while the heap
# grows: an old object (a context whose setter is bound in itself, given
# no value) promoted by $1 chunks of young cycles.
old_object() {
  echo "NEW CONTEXT 0 @\$x SET 'MONADIC @\$x SET ;' EXECUTE DUP @\$f SET @g SET ."
  lines "$1" '16 INTERVAL cyc EACH DISCARD .'
}
# $1 labelled functions, 100 a chunk
labelled() {
  k=0
  while [ $k -lt "$1" ]; do
    printf 'NILADIC %%l %d ; @k%d SET ' $k $k
    k=$((k + 1))
    [ $((k % 100)) -eq 0 ] && echo '.'
  done
}
# $1 chunks that each give the old object 200,000 items, beside $2
# labelled functions: each value replaces the last
rebound() {
  echo "$cycle_maker"
  labelled "$2"
  old_object 3
  lines "$1" '200000 INTERVAL g EXECUTE .'
  echo '1 INTERVAL SHAPE .'
}
rebound 1000 5000 > rebound1000.kal
rebound 400 20000 > rebound400.kal
# the old object given 5,000,000 items and let go of, then $1 chunks of a
# new 1,000,000-item global and young cycles
grown_after() {
  echo "$cycle_maker"
  old_object 3
  echo '5000000 INTERVAL g EXECUTE .'
  echo '0 @g SET .'
  lines "$1" '1000000 INTERVAL @a{} SET 16 INTERVAL cyc EACH DISCARD .'
  echo '1 INTERVAL SHAPE .'
}
grown_after 6 > grown6.kal
grown_after 25 > grown25.kal
# grown by an old object's 5,000,000 items, shrunk by letting it go, 30
# small objects, then grown again by five 1,000,000-item globals
{
  echo "$cycle_maker"
  old_object 2
  echo '5000000 INTERVAL g EXECUTE .'
  echo '0 @g SET .'
  for r in $(lines 30 {}); do
    old_object 2
    echo '10 INTERVAL g EXECUTE 0 @g SET .'
  done
  lines 5 '1000000 INTERVAL @a{} SET 16 INTERVAL cyc EACH DISCARD .'
  echo '1 INTERVAL SHAPE .'
} > small30.kal
# a short session that lets an old object's 1,000,000 items go, then
# saves a global as large and ends in WIPE 'ws' LOAD
{
  echo "$cycle_maker"
  old_object 2
  echo '1000000 INTERVAL g EXECUTE .'
  echo '0 @g SET 16 INTERVAL cyc EACH DISCARD .'
  echo "@cyc FORGET 1000000 INTERVAL @a SET 'ws' SAVE ."
  echo "WIPE 'ws' LOAD ."
  echo 'a SHAPE .'
} > reloaded.kal
# a nested value of 300,000 items given to the old object, and the same
# with two promoting chunks after it
nested_given() {
  echo "$cycle_maker"
  old_object 3
  echo '300000 INTERVAL MONADIC 2 RESHAPE ; EACH g EXECUTE .'
  lines "$1" '16 INTERVAL cyc EACH DISCARD .'
  echo '1 INTERVAL SHAPE .'
}
nested_given 0 > nested0.kal
nested_given 2 > nested2.kal
# a million passes of a loop that stores $1 into its own table's .v, once
# that table is old; and 300,000 calls under EACH storing into .x
store_loop() {
  echo "$cycle_maker"
  echo "MARK 'ab' 'cd' COLLECT @ng SET ."
  echo "MONADIC %n $1 @.v SET 1 SUBTRACT DUP 0 GREATER CHECK @%n ?Y JUMP ?Y ; @loop SET ."
  lines 3 '16 INTERVAL cyc EACH DISCARD .'
  echo '1000000 loop EXECUTE .'
  echo '1 INTERVAL SHAPE .'
}
store_loop "MARK 'ab' 'cd' COLLECT" > stores_made.kal
store_loop ng > stores_global.kal
store_loop @ng > stores_address.kal
store_loop "'cyc' GET" > stores_function.kal
{
  echo "$cycle_maker"
  echo 'MONADIC DUP @.x SET ; @acc2 SET .'
  lines 3 '16 INTERVAL cyc EACH DISCARD .'
  echo '300000 INTERVAL acc2 EACH SHAPE .'
} > stores_each.kal

# 60,000 global functions, each with a table of its own (its $ name),
# defined one a chunk: the tables are shared with the global table, and
# what paces the full collections must count them as what they found live
# does, or every few megabytes of them brings one that walks them all
{
  i=0
  while [ $i -lt 60000 ]; do
    echo "MONADIC \$g ADD ; @t$i SET ."
    i=$((i + 1))
  done
  echo '60000 .'
} > functions60000.kal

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
  'grown, shrunk and grown again:regrown.kal: 1' \
  'rebound 1,000 times, 5,000 labelled:rebound1000.kal: 1' \
  'rebound 400 times, 20,000 labelled:rebound400.kal: 1' \
  'let go of, 6 globals after:grown6.kal: 1' \
  'let go of, 25 globals after:grown25.kal: 1' \
  'let go of, 30 small, 5 globals:small30.kal: 1' \
  'let go of, SAVE, WIPE and LOAD:reloaded.kal: 1000000' \
  'nested value given:nested0.kal: 1' \
  'nested value given, 2 chunks after:nested2.kal: 1' \
  'loop storing a value it makes:stores_made.kal: 1' \
  'loop storing a nested global:stores_global.kal: 1' \
  'loop storing an address:stores_address.kal: 1' \
  'loop storing a function:stores_function.kal: 1' \
  'EACH storing, 300,000 calls:stores_each.kal: 300000' \
  '60,000 global functions defined:functions60000.kal: 60000'; do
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
