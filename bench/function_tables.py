#!/usr/bin/env python3
"""A session that makes, calls and drops functions whose labels, .names and
$names live in their own tables (called directly, through EACH and MASK,
returned from the function that made them, compiled in a context), one
instruction group a chunk. Prints the peak resident size of sessions of
growing length: a session keeps its size when the peak does not grow with
the number of chunks. Run through bench/function_tables.sh; a benchmark,
never a test.
"""

import argparse
import os
import subprocess
import sys
import tempfile

GROUP = (
    # Labels and a .name, called directly, through EACH and through MASK.
    "MONADIC @%a JUMP 99 %a @.x SET .x 1 ADD ; @f SET (1 2 3) f EACH DISCARD "
    "4 f EXECUTE DISCARD (10 20 30) (1 2 1) MONADIC @%b JUMP 99 %b ADD REDUCE ; MASK CLEAR .\n"
    # A function returned by the function that made it reads that one's .k.
    "MONADIC @.k SET MONADIC $k MULTIPLY ; ; @mk SET 3 mk EXECUTE @f3 SET 5 f3 EXECUTE DISCARD .\n"
    # A function compiled in a context reads the context's $c later.
    "NEWCONTEXT 5 @$c SET 'NILADIC $c ;' EXECUTE @getc SET .\n"
    # Each is called once more from a later chunk, then dropped.
    "getc EXECUTE DISCARD 0 @getc SET 0 @f SET 0 @mk SET 5 f3 EXECUTE DISCARD 0 @f3 SET CLEAR .\n"
)
CHUNKS_PER_GROUP = GROUP.count(".\n")


def peak_kib(kalmet, groups):
    # GNU time reports the interpreter's own peak: a child of this process
    # would count the pages it had of it when it started.
    with tempfile.NamedTemporaryFile("wb", delete=False) as f:
        text = GROUP.encode()
        for _ in range(groups):
            f.write(text)
        program = f.name
    try:
        with open(program, "rb") as given:
            r = subprocess.run(["/usr/bin/time", "-f", "%M", kalmet, "-q"], stdin=given,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    finally:
        os.unlink(program)
    lines = r.stderr.decode("latin-1").strip().split("\n")
    if r.returncode != 0 or len(lines) != 1:
        sys.exit(f"the session failed (status {r.returncode}): {' '.join(lines)[:400]}")
    return int(lines[0])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kalmet", required=True)
    ap.add_argument("--chunks", type=int, nargs="+", default=[2000, 20000])
    a = ap.parse_args()
    print(f"{'chunks':>8} {'peak KiB':>10}")
    first = None
    for n in a.chunks:
        kib = peak_kib(a.kalmet, max(1, n // CHUNKS_PER_GROUP))
        print(f"{n:8d} {kib:10d}")
        first = first if first is not None else (n, kib)
    if len(a.chunks) > 1:
        n0, k0 = first
        grow = (kib - k0) / max(1, (n - n0) / 1000)
        print(f"growth: {grow:.1f} KiB per 1,000 chunks")


if __name__ == "__main__":
    main()
