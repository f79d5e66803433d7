#!/bin/sh
# MINIMUM, MAXIMUM, RESIDUE and IDENTICAL benchmark, run by hand: builds the interpreter in
# build-bench (optimised) and times 10,000,000-item vectors.
#   bench/dyadic_minmax.sh [items] [repetitions]
exec sh "$(dirname "$0")/harness_run.sh" dyadic_minmax "$@"
