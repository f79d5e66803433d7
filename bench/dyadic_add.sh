#!/bin/sh
# ADD, SUBTRACT and logic benchmark, run by hand: builds the interpreter in
# build-bench (optimised) and times 10,000,000-item vectors.
#   bench/dyadic_add.sh [items] [repetitions]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target kalmet >/dev/null
objs=$(find "$build/CMakeFiles/kalmet_objs.dir" -name '*.o')
c++ -std=c++20 -O2 -I"$root" "$root/bench/dyadic_add.cpp" $objs -lpthread -lm -o "$build/dyadic_add"
"$build/dyadic_add" "$@"
