#!/bin/sh
# Builds the compiler's fuzz target with clang's libFuzzer and runs it.
# usage: tests/fuzz/run.sh [SECONDS]   (default 60)
# FUZZ_LIMIT replaces the time limit, e.g. "-runs=3000 -seed=1" for a run
# that repeats exactly (CI uses that).
# The build lives in $FUZZ_BUILD (default: build-fuzz beside the sources).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-60}
flags="-std=gnu++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -I$root"
mkdir -p "$out/obj"

python3 "$root/front/gen_keywords.py" "$root/front/fill.l" "$root/front/keywords.tab" "$out/fill_rules.l"
flex --never-interactive -o "$out/fill_scanner.cpp" "$out/fill_rules.l"

# Every source of the interpreter but its main, and the generated scanner.
sources=$(find "$root/front" "$root/core" "$root/monadic" "$root/dyadic" "$root/structural" \
  -name '*.cpp' ! -name main.cpp 2>/dev/null | sort)
printf '%s\n' $sources "$out/fill_scanner.cpp" | while read -r src; do
  obj="$out/obj/$(echo "$src" | sed "s|^$root/||; s|^$out/||; s|/|_|g").o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then echo "$src $obj"; fi
done | xargs -r -n 2 -P "$(nproc)" sh -c "clang++ $flags -w -c \"\$0\" -o \"\$1\""

clang++ $flags -fsanitize=fuzzer -c "$here/fill_fuzz.cpp" -o "$out/fill_fuzz.o"
clang++ -fsanitize=fuzzer,address,undefined "$out/fill_fuzz.o" "$out"/obj/*.o -lpthread -lm -o "$out/fill_fuzz"

mkdir -p "$out/corpus"
# A fault stops the run with its input saved in $out; standard output and
# error of the scanner (its echoes and reports) are closed.
ASAN_OPTIONS=${ASAN_OPTIONS:-handle_segv=2:allow_user_segv_handler=1:detect_leaks=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
  "$out/fill_fuzz" ${FUZZ_LIMIT:--max_total_time=$seconds} -close_fd_mask=3 -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix="$out/" "$out/corpus" "$here/corpus"
