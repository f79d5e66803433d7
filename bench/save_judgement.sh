#!/bin/sh
# What SAVE costs where its judgement has the most to judge: a function
# nested 26, 52, 104 and 208 bodies deep, 5,000 functions each made in a
# maker's table of its own, 2,500 pairs of functions each made in one
# maker's table (written with one maker a pair), and 20,000 top-level
# functions that read a $ name. Each session makes them once and SAVEs 20 times (50 for the nested
# ones); a row gives the milliseconds of one SAVE (the session's CPU
# seconds, the median of five runs, less those of the same session without
# the SAVEs, over their number) and the size of the file. With a second
# interpreter (an earlier build) each row gives both and their ratio:
#   bench/save_judgement.sh [KALMET [OTHER]]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/interpreters.sh"

# file, how many SAVEs: the session with them and, in FILE.0, without
session() {
  python3 - "$@" <<'EOF'
import sys
kind, saves, name = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if kind.startswith("deep"):
    d = int(kind[4:])
    make = ["NILADIC " * d + "1 " + "; " * d + "@f SET ."]
elif kind == "makers":
    make = [f"NILADIC @.q DISCARD MONADIC $g ADD ; ; EXECUTE @m{k} SET ." for k in range(5000)]
elif kind == "pairs":
    make = [f"NILADIC @.q DISCARD NILADIC $q ; NILADIC 1 @$q SET ; ; EXECUTE @b{k} SET @a{k} SET ." for k in range(2500)]
else:
    make = [f"MONADIC $g ADD ; @t{k} SET ." for k in range(20000)]
open(name, "w").write("\n".join(make + ["'ws' SAVE ."] * saves) + "\n")
open(name + ".0", "w").write("\n".join(make) + "\n")
EOF
}

# the median CPU seconds of five runs of interpreter $1 on file $2
cpu() {
  for run in 1 2 3 4 5; do
    /usr/bin/time -f '%U %S' "$1" -q < "$2" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.4f\n", $1 + $2 }'
  done | sort -n | sed -n 3p
}

# milliseconds of one SAVE of interpreter $1, file $2 with $3 SAVEs
one_save() {
  a=$(cpu "$1" "$2")
  b=$(cpu "$1" "$2.0")
  awk -v a="$a" -v b="$b" -v n="$3" 'BEGIN { printf "%.2f", (a - b) * 1000 / n }'
}

# the size of the file, or "-" where SAVE refused
size() {
  rm -f ws
  "$1" -q < "$2" > /dev/null 2>&1
  if [ -f ws ]; then wc -c < ws | tr -d ' '; else echo -; fi
}

printf '%-30s %9s %9s %7s %9s %9s\n' workspace 'ms/SAVE' other ratio bytes 'other b'
for row in deep26:50 deep52:50 deep104:50 deep208:50 makers:20 pairs:20 top:20; do
  kind=${row%%:*}
  saves=${row#*:}
  session "$kind" "$saves" "$kind.kal"
  a=$(one_save "$kalmet" "$kind.kal" "$saves")
  sa=$(size "$kalmet" "$kind.kal")
  if [ -n "$other" ]; then
    b=$(one_save "$other" "$kind.kal" "$saves")
    sb=$(size "$other" "$kind.kal")
    ratio=$(awk -v a="$a" -v b="$b" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "-" }')
  else
    b=- sb=- ratio=-
  fi
  case $kind in
    deep*) what="nested ${kind#deep} deep" ;;
    makers) what="5,000 made in makers" ;;
    pairs) what="2,500 pairs, one maker each" ;;
    top) what="20,000 top-level" ;;
  esac
  printf '%-30s %9s %9s %7s %9s %9s\n' "$what" "$a" "$b" "$ratio" "$sa" "$sb"
done
