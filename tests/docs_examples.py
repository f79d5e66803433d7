#!/usr/bin/env python3
"""Runs the examples of the README and of docs/instructions.md and compares
what each shows with what the text says it shows.

    docs_examples.py --kalmet build/kalmet README.md docs/instructions.md

Three kinds of example are checked; the convention is the one the README
states for its examples:

- A code block whose every line ends in a period (after an optional comment
  in double quotes) is a program. Its lines run in order in one session
  (`kalmet -q`, standard error merged into standard output, in a fresh
  empty folder per block). A line with a comment is checked: the comment
  begins with what the line prints, up to its first ": " (the rest is the
  explanation). What it prints is read as lines: blanks are closed up,
  empty lines and the "Instruction:" line of an error report with the
  record after it are left out. The stated lines are separated by " / ",
  and "..." stands for any text within a line.
- A code block that begins with the prompt `Kalmet [` is a session at the
  terminal: the words typed after each prompt are fed to the interactive
  interpreter, and what it writes from its first prompt on must be the
  block with those words taken out. A first line `$ build/kalmet ARGS`
  before the prompt gives the interpreter those arguments. A line `^C`
  there is the terminal's echo of Ctrl-C typed while the chunk before it
  runs: once the interpreter blocks in that chunk (it waits, in SLEEP),
  it gets SIGINT, and what it writes then follows the line.
- In the running text, "`PROGRAM` gives `SHOWN`" is checked as a line
  "PROGRAM" with the comment "SHOWN" (a period is added when the program
  has none). "`PROGRAM` as the whole input gives `SHOWN`" runs PROGRAM as
  it stands, so that its last chunk may end without a period.

A stated line that ends in " (N times)" stands for N such lines.

Every example of a file fails or passes on its own; a file with no example
at all fails, so that a change of layout cannot silently check nothing.
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

from timescale import scaled

ENC = "latin-1"
SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SPENT = re.compile(r"\n?--- Spent: [0-9:.]+ ---\n*\Z")
# The line the count audit (KALMET_AUDIT=1) writes at the session's end,
# with the newline that starts it; a mismatch it reports stays in the
# output and fails the example.
AUDIT_END = re.compile(r"\ncount audit: \d+ chunks, \d+ blocks, \d+ mismatches\n")
COMMENT = re.compile(r'^(.*?)\s*"([^"]*)"\s*$')
# A code span: `text`, or `` text `` when the text holds a grave accent.
SPAN = r"(?:``\s(.+?)\s``|`([^`]+)`)"
GIVES = re.compile(SPAN + " gives " + SPAN)
WHOLE = re.compile(SPAN + " as the whole input gives " + SPAN)
TIMES = re.compile(r"^(.*) \((\d+) times\)$")
PROMPT = re.compile(r"^Kalmet \[\d+\]> ?")
COMMAND = re.compile(r"^\$ build/kalmet((?: \S+)*)\s*$")


def code_blocks(text):
    """(first line number, lines) of every indented or fenced code block."""
    lines = text.split("\n")
    blocks = []
    i = 0
    previous_blank = True
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            j = i + 1
            while j < len(lines) and not lines[j].startswith("```"):
                j += 1
            blocks.append((i + 2, lines[i + 1:j]))
            i = j + 1
            previous_blank = False
            continue
        indent = len(line) - len(line.lstrip(" "))
        if previous_blank and line.strip() and indent >= 4:
            j = i
            while j < len(lines) and (not lines[j].strip()
                                      or len(lines[j]) - len(lines[j].lstrip(" ")) >= indent):
                j += 1
            while j > i and not lines[j - 1].strip():
                j -= 1
            blocks.append((i + 1, [l[indent:] for l in lines[i:j]]))
            i = j
            previous_blank = False
            continue
        previous_blank = not line.strip()
        i += 1
    return blocks


def run(kalmet, program, args=("-q",), merge=True):
    with tempfile.TemporaryDirectory() as d:
        p = subprocess.run([kalmet] + list(args), input=program.encode(ENC), cwd=d,
                           stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT if merge else subprocess.DEVNULL,
                           timeout=scaled(60))
    return SPENT.sub("", AUDIT_END.sub("", p.stdout.decode(ENC)))


def blocked(pid):
    """Whether every thread of the process waits in the kernel (state S).
    The session runs on a thread of its own, which waits only in SLEEP
    when its input is all there and its output read; the first thread
    waits for it to end, and workers for work."""
    try:
        states = []
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/stat" % (pid, task)) as f:
                states.append(f.read().rsplit(")", 1)[1].split()[0])
    except OSError:
        return False
    return bool(states) and all(state == "S" for state in states)


def run_interrupted(kalmet, program, args, interrupts):
    """Runs the program as run() does, with SIGINT once the output shows
    each of the texts `interrupts` and the interpreter blocks after it."""
    with tempfile.TemporaryDirectory() as d:
        p = subprocess.Popen([kalmet] + list(args), stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=d)
        p.stdin.write(program.encode(ENC))
        p.stdin.close()
        out = bytearray()
        reader = threading.Thread(target=lambda: [out.extend(b) for b in iter(
            lambda: p.stdout.read1(4096), b"")])
        reader.start()
        limit = time.monotonic() + scaled(60)
        for seen in interrupts:
            while (not terminal_view(out.decode(ENC)).startswith(seen)
                   or not blocked(p.pid)) and time.monotonic() < limit:
                time.sleep(0.01)
            p.send_signal(signal.SIGINT)
        try:
            p.wait(timeout=max(1, limit - time.monotonic()))
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
        reader.join()
    return SPENT.sub("", AUDIT_END.sub("", out.decode(ENC)))


def terminal_view(out):
    """The output from its first prompt on, every line's trailing blanks
    left out."""
    start = out.find("Kalmet [")
    return "\n".join(l.rstrip() for l in out[start:].split("\n")) if start >= 0 else ""


def shown_lines(output, records=False):
    """The lines of the output, blanks closed up and empty lines left out;
    without `records`, an error report's "Instruction:" line and the record
    after it too."""
    lines = [" ".join(l.split()) for l in output.split("\n")]
    lines = [l for l in lines if l]
    if records:
        return lines
    out = []
    skip = False
    for l in lines:
        if skip:
            skip = False
            continue
        if l == "Instruction:":
            skip = True
            continue
        out.append(l)
    return out


def stated(comment):
    said = comment.split(": ", 1)[0]
    return [" ".join(part.split()) for part in said.split(" / ")]


def repeated(parts):
    out = []
    for part in parts:
        m = TIMES.match(part)
        out += [m.group(1)] * int(m.group(2)) if m else [part]
    return out


def matches(parts, lines):
    parts = repeated(parts)
    if len(parts) != len(lines):
        return False
    for part, line in zip(parts, lines):
        pattern = ".*".join(re.escape(piece) for piece in part.split("..."))
        if not re.fullmatch(pattern, line):
            return False
    return True


def span_text(m, group):
    """The text of the code span whose groups start at `group`, a table's
    escaped bar unescaped."""
    return (m.group(group) or m.group(group + 1)).replace("\\|", "|")


def stated_lines(shown):
    return [" ".join(part.split()) for part in shown.split(" / ")]


class Checker:
    def __init__(self, kalmet):
        self.kalmet = kalmet
        self.failures = []
        self.checked = 0

    def fail(self, where, program, parts, lines):
        self.failures.append("%s: %s\n    stated: %s\n    shown:  %s" % (
            where, program, " / ".join(parts), " / ".join(lines) or "(nothing)"))

    def program_block(self, name, numbered, expected=None):
        """Runs the block line by line: what line k adds to the output of
        lines 1 .. k-1 is what line k prints. The expected lines are read
        from the comments unless they are given."""
        programs = [line for _, line in numbered]
        if expected is None:
            expected = []
            for line in programs:
                m = COMMENT.match(line)
                expected.append(stated(m.group(2)) if m else None)
        outputs = {0: ""}  # by the number of lines run

        def output(n):
            if n not in outputs:
                outputs[n] = run(self.kalmet, "".join(l + "\n" for l in programs[:n]))
            return outputs[n]

        for k, parts in enumerate(expected):
            if parts is None:
                continue
            self.checked += 1
            before, after = output(k), output(k + 1)
            if not after.startswith(before):
                self.failures.append("%s:%d: %s\n    the lines before it print otherwise when it "
                                     "follows them" % (name, numbered[k][0], programs[k]))
                continue
            shown = shown_lines(after[len(before):], records="Instruction:" in parts)
            if not matches(parts, shown):
                self.fail("%s:%d" % (name, numbered[k][0]), programs[k].strip(), parts, shown)

    def session_block(self, name, numbered, args=()):
        self.checked += 1
        typed, expected, interrupts = [], [], []
        for _, line in numbered:
            m = PROMPT.match(line)
            if m and line[m.end():].strip():
                typed.append(line[m.end():])
                expected.append(line[:m.end()].rstrip() + "\0")
            elif line.rstrip() == "^C":
                # The interpreter's output goes on after the echo.
                interrupts.append("".join(expected).replace("\0", "").rstrip())
                expected.append("\n")
            else:
                expected.append(line.rstrip() + "\n")
        want = "".join(expected).replace("\0", "").rstrip()
        program = "".join(t + "\n" for t in typed)
        if interrupts:
            out = run_interrupted(self.kalmet, program, args, interrupts)
        else:
            out = run(self.kalmet, program, args=args, merge=False)
        got = terminal_view(out)
        if not got or not got.startswith(want):
            self.failures.append("%s:%d: the session\n%s\n    shows\n%s" % (
                name, numbered[0][0], want, got[:len(want) + 40]))

    def text_examples(self, name, text):
        for number, line in enumerate(text.split("\n"), 1):
            for m in WHOLE.finditer(line):
                self.program_block(name, [(number, span_text(m, 1))],
                                   [stated_lines(span_text(m, 3))])
            for m in GIVES.finditer(WHOLE.sub(lambda m: " " * len(m.group(0)), line)):
                program = span_text(m, 1)
                if not program.rstrip().endswith("."):
                    program += " ."
                self.program_block(name, [(number, program)], [stated_lines(span_text(m, 3))])

    def check(self, path):
        name = os.path.relpath(os.path.abspath(path), SRC)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        before = self.checked
        for first, lines in code_blocks(text):
            numbered = [(first + i, l) for i, l in enumerate(lines)]
            body = [(n, l) for n, l in numbered if l.strip()]
            command = COMMAND.match(body[0][1]) if body else None
            if command and len(body) > 1 and PROMPT.match(body[1][1]):
                start = numbered.index(body[1])
                self.session_block(name, numbered[start:], tuple(command.group(1).split()))
            elif body and PROMPT.match(body[0][1]):
                self.session_block(name, numbered)
            elif body and all((COMMENT.match(l).group(1) if COMMENT.match(l) else l)
                              .rstrip().endswith(".") for _, l in body):
                self.program_block(name, body)
        self.text_examples(name, text)
        count = self.checked - before
        print("%s: %d examples" % (name, count))
        if count == 0:
            self.failures.append("%s: no example found" % name)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--kalmet", required=True)
    p.add_argument("files", nargs="+")
    a = p.parse_args()
    checker = Checker(os.path.abspath(a.kalmet))
    for path in a.files:
        checker.check(path)
    sys.stdout.flush()
    if checker.failures:
        print("\n".join(checker.failures), file=sys.stderr)
        print("%d of %d examples differ" % (len(checker.failures), checker.checked),
              file=sys.stderr)
        return 1
    print("all %d examples show what the text says" % checker.checked)
    return 0


if __name__ == "__main__":
    sys.exit(main())
