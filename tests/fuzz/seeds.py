#!/usr/bin/env python3
"""Seeds for the whole-program fuzz target.

usage: seeds.py ROOT CORPUS_DIR DICT_FILE

Writes the program text of every case in ROOT/tests/cases into CORPUS_DIR
(one file per case, named after its file and number), with a few shapes
that meet the scanner's limits and the lifetimes of scope levels, executed
texts and function values, and a libFuzzer dictionary of every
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

# Lifetimes of scope levels, call and chunk levels, executed texts and
# function values: contexts pushed around executed texts that bind names,
# FUNCTION and ATOM values through ENCAPSULATE and DECAPSULATE, JUMP and
# BREAK out of a chunk, labels and dot, dollar and underscore names in
# bodies and at top level, higher-order runs of functions that bind names,
# functions that hold themselves. SAVE and LOAD are NOOPs in the harness
# (its roundtrip writes and reloads the bindings itself).
SHAPES += [
    # contexts
    "NEWCONTEXT '5 @.y SET' EXECUTE .",
    "NEWLARGECONTEXT '5 @.y SET .y' EXECUTE .",
    "NEWCONTEXT '5 @.y SET' EXECUTE 1 'a' ADD .",
    "NEWCONTEXT 5 @.y SET PREVIOUSCONTEXT .y .\n.y .",
    "NEWCONTEXT NEWCONTEXT PREVIOUSCONTEXT PREVIOUSCONTEXT PREVIOUSCONTEXT 1 .",
    "BASICCONTEXT '1 @$s SET $s' EXECUTE . BASICCONTEXT BASICCONTEXT 2 @x SET x .",
    "NEWCONTEXT '%l1 1' EXECUTE . NEWCONTEXT '@%l1 JUMP %l1 2' EXECUTE .",
    "NEWCONTEXT NILADIC 1 @.y SET .y ; EXECUTE .",
    "NILADIC NEWCONTEXT 5 @.y SET .y ; @fc SET fc EXECUTE fc EXECUTE .",
    "NILADIC NEWCONTEXT '5 @.y SET' EXECUTE ; EXECUTE .",
    "NEWCONTEXT 1 @.y SET 'NEWCONTEXT 2 @.y SET PREVIOUSCONTEXT' EXECUTE .y .",
    "NEWCONTEXT 3 @_z SET _z GLOBALCONTEXT _z .",
    # executed texts that bind names
    "'5 @.y SET .y' EXECUTE '.y' EXECUTE .",
    "NILADIC '1 @.y SET .y' EXECUTE ; EXECUTE .",
    "5 MONADIC '@.y SET' EXECUTE .y ; EXECUTE .",
    "'NILADIC @.q ; @fc SET' EXECUTE @fc GET EXECUTE .",
    "'%l1 NILADIC %l2 ; @fc SET 1 @%l1 JUMP' EXECUTE fc EXECUTE .",
    "MONADIC @.y SET ; VERB @hh SET 'a' 'hh' EXECUTE\n40 INTERVAL 'hh' EXECUTE '1 3' .\n0 @hh GET DIP",
    # FUNCTION and ATOM values
    "FUNCTION ; ATOM ENCAPSULATE .\nFUNCTION ; ATOM DECAPSULATE .",
    "NILADIC @.q ; ATOM ENCAPSULATE . MONADIC %l1 ; ENCLOSE DECAPSULATE .",
    ": 1 ; : 2 ; CATENATE ENCAPSULATE . : ; 'a' CATENATE DECAPSULATE .",
    "FUNCTION ; ATOM @fa SET fa ENCAPSULATE fa DECAPSULATE fa .",
    # JUMP and BREAK out of chunks and bodies
    "7 1 JUMP .\nDISCARD DISCARD DISCARD (1) (0) MONADIC ; MASK .",
    "1 2 3 100 JUMP 4 . 0 JUMP . -5 JUMP . 'a' JUMP .",
    "%l1 1 @%l1 JUMP .",
    "NILADIC @%l1 JUMP 1 %l1 2 ; EXECUTE . NILADIC 50 JUMP ; EXECUTE .",
    "(1 2) MONADIC @.y SET 100 JUMP ; EACH .",
    "1 2 BREAK 3 . 4 . %l1 .q BREAK . NILADIC @.y BREAK ; .",
    "NEWCONTEXT 1 @.y SET BREAK . 'NEWCONTEXT 1 @.y SET BREAK' EXECUTE .",
    # labels and prefixed names in bodies and at top level
    "%l1 NILADIC ; @fc SET .\n@fc GET EXECUTE .",
    "@.q NILADIC 5 ; .\nEXECUTE .",
    "NILADIC %l1 .q ; DUP EXECUTE SWAP EXECUTE .",
    ": @.q ; DUP EXECUTE SWAP .\nEXECUTE SET 1 .",
    "NILADIC 1 @$s SET $s _z ; EXECUTE . 2 @_z SET NILADIC _z @_z GET ; EXECUTE .",
    "3 MONADIC @.x SET %l1 .x 1 SUBTRACT DUP @.x SET 0 GREATER CHECK @%l1 JUMP ?Y .x ; EXECUTE .",
    "NILADIC 1 'a' ADD @.q ; EXECUTE . NILADIC %l1 1 'a' ADD ; EXECUTE .",
    # higher-order runs of functions that bind names
    "MONADIC MONADIC @.q ; 1 SWAP DIP ; OPERATOR @fc SET 1 fc .",
    "MONADIC MONADIC MARK @fa GET COLLECT EXECUTE @.z SET ; '.f' AT SET '.f' GET EXECUTE ; OPERATOR @fa SET 4 fa .",
    "NILADIC 'x' ; VERB @gq SET .\nARGS 1 FUNCTION gq @.q ADD ; @fa SET .\n(1 4) (1 1 1) @fa GET MASK .",
    "(1 2 3) MONADIC @.x SET .x .x ADD ; EACH . (1 2 3) MONADIC @$s SET $s ; EACH .",
    "(1 2 3 4)[2 2] (1 1) MONADIC %l1 @.y SET .y ; MASK .",
    "3 NILADIC 1 @_z SET ; LOOP _z . 3 NILADIC 1 @.z SET ; REPEAT .",
    "1 MONADIC @.y SET .y ; REEVALUATE . 1 MONADIC @.y SET .y ; DUP @fr SET REEVALUATE 1 @fr GET REEVALUATE .",
    "1 2 MONADIC @$s SET ; DIP . 1 2 NILADIC NEWCONTEXT ; DIP .",
    "(1 2) NILADIC NILADIC @$s SET ; DUP EXECUTE ; EACH .",
    # functions that hold themselves
    "NILADIC MONADIC @$s SET ; DUP EXECUTE ; DUP EXECUTE .",
    "MONADIC @.q SET .q ; DUP DUP EXECUTE .",
    "NILADIC @fs GET ; @fs SET fs EXECUTE . NILADIC @.s ; DUP @.s SET .",
    ": @.q DUP EXECUTE ; DUP EXECUTE .",
    # texts that make a local table, run at another level than their chunk's
    ": '.q' EXECUTE .y ; EXECUTE . %l2 : ; EXECUTE '.q' EXECUTE .",
    "NEWCONTEXT '.q' EXECUTE PREVIOUSCONTEXT .",
    "(1 2) MONADIC '.q' EXECUTE .y ; EACH . (1 4) (1 1 1) MONADIC '%l1' EXECUTE %l1 ; MASK .",
    # a chunk level with a label, and a text executed in that chunk
    "%l1 'NOOP' EXECUTE : ; EXECUTE .",
    "1 %l2 MONADIC ; OPERATOR @fc SET 'fc' EXECUTE",
    # inner definitions that take addresses, run by their outer one
    "NILADIC NILADIC @$s ; EXECUTE ; EXECUTE . NILADIC NILADIC @_s ; DUP EXECUTE ; EXECUTE .",
    "MONADIC NILADIC @$t ; REEVALUATE ; DUP EXECUTE .",
    "MONADIC MONADIC @.z SET ; DUP EXECUTE ; DUP EXECUTE DUP EXECUTE '1' EXECUTE .",
    ": ; ENCLOSE DECAPSULATE\n'OPERATOR",
    # SAVE and LOAD around functions (NOOPs here)
    "MONADIC acc ; @hh SET\n'w1.ws' SAVE\nFUNCTION 'w1.ws' LOAD MONADIC ; .q ; EXECUTE .\n'hh EXECUTE' EXECUTE",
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
    # Function headers (the scanner's own rules, not in the table), the
    # context spellings without their blanks, prefixed names, labels and the
    # fragments of the lifetime shapes above.
    words.update(["FUNCTION", "NEADIC", "NILADIC", "MONADIC", "DYADIC", "TRIADIC", "FUNCTIONEND",
                  "END", "ARGS 1 FUNCTION", "VARS 1 MONADIC", "ARGS 2 VARS 1 FUNCTION", "OPERATOR",
                  "NEWCONTEXT", "NEWLARGECONTEXT", "PREVIOUSCONTEXT", "BASICCONTEXT",
                  "GLOBALCONTEXT", "%l1", "%l2", "@%l1", "@%l2", ".q", ".y", ".z", "$s", "_z",
                  "@.q", "@.y", "@.z", "@$s", "@_z", "&1", "@&1", "fc", "@fc", "@fa", "@hh",
                  " @.y SET", " @$s SET", " @.q SET", " @_z SET", " @fc SET", " @fa GET",
                  "DUP EXECUTE", "OPERATOR @fc SET", "ATOM ENCAPSULATE", "ATOM DECAPSULATE",
                  ": ;", "NILADIC ;", "MONADIC ;", "NILADIC @.q ;", "MONADIC @.y SET ;",
                  "NILADIC MONADIC @$s SET ; DUP EXECUTE ;", "'5 @.y SET' EXECUTE",
                  "' EXECUTE", "'.f' AT SET", "MARK", "COLLECT", "1 JUMP", "@%l1 JUMP",
                  "'w1.ws'", "'w1.ws' SAVE", "'w1.ws' LOAD"])
    with open(out, "w", encoding="latin-1") as f:
        for w in sorted(words):
            escaped = "".join(c if 32 <= ord(c) < 127 and c not in '"\\' else
                              "\\x%02X" % ord(c) for c in w.encode("latin-1").decode("unicode_escape"))
            f.write(f'"{escaped} "\n')


if __name__ == "__main__":
    corpus(sys.argv[1], sys.argv[2])
    dictionary(sys.argv[1], sys.argv[3])
