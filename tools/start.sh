#!/usr/bin/env bash
# Builds the interpreter where it is missing or out of date and starts it in
# the caller's directory; arguments go to kalmet. KALMET_BUILD names another
# build folder (default: build/ in the source tree).
#
# A build that has work to do (the first one, or one after the sources
# changed) shows the build tool's own progress on standard error as it goes;
# a start with nothing to build says nothing and takes a fraction of a second.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${KALMET_BUILD:-$src/build}
bash "$src/tools/deps.sh" build
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  echo "Building the interpreter in $build (about 1 min 40 s on two processors; the build tool shows its progress)..." >&2
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# Once configured, the build tool reruns the configure step itself when a
# build file changed; when nothing changed this is a quick check. A source
# newer than the interpreter, or than the stamp of the last build this script
# showed (a change that rebuilt nothing leaves the interpreter as it was),
# means work to do.
stamp=$build/.start-built
since=$build/kalmet
if [ "$stamp" -nt "$since" ]; then since=$stamp; fi
if [ ! -x "$build/kalmet" ] ||
   [ -n "$(find "$src/front" "$src/core" "$src/monadic" "$src/dyadic" "$src/structural" \
             "$src/CMakeLists.txt" -newer "$since" -print -quit)" ]; then
  # The build tool's progress goes to standard error, where a terminal
  # shows ninja's status line rewritten in place.
  cmake --build "$build" --target kalmet >&2
  touch "$stamp"
elif ! log=$(cmake --build "$build" --target kalmet 2>&1); then
  printf '%s\n' "$log" >&2
  exit 1
fi
exec "$build/kalmet" "$@"
