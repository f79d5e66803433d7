#!/bin/sh
# POWER benchmark, run by hand: builds the interpreter in
# build-bench (optimised) and times 10,000,000-item vectors.
#   bench/dyadic_power.sh [items] [repetitions]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target kalmet >/dev/null
objs=$(find "$build/CMakeFiles/kalmet_objs.dir" -name '*.o')
c++ -std=c++20 -O2 -I"$root" "$root/bench/dyadic_power.cpp" $objs -lpthread -lm -o "$build/dyadic_power"
"$build/dyadic_power" "$@"
