#!/usr/bin/env python3
"""Random short programs, run through a kalmet binary as a user would.

usage: programs.py --kalmet BUILD/kalmet [--count N] [--seed S] [--jobs J]
                   [--seconds T] [--out DIR] [--no-split] [--shapes P]
                   [--save-load] [--minimize] [--replay FILE...]

Each program is a few words: literals, vectors, strings, names, addresses,
small definitions and keywords (the words that touch files, the shell, the
terminal or the clock, and those that draw random numbers, left out). A
share P of them (--shapes, default 0.5; 0 gives the plain words alone) is
built instead from templates of the shapes that stress lifetimes: function
definitions with labels and dot, dollar and underscore names, bodies that
bind names, functions that bind themselves, contexts, executed texts,
FUNCTION and ATOM values through ENCAPSULATE and DECAPSULATE, JUMP and
BREAK, and DIP, MASK, EACH, LOOP, REPEAT and REEVALUATE of such functions.
With --save-load the templates also SAVE and LOAD the fixed file 'w1.ws'.

Every run is made in an empty directory of its own. A program is run
serially (-q) and split over three units (-q -c1 -th2 after a first chunk
"0 SERIAL ."); a sanitizer report, a crash, a hang or a difference between
the two outputs is written to DIR (default: programs-found) and counted.
Use a sanitizer build for memory faults and leaks. Faults are grouped by a
signature (the sanitizer's kind and the first frames of the interpreter in
its report); the summary lists each with its count and shortest program,
also written to DIR/signatures.txt. With --minimize the first program of
each new signature is reduced word by word while it keeps the signature,
and written to DIR/min-NNN.txt. --replay runs the given program files once
each and prints their signatures (with --minimize, reduced).

A longer campaign on every core, with a sanitizer build, for an hour:

  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \\
        -DKALMET_SANITIZE=address,undefined && cmake --build build-asan
  python3 tests/fuzz/programs.py --kalmet build-asan/kalmet --jobs $(nproc) \\
        --seconds 3600 --seed $RANDOM --save-load --minimize --out found-$(date +%s)

(each job runs one interpreter, whose units are threads: leave a core or
two free for the split runs, or pass --no-split to run serially alone).
The libFuzzer target alike, going on past each fault (saved as
build-fuzz/program-crash-*, -leak-*, ...; --replay runs them here, where a
binding still held at the exit is no leak and SAVE and LOAD do run):

  FUZZ_TARGET=program FUZZ_JOBS=$(nproc) \\
  FUZZ_ARGS="-fork=$(nproc) -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1" \\
        sh tests/fuzz/run.sh 3600
"""

import argparse
import concurrent.futures
import os
import random
import re
import subprocess
import sys
import tempfile
import threading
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


# ---- Templates of the lifetime shapes.

PLAIN = ["fa", "fc", "hh", "gq", "x"]
DOT = [".q", ".y", ".z", ".f"]
DOLLAR = ["$s", "$t"]
UNDER = ["_z", "_w"]
LABELS = ["%l1", "%l2"]
HEADERS = [":", "FUNCTION", "NILADIC", "NILADIC", "MONADIC", "MONADIC", "DYADIC",
           "ARGS 1 FUNCTION", "VARS 1 MONADIC", "NEADIC"]
CONTEXTS = ["NEWCONTEXT", "NEW CONTEXT", "NEWLARGECONTEXT", "PREVIOUSCONTEXT", "PREVIOUS CONTEXT",
            "BASICCONTEXT", "GLOBALCONTEXT", "CONTEXT", "NEWDICTIONARY"]
HIGHER = ["DIP", "MASK", "EACH", "LOOP", "REPEAT", "REEVALUATE", "EXECUTE", "EXECUTE", "EACH"]
SMALL = ["0", "1", "2", "3", "4", "7", "-1", "'a'", "'x'", "(1 2)", "(1 4)", "(1 1 1)", "(0)",
         "(1 2 3 4)[2 2]", "()", "''", "(1 (2 3))"]
