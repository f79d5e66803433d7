#!/usr/bin/env bash
# The start command on an interpreter already built in BUILD_DIR: it starts in
# the caller's directory, interactive unless told otherwise, and neither
# configures again nor installs anything when nothing changed.
# Usage: start_test.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Stand-ins that log each call: cmake passes on to the real one; apt-get and
# apt must not be called at all.
mkdir "$work/bin" "$work/here"
real_cmake=$(command -v cmake)
cat > "$work/bin/cmake" <<EOS
#!/bin/sh
echo "\$*" >> "$work/cmake.log"
exec "$real_cmake" "\$@"
EOS
for tool in apt-get apt; do
  printf '#!/bin/sh\necho "$0 $*" >> "%s/apt.log"\nexit 1\n' "$work" > "$work/bin/$tool"
done
chmod +x "$work/bin"/*
touch "$work/cmake.log" "$work/apt.log"

# The suite runs on the binary as built: a build that is out of date (sources
# changed since) is not rebuilt under the other tests' feet.
if [ -n "$(find "$src/front" "$src/core" "$src/monadic" "$src/dyadic" "$src/structural" \
             "$src/CMakeLists.txt" -newer "$build/kalmet" -print -quit)" ]; then
  echo "skipped: $build is out of date"
  exit 77
fi
stamps() { stat -c %Y "$build/kalmet" "$build/CMakeCache.txt"; }
before=$(stamps)

start=$(date +%s%N)
(cd "$work/here" && printf "1 2 ADD. 'w.kws' SAVE.\n" |
   PATH="$work/bin:$PATH" KALMET_BUILD="$build" bash "$src/tools/start.sh" \
   > "$work/out" 2> "$work/err")
status=$?
ms=$(( ($(date +%s%N) - start) / 1000000 ))
echo "start and run: ${ms} ms"

[ $status -eq 0 ] || fail "status $status"
[ -f "$work/here/w.kws" ] || fail "SAVE did not write into the caller's directory"
[ ! -e "$src/w.kws" ] || fail "SAVE wrote into the source tree"
grep -q 'Kalmet \[0\]> ' "$work/out" || fail "no prompt with the stack depth"
grep -q 'Kalmet \[1\]> ' "$work/out" || fail "the prompt does not follow the stack"
grep -q 'Hello' "$work/err" || fail "no greeting"
if grep -q -- '-S' "$work/cmake.log"; then fail "configured again: $(cat "$work/cmake.log")"; fi
grep -q -- '--build' "$work/cmake.log" || fail "did not check the build"
[ ! -s "$work/apt.log" ] || fail "installed packages: $(cat "$work/apt.log")"
[ "$(stamps)" = "$before" ] || fail "configured or built again"

exit $failed
