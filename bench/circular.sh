#!/bin/sh
# CIRCULAR benchmark, run by hand: builds the interpreter in build-bench
# (optimised) and times sine and arctangent of 10,000,000 reals.
#   bench/circular.sh [items] [repetitions]
exec sh "$(dirname "$0")/harness_run.sh" circular "$@"
