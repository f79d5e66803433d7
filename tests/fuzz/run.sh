#!/bin/sh
# Builds the fuzz targets with clang's libFuzzer and runs one of them.
# usage: tests/fuzz/run.sh [SECONDS]   (default 60)
# FUZZ_TARGET picks the target:
#   fill      the compiler alone on arbitrary bytes (the default);
#   program   whole programs, compiled and run (tests/fuzz/program_fuzz.cpp);
#   split     whole programs, each run serially and split over three units,
#             the outputs compared.
# FUZZ_LIMIT replaces the time limit, e.g. "-runs=3000 -seed=1" for a run
# that repeats exactly (CI uses that); FUZZ_ARGS adds libFuzzer options
# (e.g. "-jobs=2 -workers=2"); FUZZ_CORPUS the folder the corpus grows in.
# The build lives in $FUZZ_BUILD (default: build-fuzz beside the sources).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-60}
target=${FUZZ_TARGET:-fill}
flags="-std=gnu++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I$root"
mkdir -p "$out/obj"

python3 "$root/front/gen_keywords.py" "$root/front/fill.l" "$root/front/keywords.tab" "$out/fill_rules.l"
flex --never-interactive -o "$out/fill_scanner.cpp" "$out/fill_rules.l"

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
    clang++ $flags -fsanitize=fuzzer -c "$here/fill_fuzz.cpp" -o "$out/fill_fuzz.o"
    clang++ -fsanitize=fuzzer,address,undefined "$out/fill_fuzz.o" "$out"/obj/*.o -lpthread -lm \
      -o "$out/fill_fuzz"
    binary=$out/fill_fuzz
    corpus=$out/corpus
    seeds=$here/corpus
    dict=
    alloc_limit=
    ;;
  program|split)
    # The target brings its own opcode table.
    clang++ $flags -fsanitize=fuzzer -c "$here/program_fuzz.cpp" -o "$out/program_fuzz.o"
    clang++ -fsanitize=fuzzer,address,undefined "$out/program_fuzz.o" \
      $(ls "$out"/obj/*.o | grep -v '/core_machine_table\.cpp\.o$') -lpthread -lm \
      -o "$out/program_fuzz"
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

mkdir -p "$corpus"
# A fault stops the run with its input saved in $out; standard output and
# error of the interpreter are closed. An allocation too large for the
# machine fails as it would without the sanitizer (27), and so does one
# beyond the bound of a run of the harness.
ASAN_OPTIONS=${ASAN_OPTIONS:-handle_segv=2:allow_user_segv_handler=1:detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=512}$alloc_limit \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
  "$binary" ${FUZZ_LIMIT:--max_total_time=$seconds} ${FUZZ_ARGS:-} $dict $closefd -timeout=20 \
  -rss_limit_mb=4096 -malloc_limit_mb=4096 -max_len=4096 -artifact_prefix="$out/$target-" "$corpus" "$seeds"
