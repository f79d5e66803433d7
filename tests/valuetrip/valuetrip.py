#!/usr/bin/env python3
"""Random values through SAVE and a fresh session that LOADs them.

Each program is two sessions in one folder, both run by the value session
(tests/valuetrip/value_session.cpp), which writes at its end every binding
of the global table and every value on the stack bit for bit, with its
re-readable text. The first session makes values of every kind and
representation (characters and binary characters, booleans, graded truths,
binary numbers, reals of every representation and both NaN signs, complex
numbers in both forms, quaternions, octonions, named, hidden and
conditional items, nested vectors and matrices, empty values, function
values and addresses among items, long values), binds them, leaves some on
the stack, leaves names unset, binds the words the writer uses (OPERATOR,
MARK, COLLECT, RESHAPE, ...) beside them, and SAVEs. The second LOADs the
file. What both left must be the same, bit for bit, and the LOAD must
report no error; or SAVE refused (994, no file written), and then the same
first session with the judgement switched off (KALMET_SAVE_JUDGEMENT=0)
must write a file that does not give everything back: a refusal of what
would have come back is a fault too.

Usage: valuetrip.py VALUE_SESSION [N] [SEED]   (SEED "fresh": a new one,
printed); --show SEED prints one program. Prints the first failures (both
sessions, the file and what differs) and 'N passed, M failed (R refused)';
uses the cores it may run on.
"""
import os
import random
import re
import subprocess
import sys
import tempfile
from multiprocessing import Pool

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "progfuzz"))
from timescale import scaled  # noqa: E402
from run_seeds import runs  # noqa: E402
import sanitized  # noqa: E402

ENV = dict(os.environ, **sanitized.COMMON_ENV, **sanitized.MODES["audit"])
BAD = re.compile(sanitized.BAD)
# An error LOAD met: its numbered report.
ERROR_LINE = re.compile(r"^\d+ - ", re.M)
LIMIT = scaled(60)

# The words the workspace text is made of, which a session may bind.
WRITER_WORDS = ["OPERATOR", "MARK", "COLLECT", "RESHAPE", "POLAR", "DEASCII", "ENASCII", "LOGICAL",
                "POWER", "LOGARITHM", "DISCARD", "FORGET", "NEGATIVE", "CONJUGATE", "BOOLEAN", "DEG",
                "BINARY", "NUMBER", "SCALAR", "FIRST", "CHECK", "CATENATE", "AT", "EXECUTE", "CONTEXT",
                "SET", "RAVEL", "ENCLOSE", "ADD"]