TAIL_WORDS = ["DUP", "SWAP", "DISCARD", "ADD", "CATENATE", "ENCLOSE", "ATOM", "MARK", "COLLECT",
              "CLEAR", "RETURN", "FORGET", "WIPE", "GET", "AT", "DO", "OPERATOR", "VARIABLES",
              "FUNCTIONS", "DEPTH", "INTERVAL", "RESULT", "YIELD", "COUNTSTACK"]


class Shapes:
    """A generator of programs of the lifetime shapes."""

    def __init__(self, rng, words, save_load):
        self.rng = rng
        self.words = words
        self.save_load = save_load

    def pick(self, seq):
        return self.rng.choice(seq)

    def name(self):
        r = self.rng.random()
        if r < 0.35:
            return self.pick(DOT)
        if r < 0.55:
            return self.pick(DOLLAR)
        if r < 0.7:
            return self.pick(UNDER)
        return self.pick(PLAIN)

    def text(self, depth):
        """An executed text: a body, quoted, or the name of a binding."""
        if self.rng.random() < 0.25:
            return "'" + self.pick(PLAIN + DOT) + "'"
        inner = self.body(depth)
        return "'" + inner.replace("'", "''") + "'"

    def item(self, depth):
        r = self.rng.random()
        rng = self.rng
        if r < 0.14:
            return "@" + self.name() + " SET"
        if r < 0.22:
            return self.name() if rng.random() < 0.7 else "@" + self.name()
        # A jump back pushes a value on every round, so that a loop ends
        # with a full stack rather than a hang.
        if r < 0.3:
            return self.pick(LABELS) if rng.random() < 0.6 else "1 @" + self.pick(LABELS) + " JUMP"
        if r < 0.36:
            return self.pick(["7 100 JUMP", "0 JUMP", "100 JUMP", "-3 JUMP", "'a' JUMP", "BREAK"])
        if r < 0.44:
            return self.pick(CONTEXTS)
        if r < 0.54 and depth < 3:
            return self.text(depth + 1) + " EXECUTE"
        if r < 0.64 and depth < 3:
            return self.function(depth + 1)
        if r < 0.7:
            return self.pick(["DUP EXECUTE", "@$s SET", "@$s GET EXECUTE", "$s EXECUTE",
                              "@" + self.pick(PLAIN) + " GET EXECUTE", "@.q DUP EXECUTE"])
        if r < 0.76:
            return self.pick(HIGHER)
        if r < 0.86:
            return self.pick(SMALL)
        if r < 0.94:
            return self.pick(TAIL_WORDS)
        return self.pick(self.words)

    def body(self, depth):
        return " ".join(self.item(depth) for _ in range(self.rng.randint(0, 4)))

    def function(self, depth):
        head = self.pick(HEADERS)
        if self.rng.random() < 0.15:
            head = self.pick(LABELS) + " " + head
        body = self.body(depth)
        end = self.pick([" ;", " ;", " ;", " FUNCTIONEND"])
        f = head + (" " + body if body else "") + end
        if self.rng.random() < 0.2:
            f += " OPERATOR"
        return f

    def self_binding(self):
        """A function that binds itself, or holds itself through a name."""
        n = self.pick(DOLLAR + DOT + PLAIN)
        inner = self.pick(["NILADIC", "MONADIC", ":"])
        outer = self.pick(["NILADIC", "MONADIC", ":"])
        return self.pick([
            f"{outer} {inner} @{n} SET ; DUP EXECUTE ;",
            f"{outer} @{n} SET {n} ;",
            f"{outer} @{n} GET ; @{n} SET",
            f"{inner} @{n} SET {n} ; DUP",
            f"{outer} {inner} @{n} SET ; {self.pick(HIGHER)} ;",
        ])

    def higher(self):
        f = self.function(1) if self.rng.random() < 0.7 else self.self_binding()
        how = self.pick(HIGHER)
        args = {"DIP": "1 2", "MASK": self.pick(["(1 4) (1 1 1)", "(1 2 3) (1)", "(1) (0)"]),
                "EACH": self.pick(["(1 2 3)", "'ab'", "(1 (2 3))"]), "LOOP": "3",
                "REPEAT": "2", "REEVALUATE": self.pick(["1", "1 2", ""]),
                "EXECUTE": self.pick(["", "5", "1 2"])}[how]
        return " ".join(x for x in [args, f, how] if x)

    def statement(self):
        r = self.rng.random()
        if r < 0.2:
            f = self.function(1)
            n = self.pick(PLAIN)
            return f"{f} @{n} SET" + self.pick(["", f" {n}", f" 1 {n}", f" @{n} GET EXECUTE",
                                                f" '{n}' EXECUTE", f" 'a' '{n}' EXECUTE"])
        if r < 0.35:
            return self.higher()
        if r < 0.45:
            return self.self_binding() + self.pick([" DUP EXECUTE", " EXECUTE", " DUP EXECUTE DUP EXECUTE",
                                                    ""])
        if r < 0.55:
            return self.pick(CONTEXTS) + " " + self.text(1) + " EXECUTE"
        if r < 0.62:
            return (self.pick(["FUNCTION ;", ": ;", "NILADIC @.q ;", "MONADIC %l1 ;"]) + " " +
                    self.pick(["ATOM ", "ENCLOSE ", "", ": ; CATENATE "]) +
                    self.pick(["ENCAPSULATE", "DECAPSULATE"]))
        if r < 0.68:
            # A chunk of its own, whose first record pushes.
            return self.pick([". 7 1 JUMP .", "1 2 3 100 JUMP", "%l1 1 @%l1 JUMP", "BREAK",
                              "'1 BREAK' EXECUTE", "DISCARD DISCARD DISCARD", "0 JUMP"])
        if r < 0.74 and self.save_load:
            return self.pick(["'w1.ws' SAVE", "'w1.ws' LOAD", "FUNCTION 'w1.ws' LOAD",
                              self.function(1) + " @hh SET 'w1.ws' SAVE 'w1.ws' LOAD"])
        if r < 0.85:
            return self.body(1)
        return self.pick(self.pick([PLAIN, DOT, LABELS, ["@fc GET EXECUTE", "@fa GET", "hh",
                                                         "EXECUTE", "SET", "DUP EXECUTE"]]))

    def program(self):
        lines = []
        for _ in range(self.rng.randint(1, 4)):
            line = " ".join(self.statement() for _ in range(self.rng.randint(1, 3)))
            lines.append(line + self.pick([" .", " .", ""]))
        return "\n".join(lines) + self.pick(["\n", ""])


