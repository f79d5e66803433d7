#!/bin/sh
# Time and peak memory (GNU time in /usr/bin/time) of sessions whose size
# must not follow their length: a top-level loop calling two functions
# that have labels, a function whose loop compiles a function by EXECUTE
# and calls it, and chunk after chunk storing a function in its own table
# (beside the same chunks calling it on a number, which stores nothing).
# Then sessions whose chunks' ends must cost what changed, not what the
# session holds: many small chunks beside a large nested global, many
# globals or a deep stack, and chunks that each leave a cycle through a
# context's table or a forgotten binding (beside the same chunks storing
# into a plain name). Then sessions whose collections must walk only what
# the candidates alone hold: chunks that each leave a context whose
# function names a large global, or calls a global function that names
# it; and chunks that each leave a cycle beside many live functions with
# labels (beside the same chunks leaving no cycle).
# Run by hand; without an interpreter it builds build-bench:
#   bench/scopes.sh [KALMET]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/interpreters.sh"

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

# Each chunk of `text` on a line of its own, n times, with {i} standing for
# the chunk's number.
chunks() {  # n, text
  awk -v n="$1" -v t="$2" 'BEGIN { for (i = 1; i <= n; i++) { c = t; gsub(/\{i\}/, i, c); print c } }'
}
inc='MONADIC %a 1 ADD ; @inc SET .'
plain_inc='MONADIC 1 ADD ; @inc SET .'
big='MONADIC 2 REPLICATE ; @g SET 100000 INTERVAL '"'g'"' GET EACH @big SET .'
big10='MONADIC 2 REPLICATE ; @g SET 10000 INTERVAL '"'g'"' GET EACH @big SET .'
for f in "$inc" "$plain_inc"; do
  label=$(case $f in *%a*) echo 'with a label' ;; *) echo 'without' ;; esac)
  { echo "$big"; echo "$f"; chunks 3000 '{i} inc EXECUTE DISCARD .'; } | measure "big global, calls $label" 3000
  { echo "$big10"; echo "$f"; chunks 3000 '{i} inc EXECUTE DISCARD .'; } | measure "10k global, calls $label" 3000
  { chunks 10000 '{i} @v{i} SET .'; echo "$f"; chunks 10000 '{i} inc EXECUTE DISCARD .'; } | measure "10k globals, calls $label" 10000
  { echo "$f"; chunks 15000 '{i} inc EXECUTE .'; } | measure "deep stack, calls $label" 15000
done
{ echo "$big"; chunks 3000 'MONADIC %a 1 ADD ; @inc SET 5 inc EXECUTE DISCARD .'; } |
  measure 'big global, defined and called' 3000
{ echo "$big"; chunks 3000 'MONADIC @.me SET ; @st SET st st EXECUTE CLEAR .'; } |
  measure 'big global, stored in its table' 3000
chunks 20000 "NEW CONTEXT 'NILADIC 1 ;' EXECUTE @\$f SET ." | measure 'stored in its context' 20000
chunks 20000 "NEW CONTEXT 'NILADIC 1 ;' EXECUTE @f SET ." | measure 'the same stored globally' 20000
chunks 200 "NEW LARGE CONTEXT 'NILADIC 1 ;' EXECUTE @\$f SET ." | measure 'stored in a large context' 200
chunks 20000 'MONADIC %l @x SET ; @f SET @x FORGET f f EXECUTE @f FORGET .' |
  measure 'stored in a forgotten binding' 20000
chunks 20000 'MONADIC %l @y SET ; @f SET @x FORGET f f EXECUTE @f FORGET .' |
  measure 'the same stored in y' 20000

big300='MONADIC 2 REPLICATE ; @g SET 300000 INTERVAL '"'g'"' GET EACH @big SET .'
helper='NILADIC big SHAPE ; @helper SET .'
calls_helper="NEW CONTEXT 'NILADIC helper EXECUTE ;' EXECUTE @\$f SET ."
{ echo "$big"; echo "$helper"; chunks 2000 "$calls_helper"; } | measure 'contexts calling a global, 100k' 2000
{ echo "$big300"; echo "$helper"; chunks 2000 "$calls_helper"; } | measure 'contexts calling a global, 300k' 2000
{ echo "$big300"; chunks 3000 "NEW CONTEXT 'NILADIC big SHAPE ;' EXECUTE @\$f SET ."; } |
  measure 'contexts naming a global, 300k' 3000
keep='NILADIC %l 1 ; @keep{i} SET .'
{ chunks 20000 "$keep"; chunks 5000 "NEW CONTEXT 'NILADIC 1 ;' EXECUTE @\$f SET 1000 INTERVAL @\$big SET ."; } |
  measure 'cycles beside 20k labelled' 5000
{ chunks 20000 "$keep"; chunks 5000 "NEW CONTEXT 1000 INTERVAL @\$big SET ."; } |
  measure 'the same without the cycles' 5000
{ chunks 2000 "$keep"; chunks 1000 "NEW CONTEXT 'NILADIC 1 ;' EXECUTE @\$f SET 100000 INTERVAL @\$big SET ."; } |
  measure 'large cycles beside 2k labelled' 1000
{ chunks 2000 "$keep"; chunks 1000 "NEW CONTEXT 100000 INTERVAL @\$big SET ."; } |
  measure 'the same without the cycles' 1000