class Gen:
    def __init__(self, seed):
        self.r = random.Random(seed)

    def pick(self, *xs):
        return self.r.choice(xs)

    def chance(self, p):
        return self.r.random() < p

    # ---- Atoms: each pushes one value.
    def integer(self):
        return self.pick("0", "7", "-3", "2147483647", "-2147483647", "0#10000000000000000000000000000000 NUMBER",
                         "5 BINARY", "0#0101", "-1 BINARY", "T", "F", "1 1 IDENTICAL", "0 1 IDENTICAL",
                         "#SIN", "#ATAN", "#END", "#ATAN DEASCII", "1 LOGICAL FLOOR", "0.7 LOGICAL FLOOR",
                         "#TRUE BINARY", "F BINARY", "3 2 ADD", "(1 0 1) BOOLEAN FIRST", "0 CHECK ATAN ?Y",
                         "0 CHECK SIN ?Y", "#SIN RECIPROCAL FLOOR", "7 NUMBER", "0 NOT", "1 BOOLEAN")

    def real(self):
        return self.pick("2.5", "-0.0", "0.0", "1e308", "5e-324", "0.1", "1 0 DIVIDE", "-1 0 DIVIDE",
                         "0 0 DIVIDE", "0 0 DIVIDE NEGATIVE", "2.5 BINARY", "-0.0 BINARY", "0.3 LOGICAL",
                         "1 LOGICAL", "0 0 DIVIDE LOGICAL", "0 0 DIVIDE NEGATIVE LOGICAL", "#PI", "#PI BINARY",
                         "#E", "#PI NEGATIVE", "#SIN RECIPROCAL", "#ATAN 0.5 MULTIPLY", "2.5 DEG", "90.0 RAD",
                         "0.3 BOOLEAN", "0.5 1 LOGICAL POWER", "2 10 POWER", "-1 NATURALLOG",
                         "1 0 DIVIDE BINARY", "0 0 DIVIDE BINARY", "0 0 DIVIDE NEGATIVE BINARY",
                         "1 2 DIVIDE LOGICAL BINARY", "0 CHECK SQRT ?Y", "#LN2", "#SQRT2 BINARY",
                         "0 0 DIVIDE 1 LOGICAL LOGARITHM", "0.25 1 LOGICAL POWER", "1 LOGICAL 0.5 LOGARITHM",
                         "1 LOGICAL nan LOGARITHM", "0 LOGICAL 2 LOGARITHM", "(1 2) LOGICAL 1 LOGARITHM",
                         "-0.0 BINARY NOT", "2.5 BINARY NOT", "0 0 DIVIDE BINARY NOT NUMBER", "#TRUE BINARY NOT")

    def char(self):
        return self.pick("'a'", "''''", "0 ENASCII", "10 ENASCII", "34 ENASCII", "200 ENASCII", "96 ENASCII",
                         "'a' BINARY", "0 ENASCII BINARY", "'`'", "'.'", "32 ENASCII", "39 ENASCII BINARY")

    def text(self):
        return self.pick("'abc'", "'a''b'", "'x`0#01000001`y'", "(0 65 34 10) ENASCII", "'abc' BINARY",
                         "'ab' 'cd' CATENATE", "'ab' ENCLOSE", "(96 48 35 49) ENASCII", "'''a'",
                         "'a''' ", "(10 97) ENASCII", "'a' BINARY 'b' CATENATE", "'ab' REVERSE",
                         "'a' RAVEL", "0 ENASCII RAVEL", "'a' BINARY RAVEL", "'abcdef' (2 3) RESHAPE",
                         "'\"q\"' ", "34 ENASCII 'x' CATENATE")

    def hyper(self):
        return self.pick("3i4", "-0.0i-0.0", "1i0", "0i-0.0", "1p2", "d1p90", "3i4 POLAR", "3i4 DEG",
                         "3i4 POLAR DEG", "r1i2", "3i4 LOGICAL", "0.5i0.25 LOGICAL", "1i0 BOOLEAN", "2i0 POW2",
                         "2i0 POWE", "2i0 POW10", "2 2i0 POWER", "-8 0.5 POWER", "0 0 DIVIDE 1 CATENATE ENCAPSULATE",
                         "1 0 0 DIVIDE CATENATE ENCAPSULATE NEGATIVE", "3i4 CONJUGATE", "3i4 BINARY",
                         "1i2j3k4", "1j2", "1i2j3k4 POLAR", "(1 2 3 4) ENCAPSULATE", "1i2j3k4 NEGATIVE",
                         "0 0 DIVIDE 1 2 3 CATENATE CATENATE CATENATE ENCAPSULATE", "1i1j1k1 BOOLEAN",
                         "1i2j3k4l5m6n7o8", "1l1", "1i2j3k4l5m6n7o8 POLAR", "(1 2 3 4 5 6 7 8) ENCAPSULATE",
                         "1i2j3k4l5m6n7o8 NEGATIVE CONJUGATE", "1i2j3k4l5m6n7o8 DEG",
                         "0 0 DIVIDE (1 2 3 4 5 6 7) CATENATE ENCAPSULATE", "d1p90q45", "1p0.5q0.25r0.125s1",
                         "#3i4", "#1i2j3k4 POLAR LOGICAL", "0.5i0.5j0.5k0.5l0.5 LOGICAL", "#2i0 BINARY")

    def empty(self):
        return self.pick("()", "''", "#NIL", "0 INTERVAL", "() (0 3) RESHAPE", "'' (2 0) RESHAPE",
                         "1 (0) RESHAPE", "'a' (0) RESHAPE", "() ENCLOSE", "(1 2) (0 1) COMPRESS")

    def function(self):
        return self.pick("MONADIC 1 ADD ;", "NILADIC 5 ;", "DYADIC ADD ; OPERATOR", "MONADIC 2.5 BINARY MULTIPLY ;",
                         "NILADIC @RESHAPE DISCARD 1 ;", "NILADIC MARK 1 2 COLLECT ;", "MONADIC 0 0 DIVIDE ;",
                         "NILADIC 'a''b' ;", "MONADIC (1 2) RESHAPE ;", "NILADIC @ka ;", "MONADIC POLAR ;")

    def address(self):
        return self.pick("@ka", "'ka' AT", "@$kb", "@_kc", "'kd' AT", "@MARK", "'COLLECT' AT", "@RESHAPE",
                         "'k' AT", "@x1", "'x y' AT", "5 AT", "3i4 AT", "(1 2) AT", "'a`b' AT")

    def refused(self):
        # What has no text: a time, a 16-bit character, a file.
        return self.pick("TIME", "1 (2) RESHAPE TIME CATENATE")

    def atom(self):
        k = self.r.random()
        if k < 0.14: return self.integer()
        if k < 0.30: return self.real()
        if k < 0.38: return self.char()
        if k < 0.48: return self.text()
        if k < 0.66: return self.hyper()
        if k < 0.71: return self.empty()
        if k < 0.78: return self.function()
        if k < 0.84: return self.address()
        if k < 0.845: return self.refused()
        return self.conditional()

    def conditional(self):
        guard = self.pick("1 CHECK", "0 CHECK")
        word = "?Y" if guard == "1 CHECK" else "?N"
        return f"{guard} {self.pick('5', '2.5', '3i4', chr(39) + 'ab' + chr(39), '(1 2)', 'T', '#PI', '()', '(1 (2 3))', '@ka', '@$kb')} {word}"

    # ---- Compositions.
    MONADIC_WORDS = ["RAVEL", "ENCLOSE", "FIRST", "REVERSE", "NEGATIVE", "CONJUGATE", "RECIPROCAL", "FLOOR",
                     "BINARY", "NUMBER", "LOGICAL", "POLAR", "CARTESIAN", "DEG", "RAD", "NOT", "DIRECTION",
                     "MAGNITUDE", "SIGNUM", "TRANSPOSE", "ENLIST", "DISCLOSE", "(2 2) RESHAPE", "3 REPLICATE",
                     "MONADIC ENCLOSE ; EACH", "MONADIC 1 ADD ; EACH", "SCALAR", "POW2", "EXPONENTIAL",
                     "1 ADD", "2.5 MULTIPLY", "'' CATENATE", "() CATENATE", "(0) RESHAPE", "DUPLICATE CATENATE",
                     "(1 1) RESHAPE", "(3 1 2) RESHAPE", "TRUNCATE", "NATURALLOG", "BOOLEAN"]
    DYADIC_WORDS = ["CATENATE", "ADD", "MULTIPLY", "MINIMUM", "MAXIMUM", "IDENTICAL", "AND", "OR", "POWER",
                    "SUBTRACT", "DIVIDE", "RESIDUE", "LESS", "EQUIVALENT"]

    def expr(self, depth=0):
        k = self.r.random()
        if depth > 3 or k < 0.35:
            return self.atom()
        if k < 0.65:
            return f"{self.expr(depth + 1)} {self.pick(*self.MONADIC_WORDS)}"
        if k < 0.8:
            return f"{self.expr(depth + 1)} {self.expr(depth + 1)} {self.pick(*self.DYADIC_WORDS)}"
        n = self.r.randint(0, 4)
        items = " ".join(self.expr(depth + 1) for _ in range(n))
        shape = self.pick("", "", f"({n}) RESHAPE", "(2 2) RESHAPE", "(1) RESHAPE")
        return f"MARK {items} COLLECT {shape}"

    def long_value(self):
        n = self.pick(1100, 2100, 5000, 17000, 40000)
        return self.pick(
            f"{n} INTERVAL MONADIC DISCARD 0 0 DIVIDE ; EACH",
            f"MARK 0 0 DIVIDE 'a' COLLECT ({n}) RESHAPE",
            f"MARK (1 2) ENCLOSE 3i4 POLAR COLLECT ({n}) RESHAPE",
            f"{n} INTERVAL 256 RESIDUE ENASCII",
            f"MARK MONADIC 1 ADD ; 5 COLLECT ({n}) RESHAPE",
            f"MARK 0 0 DIVIDE 1 COLLECT ({n // 2} 2) RESHAPE",
            f"MARK MARK 0 0 DIVIDE 2.5 BINARY COLLECT ({n // 10}) RESHAPE 7 COLLECT (10) RESHAPE",
            f"MARK 1 LOGICAL FLOOR #SIN RECIPROCAL COLLECT ({n}) RESHAPE",
            f"MARK 'a' BINARY 'b' COLLECT ({n}) RESHAPE",
            f"MARK {self.expr(2)} {self.expr(2)} COLLECT ({n}) RESHAPE",
        )

    def program(self):
        chunks = []
        names = []
        for k in range(self.r.randint(3, 12)):
            e = self.long_value() if self.chance(0.05) else self.expr()
            name = f"v{k}"
            if self.chance(0.15):
                chunks.append(f"{e} .")
            else:
                chunks.append(f"{e} @{name} SET .")
                names.append(name)
        for k in range(self.r.randint(0, 2)):
            chunks.append(self.pick(f"@u{k} DISCARD .", "@NEGATIVE DISCARD .", "@RESHAPE DISCARD .",
                                    f"'u{k}x' AT DISCARD ."))
        if self.chance(0.1):
            # The hidden selector a word leaves when its instruction fails.
            word = self.pick("ATAN", "SIN", "SQRT", "CBRT", "ACOSH")
            chunks.append(f"{word} .")
            chunks.append(self.pick("MARK SWAP 5 COLLECT @h SET .", "@h SET .", "SCALAR @h SET .", "BINARY ."))
        # The writer's words bound beside the values, last, through "::".
        for w in self.r.sample(WRITER_WORDS, self.r.randint(0, 4)):
            if w == "CONTEXT":
                continue
            chunks.append(self.pick(f"5 @{w} ::SET .", f"@{w} ::DISCARD .", f"{self.expr(2)} @{w} ::SET ."))
        if self.chance(0.3):
            chunks.append(f"{self.expr(1)} .")
        chunks.append("'ws' ::SAVE .")
        return "\n".join(chunks) + "\n"


