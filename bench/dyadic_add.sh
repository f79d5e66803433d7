#!/bin/sh
# ADD, SUBTRACT and logic benchmark, run by hand: builds the interpreter in
# build-bench (optimised) and times 10,000,000-item vectors.
#   bench/dyadic_add.sh [items] [repetitions]
exec sh "$(dirname "$0")/harness_run.sh" dyadic_add "$@"
