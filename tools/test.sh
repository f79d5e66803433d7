#!/usr/bin/env bash
# Builds twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs the whole suite on both. The last line it prints is the verdict:
# every stage that ran and passed, with its count, or the stage that failed.
set -euo pipefail
cd "$(dirname "$0")/.."
# --long: the random round trips from a fresh seed (printed), twenty times as many.
long=
[ "${1:-}" = "--long" ] && long=1

# Each counting stage's output is shown as ever and kept here, for the
# counts of the last line.
log=$(mktemp -d)
stage="the dependencies"
passed=()

joined() {  # separator, items...: the items in one text
  local sep=$1 out=$2 item
  shift 2
  for item in "$@"; do out+="$sep$item"; done
  echo "$out"
}

finish() {
  local status=$1
  rm -rf "$log"
  if [ "$status" -ne 0 ]; then
    local before="nothing"
    [ ${#passed[@]} -eq 0 ] || before=$(joined "; " "${passed[@]}")
    echo "tools/test.sh: FAILED in $stage (status $status); passed before it: $before"
  fi
  exit "$status"
}
trap 'finish $?' EXIT

# Runs a stage with its standard output kept in $log/NAME as well.
kept() {  # name, command...
  local name=$1; shift
  "$@" | tee "$log/$name"
}
# The same for a stage that reports on standard error (libFuzzer).
kept_err() {  # name, command...
  local name=$1; shift
  { "$@" 2>&1 1>&3 | tee "$log/$name" >&2; } 3>&1
}

# What a kept stage counted, from its report. A count that is not found
# shows as "?", so that a changed report cannot pass for a count.
ctest_count() {  # name
  local n k
  n=$(sed -n 's/.* tests failed out of \([0-9][0-9]*\)$/\1/p' "$log/$1" | tail -1)
  k=$(grep -c '(Skipped)$' "$log/$1" || true)
  echo "${n:-?} tests$([ "$k" -gt 0 ] && echo " ($k skipped)")"
}
passed_count() {  # name: the "N passed, 0 failed" of the progfuzz scripts
  local n
  n=$(sed -n 's/^\([0-9][0-9]*\) passed, 0 failed.*/\1/p' "$log/$1" | tail -1)
  echo "${n:-?}"
}
sweep_count() {
  local n
  n=$(sed -n 's/.* \([0-9][0-9]*\) cases, [0-9]* programs.*/\1/p' "$log/sweep" | head -1)
  echo "${n:-?} cases"
}
fuzz_count() {  # name
  local n
  n=$(sed -n 's/^Done \([0-9][0-9]*\) runs in .*/\1/p' "$log/$1" | tail -1)
  echo "${n:-?} runs"
}

bash tools/deps.sh test
jobs=$(nproc)

# The builds keep line tables only (-g1): the sanitizers' reports and a
# backtrace name every file and line, and the builds take a third less.
# TARGETS (when set) names the only targets to build.
build() {  # dir, extra cmake arguments...
  local dir=$1; shift
  stage="the build in $dir"
  cmake -S . -B "$dir" -G Ninja -DKALMET_WERROR=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_DEBUG="-g1" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" ${TARGETS:+--target $TARGETS}
}

build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
stage="the plain tests"
kept plain ctest --test-dir build -j "$jobs" --output-on-failure
passed+=("plain build $(ctest_count plain)")

build build-asan -DCMAKE_BUILD_TYPE=Debug -DKALMET_SANITIZE=address,undefined
# The interpreter catches SIGSEGV itself; let the sanitizer report faults.
# An allocation too large for the machine fails as without the sanitizer.
# The count audit checks every block's count at every chunk's end, and
# that nothing but permanent blocks outlives the session's release: a case
# with a mismatch fails. Its registry keeps the blocks' addresses hidden,
# so LeakSanitizer in the same run sees a block that no one holds, and the
# audit sees one that only a stale pointer keeps from LeakSanitizer. What
# the README and docs/instructions.md say of each instruction is checked
# once, on the plain build.
stage="the sanitizer tests"
ASAN_OPTIONS=handle_segv=2:allow_user_segv_handler=1:detect_leaks=1:allocator_may_return_null=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 KALMET_AUDIT=1 \
  kept asan ctest --test-dir build-asan -j "$jobs" --output-on-failure -E '^(readme_993|instructions_doc)$'
passed+=("sanitizer build $(ctest_count asan)")

# Generated whole programs, a fixed number from fixed seeds for each
# generator: under both sanitizers and the count audit, and serial
# against split on the plain build (the split runs under the sanitizers
# and the audit too).
programs=()
for gen in gen gen2 gen3; do
  stage="the generated programs of $gen"
  PROGFUZZ_GEN=$gen kept "$gen" \
    python3 tests/progfuzz/check.py "$PWD/build-asan/kalmet" "$PWD/build/kalmet" 100 20261216
  programs+=("$gen $(passed_count "$gen")")
done
passed+=("generated programs $(joined ", " "${programs[@]}")")

# Long sessions of orphans and cycles made and dropped in groups that fill
# the collection's lists: the plain build and the sanitized one on the
# users' schedule, and under the count audit on the same schedule scaled
# down, must print alike.
stage="the collection's sessions"
kept collect python3 tests/progfuzz/collect_sessions.py "$PWD/build-asan/kalmet" "$PWD/build/kalmet"
passed+=("collection sessions $(passed_count collect)")

# Every instruction with operands of every item kind, alone and inside
# EACH, MASK, REDUCE and REDUCELASTAXIS with a failing item or row after
# a good one: under the count audit and leak detection at once.
stage="the sweep"
kept sweep python3 tests/progfuzz/sweep.py "$PWD/build-asan/kalmet"
passed+=("sweep $(sweep_count), under the audit and leak detection")

# Functions of every shape, made in every place, called in every way and
# called again later (the next chunk, after an error, after SAVE and LOAD,
# in a new session): under the count audit and leak detection at once.
stage="the scope sweep"
kept scopes python3 tests/progfuzz/scope_sweep.py "$PWD/build-asan/kalmet"
passed+=("scope sweep $(passed_count scopes) combinations, under the audit and leak detection")

# Random round trips of SAVE, whose oracle is a fresh session that LOADs the
# file (the same probes print alike, or SAVE refused and left the file), and
# the same sessions with the name cache off (KALMET_NAME_CACHE=0, whose fresh
# lookups are the oracle of the cache): from a fixed seed on the plain build,
# fewer under the sanitizers and the count audit. Each refused session is
# written again with the judgement off (KALMET_SAVE_JUDGEMENT=0), LOADed and
# probed: more refusals whose probes all agree than a fixed share fail it.
stage="the round trips"
if [ -n "$long" ]; then
  kept roundtrip python3 tests/progfuzz/roundtrip.py "$PWD/build/kalmet" 20000 fresh
  kept roundtrip_asan python3 tests/progfuzz/roundtrip.py "$PWD/build-asan/kalmet" 3000 fresh
else
  kept roundtrip python3 tests/progfuzz/roundtrip.py "$PWD/build/kalmet" 1000 20261218
  kept roundtrip_asan python3 tests/progfuzz/roundtrip.py "$PWD/build-asan/kalmet" 100 20261219
fi
passed+=("round trips $(passed_count roundtrip), under the sanitizers and the audit $(passed_count roundtrip_asan)")

# Random values of every kind and representation through SAVE and a fresh
# session that LOADs the file, compared bit for bit (tests/valuetrip): what
# both sessions left must be the same, or SAVE refused, and then the same
# session with the judgement off must not give everything back. From a
# fixed seed on the plain build, fewer under the sanitizers and the count
# audit; --long takes ten times as many from fresh seeds.
stage="the value round trips"
if [ -n "$long" ]; then
  kept values python3 tests/valuetrip/valuetrip.py "$PWD/build/tests/kalmet_value_session" 5000 fresh
  kept values_asan python3 tests/valuetrip/valuetrip.py "$PWD/build-asan/tests/kalmet_value_session" 500 fresh
else
  kept values python3 tests/valuetrip/valuetrip.py "$PWD/build/tests/kalmet_value_session" 500 20261220
  kept values_asan python3 tests/valuetrip/valuetrip.py "$PWD/build-asan/tests/kalmet_value_session" 50 20261221
fi
passed+=("value round trips $(passed_count values), under the sanitizers and the audit $(passed_count values_asan)")

# The threaded paths under ThreadSanitizer: the split runs of the cases and
# the unit tests of the parallel code (fresh results written by every unit
# among them), and the shared nested values with
# their own unit counts (the plain run of split_nested). The thousand nested
# calls of Monadic.DeepNesting run on one thread and take some 20 GB under
# it; the values of split_deep, two thousand levels deep, take a minute each;
# deep_jump's calls nested to the stack's end around values nested 4,000
# deep take 16 GB and a minute and a half (it is a case for
# AddressSanitizer's jumps). Two more run on one thread for two minutes
# each under it and share nothing: TooManyLeavesAreRefused counts 2^32
# leaves of one shared vector, and scopes_levels' loops of scalar calls
# split nothing.
# The calls of deep_calls nest as deep as the machine allows: the build
# keeps the chain of runs within ThreadSanitizer's call records.
# The interpreter joins its workers before it exits, so ThreadSanitizer's
# pause at every exit (a second, for threads still running then) is left
# out: over the runs of the cases it came to minutes.
# Its tests need the interpreter and the unit tests only.
TARGETS="kalmet kalmet_unit" build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALMET_SANITIZE=thread
stage="the ThreadSanitizer tests"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:atexit_sleep_ms=0 \
  kept tsan ctest --test-dir build-tsan -j "$jobs" --output-on-failure \
    -R 'case_split|^case\.split_nested$|Coprocessor|Dyadic|Monadic|Structural|FreshResult' \
    -E '^(Monadic\.DeepNesting|case_split\.split_deep|case_split\.deep_jump|StructuralRecursive\.TooManyLeavesAreRefused|case_split\.scopes_levels)$'
passed+=("ThreadSanitizer build $(ctest_count tsan)")

# The fuzz targets: the compiler on arbitrary bytes (fill), then whole
# programs with leak detection (program). What gates is a replay of a fixed
# corpus: each of the target's seeds (for program every program of
# tests/cases and the shapes of tests/fuzz/seeds.py) and every input kept
# in tests/fuzz/regressions, once, whole and in a fixed order; any fault
# fails the command. Then the mutating run, a fixed number of runs from a
# fixed seed, which does not repeat exactly (the features libFuzzer counts,
# and so the inputs it makes, differ from run to run of one binary): what
# it finds may be as old as the tree and have nothing to do with the
# change under test, so it is reported loudly, with the input it saved,
# and does not fail the command. Kept in tests/fuzz/regressions once it is
# mended, the input gates from then on. A mutating run that did not start
# fails the command.
fuzz_target() {  # target, ASAN_OPTIONS, runs of the mutating run
  local target=$1 asan=$2 runs=$3 status=0 found=$PWD/build-fuzz/found-$1
  stage="the replay of the fuzz target $target"
  ASAN_OPTIONS=$asan FUZZ_TARGET=$target FUZZ_REPLAY=1 FUZZ_BUILD="$PWD/build-fuzz" \
    kept_err "$target-replay" sh tests/fuzz/run.sh
  local replayed
  replayed=$(grep -c '^Executed .* in [0-9]* ms$' "$log/$target-replay" || true)
  [ "$replayed" -gt 0 ] || replayed="?"
  stage="the mutating run of the fuzz target $target"
  rm -rf "$found"
  ASAN_OPTIONS=$asan FUZZ_TARGET=$target FUZZ_CORPUS="$log/corpus-$target" FUZZ_FOUND="$found" \
    FUZZ_LIMIT="-runs=$runs -seed=1" FUZZ_BUILD="$PWD/build-fuzz" \
    kept_err "$target-mutating" sh tests/fuzz/run.sh || status=$?
  local mutating="mutating run $(fuzz_count "$target-mutating")"
  if [ "$status" -ne 0 ]; then
    grep -q '^INFO: Seed: ' "$log/$target-mutating" || return "$status"
    mutating="mutating run FOUND A FAULT (status $status, not gating; see above)"
    report_found "$target" "$status" "$found"
  fi
  passed+=("fuzz target $target: replay of $replayed inputs, $mutating")
}

# The loud report of what a mutating run found.
report_found() {  # target, status, folder of the saved inputs
  local f any=
  {
    echo
    echo "================================================================"
    echo "tools/test.sh: the mutating run of the fuzz target $1 ended with status $2."
    echo "It does not gate (see tools/test.sh); the fault is libFuzzer's report above."
    for f in "$3"/*; do
      [ -f "$f" ] || continue
      any=1
      echo "Input saved as $f ($(wc -c < "$f") bytes), in base64:"
      base64 -w 76 "$f"
      echo "Once mended, keep it: cp $f tests/fuzz/regressions/<what it does>"
    done
    [ -n "$any" ] || echo "libFuzzer saved no input: the report above is all there is."
    echo "================================================================"
    echo
  } >&2
}

# The fill target takes no leak detection; the program target does, and
# meets out-of-storage at a smaller size (tests/fuzz/run.sh). A whole
# program's run costs some thirty of the compiler's alone.
fuzz_target fill handle_segv=2:allow_user_segv_handler=1:detect_leaks=0:allocator_may_return_null=1 3000
fuzz_target program handle_segv=2:allow_user_segv_handler=1:detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=512 1000

echo "tools/test.sh: PASSED: $(joined "; " "${passed[@]}")"
