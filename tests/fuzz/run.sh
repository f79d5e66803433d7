#!/bin/sh
# Builds the fuzz targets with clang's libFuzzer and runs one of them.
# usage: tests/fuzz/run.sh [SECONDS]   (default 60)
# FUZZ_TARGET picks the target:
#   fill      the compiler alone on arbitrary bytes (the default);
#   program   whole programs, compiled and run (tests/fuzz/program_fuzz.cpp);
#   split     whole programs, each run serially and split over three units,
#             the outputs compared.
# FUZZ_LIMIT replaces the time limit, e.g. "-runs=3000 -seed=1" (the test
# command's: a fixed count from a fixed seed, which still does not repeat
# exactly, as the features libFuzzer counts differ from run to run);
# FUZZ_ARGS adds libFuzzer options (e.g. "-jobs=2 -workers=2"); FUZZ_CORPUS
# the folder the corpus grows in; FUZZ_FOUND the folder an input that
# failed is saved in (default: the build folder).
# FUZZ_REPLAY=1 runs the target once on each input of the fixed corpus
# instead, whole and in a fixed order, and fails on the first fault: the
# target's seeds (tests/fuzz/corpus for fill; every program of tests/cases
# and the shapes of seeds.py for program and split), then every input kept
# in tests/fuzz/regressions, inputs that once failed or ran past the
# harness's limit (-timeout below). Any file there is replayed, so an input
# libFuzzer saved goes there as it is.
# The build lives in $FUZZ_BUILD (default: build-fuzz beside the sources).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-60}
target=${FUZZ_TARGET:-fill}
flags="-std=gnu++20 -O1 -g1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I$root"
mkdir -p "$out/obj"

# The scanner is written again only when it changes, so that its object
# is not remade by every run.
python3 "$root/front/gen_keywords.py" "$root/front/fill.l" "$root/front/keywords.tab" "$out/fill_rules.l.new"
flex --never-interactive -o "$out/fill_scanner.cpp.new" "$out/fill_rules.l.new"
sed -i "s|$out/fill_rules.l.new|$out/fill_rules.l|g" "$out/fill_scanner.cpp.new"
for f in fill_rules.l fill_scanner.cpp; do
  if cmp -s "$out/$f.new" "$out/$f"; then rm "$out/$f.new"; else mv "$out/$f.new" "$out/$f"; fi
done

# Whether the first file is missing or older than any of the others.
stale() {
  target_file=$1
  shift
  [ ! -f "$target_file" ] || [ -n "$(find "$@" -newer "$target_file" 2>/dev/null | head -1)" ]
}

