#!/usr/bin/env bash
# Builds twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs the whole suite on both.
set -eu
cd "$(dirname "$0")/.."
bash tools/deps.sh test
jobs=$(nproc)

build() {  # dir, extra cmake arguments...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DKALMET_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build -j "$jobs" --output-on-failure

build build-asan -DCMAKE_BUILD_TYPE=Debug -DKALMET_SANITIZE=address,undefined
# The interpreter catches SIGSEGV itself; let the sanitizer report faults.
# An allocation too large for the machine fails as without the sanitizer.
# The count audit checks every block's count at every chunk's end, and
# that nothing but permanent blocks outlives the session's release: a case
# with a mismatch fails. Its registry keeps the blocks' addresses hidden,
# so LeakSanitizer in the same run sees a block that no one holds, and the
# audit sees one that only a stale pointer keeps from LeakSanitizer.
ASAN_OPTIONS=handle_segv=2:allow_user_segv_handler=1:detect_leaks=1:allocator_may_return_null=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 KALMET_AUDIT=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure

# Generated whole programs, a fixed number from fixed seeds for each
# generator: under both sanitizers and the count audit, and serial
# against split on the plain build (the split runs under the sanitizers
# and the audit too).
for gen in gen gen2 gen3; do
  PROGFUZZ_GEN=$gen python3 tests/progfuzz/check.py "$PWD/build-asan/kalmet" "$PWD/build/kalmet" 100 20261216
done

# Every instruction with operands of every item kind, alone and inside
# EACH, MASK, REDUCE and REDUCELASTAXIS with a failing item or row after
# a good one: under the count audit, and apart from it under leak
# detection alone.
python3 tests/progfuzz/sweep.py "$PWD/build-asan/kalmet"

# Functions of every shape, made in every place, called in every way and
# called again later (the next chunk, after an error, after SAVE and LOAD,
# in a new session): under the count audit, and apart from it under leak
# detection alone.
python3 tests/progfuzz/scope_sweep.py "$PWD/build-asan/kalmet"

# The threaded paths under ThreadSanitizer: the split runs of the cases and
# the unit tests of the parallel code (fresh results written by every unit
# among them), and the shared nested values with
# their own unit counts (the plain run of split_nested). The thousand nested
# calls of Monadic.DeepNesting run on one thread and take some 20 GB under
# it; the values of split_deep, two thousand levels deep, take a minute each.
# The calls of deep_calls nest as deep as the machine allows: the build
# keeps the chain of runs within ThreadSanitizer's call records.
# The interpreter joins its workers before it exits, so ThreadSanitizer's
# pause at every exit (a second, for threads still running then) is left
# out: over the runs of the cases it came to minutes.
build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALMET_SANITIZE=thread
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:atexit_sleep_ms=0 \
  ctest --test-dir build-tsan -j "$jobs" --output-on-failure \
    -R 'case_split|^case\.split_nested$|Coprocessor|Dyadic|Monadic|Structural|FreshResult' \
    -E '^(Monadic\.DeepNesting|case_split\.split_deep)$'

# The fuzz targets, a fixed number of runs from a fixed seed so that the
# step repeats exactly: the compiler on arbitrary bytes, then whole programs.
ASAN_OPTIONS=handle_segv=2:allow_user_segv_handler=1:detect_leaks=0:allocator_may_return_null=1 \
FUZZ_LIMIT="-runs=3000 -seed=1" FUZZ_BUILD="$PWD/build-fuzz" sh tests/fuzz/run.sh
# Whole programs with leak detection: the seeds (every program of
# tests/cases), then mutated programs up to a fixed count from a fixed seed.
ASAN_OPTIONS=handle_segv=2:allow_user_segv_handler=1:detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=512 \
FUZZ_CORPUS=$(mktemp -d) FUZZ_TARGET=program FUZZ_LIMIT="-runs=3000 -seed=1" FUZZ_BUILD="$PWD/build-fuzz" sh tests/fuzz/run.sh