# ---- Running and checking.

SANITIZER = re.compile(rb"(ERROR: (Address|Leak|Thread)Sanitizer|runtime error:|SUMMARY: )")
SPENT = re.compile(rb"--- Spent: [0-9:.]+ ---")


def run(kalmet, text, args, prefix=b"", timeout=30):
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "handle_segv=2:allow_user_segv_handler=1:detect_leaks=1:"
                   "allocator_may_return_null=1")
    env.setdefault("LSAN_OPTIONS", "suppressions=" + os.path.join(ROOT, "tests", "lsan.supp") +
                   ":print_suppressions=0")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    with tempfile.TemporaryDirectory(prefix="kalmet-prog-") as cwd:
        try:
            p = subprocess.run([kalmet] + args, input=prefix + text.encode("latin-1"),
                               capture_output=True, timeout=timeout, env=env, cwd=cwd)
        except subprocess.TimeoutExpired:
            return None, b"", b"timeout"
    return p.returncode, SPENT.sub(b"", p.stdout), p.stderr


def check(kalmet, text, split, timeout=30):
    rc, out, err = run(kalmet, text, ["-q"], timeout=timeout)
    if rc is None:
        return "hang", err
    if SANITIZER.search(err) or rc < 0 or rc >= 128:
        return "fault", err
    if not split:
        return None, b""
    src, sout, serr = run(kalmet, text, ["-q", "-c1", "-th2"], b"0 SERIAL .\n", timeout)
    if src is None:
        return "hang", serr
    if SANITIZER.search(serr) or src < 0 or src >= 128:
        return "fault", serr
    sout = sout.replace(b"\n-\n", b"", 1) if sout.startswith(b"\n-\n") else sout
    if (rc, out, err) != (src, sout, serr):
        return "split", b"serial:\n" + out + err + b"\nsplit:\n" + sout + serr
    return None, b""


