#!/bin/sh
# A loop of 1,100,000 calls made while the callee's table is the innermost
# level, more than the end of a run would unwind count by count: on a build
# with the count audit (Debug) run with KALMET_AUDIT=1, the last line must
# report no mismatch, and under AddressSanitizer no leak is reported. Run
# by hand, with the interpreter to use:
#   KALMET_AUDIT=1 bench/call_counts.sh build-asan/kalmet
set -e
kalmet=${1:?usage: bench/call_counts.sh KALMET}
start=$(date +%s.%N)
printf '%s\n' 'NILADIC 1 @.z SET ; @z1 SET NILADIC 0 %top z1 EXECUTE 1 ADD DUP 1100000 LESS CHECK @%top ?Y JUMP ?Y ; @lp SET lp EXECUTE .' |
  "$kalmet" -q 2>&1 | grep -v '^$' | grep -v 'Spent'
end=$(date +%s.%N)
echo "wall seconds: $(echo "$end - $start" | bc)"