def run(binary, program, folder, dump, extra_env=None):
    env = dict(ENV, **(extra_env or {}))
    p = subprocess.run([binary, dump], input=program.encode("latin-1"), cwd=folder, env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=LIMIT)
    return p.returncode, p.stdout.decode("latin-1")


def trip(binary, program, folder, extra_env=None):
    """Both sessions; (what failed or "", s1 output, s2 output, ws, left1, left2)."""
    ws = os.path.join(folder, "ws")
    if os.path.exists(ws):
        os.remove(ws)
    st1, out1 = run(binary, program, folder, os.path.join(folder, "left1"), extra_env)
    if st1 != 0 or BAD.search(out1):
        return f"first session: status {st1}", out1, "", "", "", ""
    if not os.path.exists(ws):
        return "refused", out1, "", "", "", ""
    with open(ws, encoding="latin-1") as f:
        text = f.read()
    st2, out2 = run(binary, "'ws' LOAD .\n", folder, os.path.join(folder, "left2"))
    with open(os.path.join(folder, "left1"), encoding="latin-1") as f:
        left1 = f.read()
    with open(os.path.join(folder, "left2"), encoding="latin-1") as f:
        left2 = f.read()
    if st2 != 0 or BAD.search(out2):
        return f"second session: status {st2}", out1, out2, text, left1, left2
    if ERROR_LINE.search(out2):
        return "LOAD reported an error", out1, out2, text, left1, left2
    if left1 != left2:
        return "values differ", out1, out2, text, left1, left2
    return "", out1, out2, text, left1, left2


