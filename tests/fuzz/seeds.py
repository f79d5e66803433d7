#!/usr/bin/env python3
"""Seeds for the whole-program fuzz target.

usage: seeds.py ROOT CORPUS_DIR DICT_FILE

Writes the program text of every case in ROOT/tests/cases into CORPUS_DIR
(one file per case, named after its file and number), with a few shapes
that meet the scanner's limits, and a libFuzzer dictionary of every
keyword spelling of ROOT/front/keywords.tab into DICT_FILE.
"""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import run_cases  # noqa: E402


# Constants nested to and past the deepest the scanner takes, and labels
# compiled from a text as the very end of the input, with no chunk end.
SHAPES = [
    "(" * 300 + "1" + ")" * 300 + " DEPTH .",
    "(" * 4097 + "1" + ")" * 4097 + " DEPTH . 1 2 ADD .",
    "'(' 4097 RESHAPE '1' CATENATE ')' 4097 RESHAPE CATENATE EXECUTE 1 .",
    "(1 2) 300 : ENCLOSE ; REPEAT DEPTH .",
    "'%q' ASSEMBLE",
    "'%q' EXECUTE",
    "'%q' !",
    "'@%q GOTO' EXECUTE",
    "'%q' EXECUTE 1 'a' ADD . 5 .",
    "(1 2)[20000 20000] . 'ab'[20000 20000] .",
]


def corpus(root, out):
    os.makedirs(out, exist_ok=True)
    for k, text in enumerate(SHAPES):
        with open(os.path.join(out, f"shape_{k:03d}.txt"), "wb") as f:
            f.write(text.encode(run_cases.ENC))
    cases_dir = os.path.join(root, "tests", "cases")
    for name in sorted(os.listdir(cases_dir)):
        if not name.endswith(".case"):
            continue
        for k, case in enumerate(run_cases.parse(os.path.join(cases_dir, name))):
            text = run_cases.decode_escapes(case["sections"].get("stdin", ""))
            if not text.strip():
                continue
            path = os.path.join(out, f"{name[:-5]}_{k:03d}.txt")
            with open(path, "wb") as f:
                f.write(text.encode(run_cases.ENC))


def dictionary(root, out):
    words = set()
    with open(os.path.join(root, "front", "keywords.tab"), encoding="latin-1") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            for spelling in re.findall(r'"((?:[^"\\]|\\.)*)"', line):
                spelling = spelling.replace("{RUN}", " ").replace("{RUNQ}", " ")
                words.add(spelling)
    # A few shapes of literals and constructs that mutation rarely builds.
    words.update(["(", ")", "[", "]", "'", ".", ":", ";", "::", "@", "&", "#IO", "#CT",
                  "0#101", "1i2", "1p0.5", "Inf", "-Inf", "NaN", "1.5e300", "2147483647",
                  "-2147483648", "0.0", "''", "()", "((1 2) 3)",
                  "((((((((", "))))))))", "`(", "%q", "@%q", "'%q'", "'@%q GOTO'"])
    with open(out, "w", encoding="latin-1") as f:
        for w in sorted(words):
            escaped = "".join(c if 32 <= ord(c) < 127 and c not in '"\\' else
                              "\\x%02X" % ord(c) for c in w.encode("latin-1").decode("unicode_escape"))
            f.write(f'"{escaped} "\n')


if __name__ == "__main__":
    corpus(sys.argv[1], sys.argv[2])
    dictionary(sys.argv[1], sys.argv[3])
