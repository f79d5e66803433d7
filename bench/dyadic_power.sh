#!/bin/sh
# POWER benchmark, run by hand: builds the interpreter in
# build-bench (optimised) and times 10,000,000-item vectors.
#   bench/dyadic_power.sh [items] [repetitions]
exec sh "$(dirname "$0")/harness_run.sh" dyadic_power "$@"