def difference(left1, left2):
    a, b = left1.splitlines(), left2.splitlines()
    lines = []
    for x in a:
        if x not in b:
            lines.append("- " + x[:600])
    for y in b:
        if y not in a:
            lines.append("+ " + y[:600])
    return "\n".join(lines[:12])


def job(item):
    binary, seed = item
    program = Gen(seed).program()
    with tempfile.TemporaryDirectory() as folder:
        try:
            why, out1, out2, ws, left1, left2 = trip(binary, program, folder)
            if why == "refused":
                # The same session with the judgement off: what it writes
                # must not all come back.
                w2, _, o2, ws2, l1, l2 = trip(binary, program, folder, {"KALMET_SAVE_JUDGEMENT": "0"})
                if w2 == "":
                    return seed, "refused what comes back", program, out1, o2, ws2, difference(l1, l2), True
                return seed, "", program, "", "", "", "", True
        except subprocess.TimeoutExpired:
            return seed, "timeout", program, "", "", "", "", False
    if why:
        return seed, why, program, out1, out2, ws, difference(left1, left2), False
    return seed, "", program, "", "", "", "", False


def reduce(binary, seed):
    """The failing program of a seed cut down to the fewest chunks that still
    fail the same way (the SAVE chunk kept)."""
    chunks = Gen(seed).program().splitlines()
    with tempfile.TemporaryDirectory() as folder:
        def why(cs):
            program = "\n".join(cs) + "\n"
            w, *_ = trip(binary, program, folder)
            if w == "refused":
                w2, *_ = trip(binary, program, folder, {"KALMET_SAVE_JUDGEMENT": "0"})
                return "refused what comes back" if w2 == "" else ""
            return w
        goal = why(chunks)
        k = 0
        while k < len(chunks) - 1:
            trial = chunks[:k] + chunks[k + 1:]
            if goal and why(trial) == goal:
                chunks = trial
            else:
                k += 1
        program = "\n".join(chunks) + "\n"
        return goal, program, trip(binary, program, folder)


