#!/usr/bin/env python3
"""The instructions that answer "993 - instruction ignored -- not implemented
yet.", found by running each instruction of the table through the
interpreter, and the README's list of them.

    list_993.py --kalmet build/kalmet                 prints the list
    list_993.py --kalmet build/kalmet --check README.md
                                  fails when the README's list differs
    list_993.py --kalmet build/kalmet --write README.md
                                  writes the list into the README

Each instruction of core/instructions.def that a program can name (it has a
plain word among its spellings in front/keywords.tab) runs once, on a stack
of three integers, in an empty folder; the operator symbols (REDUCE, SCAN,
OUTERPRODUCT ...) run after ADD, the function they apply. The README holds the list between the
two marker lines below.
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import textwrap

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from timescale import scaled  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.dirname(HERE)
BEGIN = "<!-- 993 list: made by tools/list_993.py, do not edit by hand -->"
END = "<!-- end of the 993 list -->"
REPORT = "993 - instruction ignored -- not implemented yet."
WORD = re.compile(r"[A-Z][A-Z0-9_]*$")


def rows():
    """(name, category) of every named instruction, in opcode order."""
    out = []
    with open(os.path.join(SRC, "core/instructions.def"), encoding="latin-1") as f:
        for line in f:
            m = re.match(r'INSTR\(\s*\w+,\s*"([^"]*)",\s*(\d+)', line)
            if m and m.group(1):
                out.append((m.group(1), int(m.group(2))))
    return out


def table():
    """The instruction names, in opcode order."""
    return [name for name, _ in rows()]


def spellings():
    """A plain word that compiles to each instruction, by instruction name."""
    words = {}
    with open(os.path.join(SRC, "front/keywords.tab"), encoding="latin-1") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            name = line.split()[0]
            rest = line[len(name):]
            # The operator symbols rewrite the function written before them.
            before = "ADD " if "action=kw_rewrite" in rest else ""
            # Spellings that compile more than the instruction itself.
            if not before and re.search(r"\b(then|int|real|action)=", rest):
                continue
            for word in re.findall(r'"([^"]*)"', rest):
                if WORD.match(word) and name not in words:
                    words[name] = before + word
    return words


def answers_993(kalmet, word):
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, EDITOR="true", VISUAL="true")
        try:
            run = subprocess.run([kalmet, "-q"], input=f"1 1 1 {word} .\n".encode(),
                                 capture_output=True, cwd=folder, env=env, timeout=scaled(30))
        except subprocess.TimeoutExpired:
            return False
    return REPORT in run.stderr.decode("latin-1")


def found(kalmet):
    words = spellings()
    names = [n for n in table() if n in words]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        flags = list(pool.map(lambda n: answers_993(kalmet, words[n]), names))
    return [n for n, f in zip(names, flags) if f]


def block(names):
    text = ", ".join(names) + "."
    return "\n".join([BEGIN] + textwrap.wrap(text, 76) + [END])


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--kalmet", required=True)
    g = p.add_mutually_exclusive_group()
    g.add_argument("--check", metavar="README")
    g.add_argument("--write", metavar="README")
    a = p.parse_args()
    kalmet = os.path.abspath(a.kalmet)
    listed = block(found(kalmet))
    if not (a.check or a.write):
        print(listed)
        return 0
    path = a.check or a.write
    with open(path, encoding="utf-8") as f:
        readme = f.read()
    m = re.search(re.escape(BEGIN) + r".*?" + re.escape(END), readme, flags=re.S)
    if not m:
        print(f"{path}: no list between the marker lines", file=sys.stderr)
        return 1
    if a.write:
        with open(path, "w", encoding="utf-8") as f:
            f.write(readme[:m.start()] + listed + readme[m.end():])
        return 0
    if m.group(0) == listed:
        print("the README's list of instructions that answer 993 is the table's")
        return 0
    print(f"{path}: the list of instructions that answer 993 differs; what the interpreter "
          f"answers:\n{listed}\nRegenerate it: python3 tools/list_993.py --kalmet "
          f"build/kalmet --write README.md", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