# Objects are remade from their sources alone, so a changed header makes
# them all stale: a record laid out two ways crashes where nothing is wrong.
stamp=$out/obj/.headers
if [ ! -f "$stamp" ] || [ -n "$(find "$root/front" "$root/core" "$root/monadic" "$root/dyadic" \
    "$root/structural" -name '*.h' -newer "$stamp" 2>/dev/null | head -1)" ]; then
  rm -f "$out"/obj/*.o
fi
touch "$stamp"

# Every source of the interpreter but its main, and the generated scanner.
sources=$(find "$root/front" "$root/core" "$root/monadic" "$root/dyadic" "$root/structural" \
  -name '*.cpp' ! -name main.cpp 2>/dev/null | sort)
printf '%s\n' $sources "$out/fill_scanner.cpp" | while read -r src; do
  obj="$out/obj/$(echo "$src" | sed "s|^$root/||; s|^$out/||; s|/|_|g").o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then echo "$src $obj"; fi
done | xargs -r -n 2 -P "${FUZZ_JOBS:-4}" sh -c "clang++ $flags -w -c \"\$0\" -o \"\$1\""

case $target in
  fill)
    if stale "$out/fill_fuzz" "$here/fill_fuzz.cpp" "$out"/obj/*.o; then
      clang++ $flags -fsanitize=fuzzer -c "$here/fill_fuzz.cpp" -o "$out/fill_fuzz.o"
      clang++ -fsanitize=fuzzer,address,undefined "$out/fill_fuzz.o" "$out"/obj/*.o -lpthread -lm \
        -o "$out/fill_fuzz"
    fi
    binary=$out/fill_fuzz
    corpus=$out/corpus
    seeds=$here/corpus
    dict=
    alloc_limit=
    ;;
  program|split)
    # The target brings its own opcode table.
    if stale "$out/program_fuzz" "$here/program_fuzz.cpp" "$out"/obj/*.o; then
      clang++ $flags -fsanitize=fuzzer -c "$here/program_fuzz.cpp" -o "$out/program_fuzz.o"
      clang++ -fsanitize=fuzzer,address,undefined "$out/program_fuzz.o" \
        $(ls "$out"/obj/*.o | grep -v '/core_machine_table\.cpp\.o$') -lpthread -lm \
        -o "$out/program_fuzz"
    fi
    binary=$out/program_fuzz
    corpus=${FUZZ_CORPUS:-$out/corpus_$target}
    seeds=$out/program_seeds
    rm -rf "$seeds"
    python3 "$here/seeds.py" "$root" "$seeds" "$out/program.dict"
    dict=-dict=$out/program.dict
    if [ "$target" = split ]; then KALMET_FUZZ_SPLIT=1; else KALMET_FUZZ_SPLIT=0; fi
    export KALMET_FUZZ_SPLIT
    # Whole programs meet "out of main storage" (27) at a much smaller size,
    # so that the error paths of the allocations in the middle of a
    # construct are taken often (FUZZ_ALLOC_MB replaces the bound). The
    # bound holds for libFuzzer's own buffers too, which take some 20 MB.
    alloc_limit=:max_allocation_size_mb=${FUZZ_ALLOC_MB:-64}
    ;;
  *) echo "unknown FUZZ_TARGET: $target" >&2; exit 2 ;;
esac

# The comparing mode captures the interpreter's streams itself and keeps
# the harness's own for the report of a difference.
closefd=-close_fd_mask=3
[ "$target" = split ] && closefd=

# Standard output and error of the interpreter are closed. An allocation
# too large for the machine fails as it would without the sanitizer (27),
# and so does one beyond the bound of a run of the harness.
ASAN_OPTIONS=${ASAN_OPTIONS:-handle_segv=2:allow_user_segv_handler=1:detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=512}$alloc_limit
UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export ASAN_OPTIONS UBSAN_OPTIONS
limits="-timeout=20 -rss_limit_mb=4096 -malloc_limit_mb=4096"

if [ "${FUZZ_REPLAY:-0}" = 1 ]; then
  # Given files (no folder), libFuzzer runs each once in the order given,
  # "Running: FILE" before and "Executed FILE in N ms" after it, and ends
  # at the first fault. With no -max_len nothing is cut short.
  set -f
  IFS='
'
  # shellcheck disable=SC2046
  set -- $(find "$seeds" -type f | LC_ALL=C sort) $(find "$here/regressions" -type f | LC_ALL=C sort)
  unset IFS
  set +f
  # With no file at all libFuzzer would mutate without end.
  if [ $# -eq 0 ]; then echo "run.sh: nothing to replay" >&2; exit 2; fi
  # The replay gates on faults, not on speed: a kept input that runs long
  # under the sanitizers (a value nested 4,000 deep takes half a minute
  # of a loaded machine) has six times the mutating run's limit, which
  # still ends a hang.
  limits="-timeout=120 -rss_limit_mb=4096 -malloc_limit_mb=4096"
  # shellcheck disable=SC2086
  exec "$binary" $closefd $limits "$@"
fi

# A fault stops the run with its input saved in $FUZZ_FOUND.
found=${FUZZ_FOUND:-$out}
mkdir -p "$corpus" "$found"
"$binary" ${FUZZ_LIMIT:--max_total_time=$seconds} ${FUZZ_ARGS:-} $dict $closefd $limits \
  -max_len=4096 -artifact_prefix="$found/$target-" "$corpus" "$seeds"
