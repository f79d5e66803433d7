#!/usr/bin/env python3
"""Random short programs, run through a kalmet binary as a user would.

usage: programs.py --kalmet BUILD/kalmet [--count N] [--seed S] [--jobs J]
                   [--seconds T] [--out DIR] [--no-split]

Each program is a few words: literals, vectors, strings, names, addresses,
small definitions and keywords (the words that touch files, the shell, the
terminal or the clock, and those that draw random numbers, left out). It is
run serially (-q) and split over three units (-q -c1 -th2 after a first
chunk "0 SERIAL ."); a sanitizer report, a crash, a hang or a difference
between the two outputs is written to DIR (default: programs-found) and
counted. Use a sanitizer build for memory faults and leaks.
"""

import argparse
import concurrent.futures
import os
import random
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

KEPT_OUT = {
    "INPUT", "QUOTEDIN", "TIME", "SLEEP", "WAIT", "RANDOMISE", "READ", "TEXTREAD", "SAVE", "LOAD",
    "DUMPSTACK", "REMEMBER", "WRITE", "APPEND", "TEXTWRITE", "TEXTAPPEND", "OPEN", "CLOSE",
    "DATAIN", "DATAOUT", "SEEK", "REWIND", "STREAMEDIT", "EDIT", "STEP", "ENDPROCESS", "CALL",
    "ROLL", "RANDOM", "BOOLEAN", "PROBABLY", "DEAL", "CHECK", "SEED", "PARALLEL", "SERIAL",
    "DISASSEMBLE", "TRACE", "RUN",
}

LITERALS = ["0", "1", "2", "3", "-1", "7", "0.5", "-2.5", "1e300", "2147483647", "-2147483648",
            "1i2", "0i0", "1j2k3", "1p0.5", "0#101", "0#01101111101", "Inf", "-Inf", "NaN",
            "#PI", "#IO", "#CT", "''", "'abc'", "'a'", "()", "(1 2 3)", "(1 -3 5)",
            "((1 2) 3)", "(0.5i0.25 0p0.5)", "('ab' 1)", "(1 2 3 4)[2 2]", "'abcd'[2 2]",
            "(1 (2 (3 4)) 'x')", ": ;", ": 1 ADD ;", "@x", "@yb", "x", "$y", "_z", ".w",
            "@.w", "@_z", "&1", "@&1"]


def keywords():
    words = set()
    with open(os.path.join(ROOT, "front", "keywords.tab"), encoding="latin-1") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            name = line.split()[0]
            if name in KEPT_OUT:
                continue
            for spelling in re.findall(r'"((?:[^"\\]|\\.)*)"', line):
                if re.fullmatch(r"[A-Z][A-Z0-9]*", spelling):
                    words.add(spelling)
    return sorted(words)


def program(rng, words):
    n = rng.randint(1, 7)
    parts = []
    for _ in range(n):
        r = rng.random()
        if r < 0.5:
            parts.append(rng.choice(LITERALS))
        elif r < 0.55:
            parts.append(".")
        else:
            parts.append(rng.choice(words))
    return " ".join(parts) + rng.choice([" .\n", "\n", ""])


SANITIZER = re.compile(rb"(ERROR: (Address|Leak|Thread)Sanitizer|runtime error:|SUMMARY: )")
SPENT = re.compile(rb"--- Spent: [0-9:.]+ ---")


def run(kalmet, text, args, prefix=b""):
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "handle_segv=2:allow_user_segv_handler=1:detect_leaks=1:"
                   "allocator_may_return_null=1")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    try:
        p = subprocess.run([kalmet] + args, input=prefix + text.encode("latin-1"),
                           capture_output=True, timeout=30, env=env)
    except subprocess.TimeoutExpired:
        return None, b"", b"timeout"
    return p.returncode, SPENT.sub(b"", p.stdout), p.stderr


def check(kalmet, text, split):
    rc, out, err = run(kalmet, text, ["-q"])
    if rc is None:
        return "hang", err
    if SANITIZER.search(err) or rc < 0 or rc >= 128:
        return "fault", err
    if not split:
        return None, b""
    src, sout, serr = run(kalmet, text, ["-q", "-c1", "-th2"], b"0 SERIAL .\n")
    if src is None:
        return "hang", serr
    if SANITIZER.search(serr) or src < 0 or src >= 128:
        return "fault", serr
    sout = sout.replace(b"\n-\n", b"", 1) if sout.startswith(b"\n-\n") else sout
    if (rc, out, err) != (src, sout, serr):
        return "split", b"serial:\n" + out + err + b"\nsplit:\n" + sout + serr
    return None, b""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kalmet", required=True)
    ap.add_argument("--count", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--seconds", type=float, default=0)
    ap.add_argument("--out", default="programs-found")
    ap.add_argument("--no-split", action="store_true")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    words = keywords()
    os.makedirs(a.out, exist_ok=True)
    start = time.time()
    found = {"fault": 0, "hang": 0, "split": 0}
    ran = 0
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        pending = set()
        k = 0
        while True:
            timed_out = a.seconds and time.time() - start > a.seconds
            while not timed_out and len(pending) < 2 * a.jobs and (a.seconds or k < a.count):
                text = program(rng, words)
                pending.add(pool.submit(lambda t=text: (t, check(a.kalmet, t, not a.no_split))))
                k += 1
            if not pending:
                break
            done, pending = concurrent.futures.wait(pending, return_when="FIRST_COMPLETED")
            for f in done:
                text, (what, detail) = f.result()
                ran += 1
                if what:
                    found[what] += 1
                    name = os.path.join(a.out, f"{what}-{ran:06d}")
                    with open(name + ".txt", "wb") as g:
                        g.write(text.encode("latin-1"))
                    with open(name + ".log", "wb") as g:
                        g.write(detail)
                    print(f"{what}: {text.strip()!r}", flush=True)
    print(f"{ran} programs in {time.time() - start:.0f} s: {found}")
    return 1 if any(found.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