# Frames that every report passes through: the signature names the callers.
GENERIC = {"allocate", "block_of", "newblock", "Allocate", "Reallocate", "release_block",
           "dropref_raw", "dropref", "count_of", "head", "refcount", "malloc", "calloc", "free"}
FRAME = re.compile(r"#\d+ 0x[0-9a-f]+ in (.+?) (\S+?):\d+")
SOURCES = re.compile(r"/(front|core|monadic|dyadic|structural)/")


def frames(stack, n):
    names = []
    for m in FRAME.finditer(stack):
        func, path = m.group(1), m.group(2)
        func = re.sub(r"\(.*$", "", func).split("<")[0].split("::")[-1].replace("void ", "")
        if not SOURCES.search(path) or func in GENERIC:
            continue
        names.append(func)
        if len(names) == n:
            break
    return "<".join(names) or "?"


def signature(what, detail):
    """A short text that tells faults of one cause apart from others."""
    if what != "fault":
        return what
    text = detail.decode("latin-1", "replace")
    m = re.search(r"ERROR: (?:Address|Leak|Thread)Sanitizer: ([\w-]+)", text)
    if m:
        kind = "leak" if m.group(1) == "detected" else m.group(1)
        rest = text[m.end():]
        parts = rest.split("freed by thread")
        sig = f"{kind}: {frames(parts[0], 2)}"
        if len(parts) > 1:
            sig += f" | freed: {frames(parts[1].split('previously allocated')[0], 2)}"
        return sig
    m = re.search(r"(\S+?):\d+:\d+: runtime error: ([^\n]*)", text)
    if m:
        message = re.sub(r"0x[0-9a-f]+|-?\d+", "N", m.group(2))[:60]
        return f"ubsan {os.path.basename(m.group(1))}: {message}"
    return "crash"


def minimize(kalmet, text, split, want):
    """Drops whole lines, then runs of words, while the signature stays."""
    # A fault of the serial run needs no split runs; a shorter time limit
    # keeps a reduction that loops from taking long (a hang keeps its own).
    if split and want != "split":
        what, detail = check(kalmet, text, False)
        split = not (what and signature(what, detail) == want)
    limit = 30 if want == "hang" else 10

    def keeps(lines):
        candidate = "\n".join(" ".join(w) for w in lines if w) + "\n"
        what, detail = check(kalmet, candidate, split, limit)
        return what is not None and signature(what, detail) == want

    lines = [line.split(" ") for line in text.rstrip("\n").split("\n")]
    changed = True
    while changed:
        changed = False
        i = 0
        while len(lines) > 1 and i < len(lines):
            trial = lines[:i] + lines[i + 1:]
            if keeps(trial):
                lines, changed = trial, True
            else:
                i += 1
        for i in range(len(lines)):
            for k in (4, 2, 1):
                j = 0
                while j < len(lines[i]):
                    line = lines[i][:j] + lines[i][j + k:]
                    trial = lines[:i] + [line] + lines[i + 1:]
                    if line and keeps(trial):
                        lines, changed = trial, True
                    else:
                        j += 1
    return "\n".join(" ".join(w) for w in lines if w) + "\n"


