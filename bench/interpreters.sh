# Sourced by the benchmarks that time one interpreter, or two side by side,
# with their arguments and root (the project's folder) set: kalmet is the
# first argument, or a Release build it makes in build-bench; other is the
# second argument, if any. Both are made absolute, since the benchmark runs
# in work, a scratch folder that is removed when it ends.
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
if [ $# -ge 1 ]; then
  kalmet=$(absolute "$1")
else
  build="$root/build-bench"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target kalmet >/dev/null
  kalmet="$build/kalmet"
fi
other=${2:+$(absolute "$2")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
