#!/bin/sh
# Large values: the interpreter with its own block allocation, the same
# interpreter on plain malloc, a plain C++ fill loop and (when Debian's
# python3-numpy is present) NumPy, on the same workloads in one run, serial
# and with -c. Run by hand:
#   bench/large_values.sh [items]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-10000000}
for variant in build-bench:"" build-bench-malloc:-DKALMET_LARGE_BLOCKS=0; do
  dir=$root/${variant%%:*}
  flags=${variant#*:}
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="$flags" >/dev/null
  cmake --build "$dir" --target kalmet >/dev/null
done
g++ -O2 -o "$root/build-bench/fresh_fill" "$root/bench/fresh_fill.cpp"
# Debian's python3 is the one that has python3-numpy; the OpenBLAS settings
# of this machine only slow NumPy down.
py=python3
if /usr/bin/python3 -c 'import numpy' 2>/dev/null; then py=/usr/bin/python3; fi
unset OPENBLAS_CORETYPE OPENBLAS_L2_SIZE
exec "$py" "$root/bench/large_values.py" --items "$n" \
  --kalmet "$root/build-bench/kalmet" --malloc "$root/build-bench-malloc/kalmet" \
  --fill "$root/build-bench/fresh_fill"
