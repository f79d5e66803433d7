#!/bin/sh
# Moduli benchmark, run by hand: builds the interpreter in build-bench
# (optimised) and times MAGNITUDE, DIRECTION, RECIPROCAL, NATURALLOG,
# EXPONENTIAL, DIVIDE and POWER per item on real, complex and quaternion
# vectors.
#   bench/monadic_moduli.sh [items] [repetitions]
exec sh "$(dirname "$0")/harness_run.sh" monadic_moduli "$@"
