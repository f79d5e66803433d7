#!/bin/sh
# first_session.sh PROGRAM OUT: runs PROGRAM as a session of $KALMET -q in
# the current folder, as a case's earlier session. OUT gets what it wrote to
# either stream, without the Spent line and the count audit's last line.
# Fails on a status other than 0, a count audit mismatch or a sanitizer's
# report, so that the case's own session never starts from a broken one.
"$KALMET" -q < "$1" > "$2.raw" 2>&1
status=$?
if [ $status -ne 0 ] || grep -q -e 'count audit mismatch' -e '^==[0-9]*==ERROR' -e 'runtime error:' "$2.raw"; then
  cat "$2.raw" >&2
  exit 1
fi
# The audit's line, on standard error, comes between the last value shown
# and the newline that leads the Spent line.
awk '/^count audit: / { audit = 1; next }
     audit && $0 == "" { audit = 0; next }
     { audit = 0 }
     /^--- Spent: / { next }
     { print }' "$2.raw" > "$2"
rm -f "$2.raw"
