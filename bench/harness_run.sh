#!/bin/sh
# Builds the interpreter in build-bench (optimised), links the benchmark
# program bench/NAME.cpp against its objects and runs it with the rest of
# the arguments.
#   bench/harness_run.sh NAME [arguments...]
set -e
name=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target kalmet >/dev/null
objs=$(find "$build/CMakeFiles/kalmet_objs.dir" -name '*.o')
c++ -std=c++20 -O2 -I"$root" "$root/bench/$name.cpp" $objs -lpthread -lm -o "$build/$name"
$KALMET_BENCH_PIN "$build/$name" "$@"