def replay(a):
    for name in a.replay:
        with open(name, encoding="latin-1") as f:
            text = f.read()
        what, detail = check(a.kalmet, text, not a.no_split)
        sig = signature(what, detail) if what else None
        print(f"{name}: {sig or 'clean'}", flush=True)
        if sig and a.minimize:
            print(f"  reduced: {minimize(a.kalmet, text, not a.no_split, sig)!r}", flush=True)
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 epilog=__doc__[__doc__.index("A longer campaign"):],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--kalmet", required=True)
    ap.add_argument("--count", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--seconds", type=float, default=0)
    ap.add_argument("--out", default="programs-found")
    ap.add_argument("--no-split", action="store_true")
    ap.add_argument("--shapes", type=float, default=0.5,
                    help="share of programs built from the lifetime templates")
    ap.add_argument("--save-load", action="store_true",
                    help="the templates SAVE and LOAD 'w1.ws' in the run's own directory")
    ap.add_argument("--minimize", action="store_true",
                    help="reduce the first program of each new signature")
    ap.add_argument("--replay", nargs="+", metavar="FILE",
                    help="run these program files and print their signatures")
    a = ap.parse_args()
    # The runs are made in directories of their own.
    a.kalmet = os.path.abspath(a.kalmet)
    if a.replay:
        return replay(a)
    rng = random.Random(a.seed)
    words = keywords()
    shapes = Shapes(random.Random(a.seed + 1), words, a.save_load)
    os.makedirs(a.out, exist_ok=True)
    start = time.time()
    found = {"fault": 0, "hang": 0, "split": 0}
    sigs = {}  # signature: [count, shortest program, file]
    lock = threading.Lock()
    ran = 0

    def job(text):
        what, detail = check(a.kalmet, text, not a.no_split)
        sig = signature(what, detail) if what else None
        small = None
        if sig and a.minimize:
            with lock:
                new = sig not in sigs
                if new:
                    sigs[sig] = [0, text, None]
            if new:
                small = minimize(a.kalmet, text, not a.no_split, sig)
        return text, what, detail, sig, small

    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        pending = set()
        k = 0
        while True:
            timed_out = a.seconds and time.time() - start > a.seconds
            while not timed_out and len(pending) < 2 * a.jobs and (a.seconds or k < a.count):
                # The plain words draw from their own stream, as they always did.
                if a.shapes > 0 and shapes.rng.random() < a.shapes:
                    text = shapes.program()
                else:
                    text = program(rng, words)
                pending.add(pool.submit(job, text))
                k += 1
            if not pending:
                break
            done, pending = concurrent.futures.wait(pending, return_when="FIRST_COMPLETED")
            for f in done:
                text, what, detail, sig, small = f.result()
                ran += 1
                if not what:
                    continue
                found[what] += 1
                name = os.path.join(a.out, f"{what}-{ran:06d}")
                with open(name + ".txt", "wb") as g:
                    g.write(text.encode("latin-1"))
                with open(name + ".log", "wb") as g:
                    g.write(detail)
                with lock:
                    entry = sigs.setdefault(sig, [0, text, None])
                    entry[0] += 1
                    if small is not None:
                        entry[1] = small
                        minimized = sum(1 for e in sigs.values() if e[2])
                        entry[2] = os.path.join(a.out, f"min-{minimized:03d}.txt")
                        with open(entry[2], "wb") as g:
                            g.write(small.encode("latin-1"))
                    elif entry[2] is None and len(text) < len(entry[1]):
                        entry[1] = text
                print(f"{what}: [{sig}] {text.strip()!r}", flush=True)
    print(f"{ran} programs in {time.time() - start:.0f} s: {found}")
    with open(os.path.join(a.out, "signatures.txt"), "w", encoding="latin-1") as g:
        for sig, (count, text, small) in sorted(sigs.items(), key=lambda x: -x[1][0]):
            line = f"{count:6d}  {sig}\n        {text.strip()!r}" + (f"  ({small})" if small else "")
            print(line)
            g.write(line + "\n")
    return 1 if any(found.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