def clip(text, n=3000):
    return text if len(text) <= n else text[:n] + f"... ({len(text)} bytes)"


def main():
    binary = os.path.abspath(sys.argv[1])
    if len(sys.argv) > 3 and sys.argv[2] == "--show":
        print(Gen(int(sys.argv[3])).program(), end="")
        return
    if len(sys.argv) > 3 and sys.argv[2] == "--reduce":
        goal, program, (why, out1, out2, ws, left1, left2) = reduce(binary, int(sys.argv[3]))
        print(f"{goal or 'passes'}\n--- first session\n{program}--- its output\n{clip(out1)}\n--- file\n{clip(ws)}\n"
              f"--- second session's output\n{clip(out2)}\n--- what differs\n{difference(left1, left2)}")
        return
    n, items = runs(sys.argv, binary, 300, "20261220")
    with Pool(len(os.sched_getaffinity(0))) as pool:
        results = list(pool.imap_unordered(job, items))
    bad = [r for r in results if r[1]]
    refused = sum(1 for r in results if r[7])
    for s, why, program, out1, out2, ws, diff, _ in sorted(bad)[:5]:
        print(f"FAIL seed {s}: {why}\n--- first session\n{clip(program)}--- its output\n{clip(out1)}\n"
              f"--- file\n{clip(ws)}\n--- second session's output\n{clip(out2)}\n--- what differs\n{diff}\n")
    print(f"{n - len(bad)} passed, {len(bad)} failed ({refused} of {n} refused by SAVE)")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
