#!/usr/bin/env python3
"""Runs end-to-end case files against the kalmet binary.

A case file holds one or more cases:

    === name of the case
    args: -q -u                 (optional, default: -q)
    split: no                   (optional: leave the case out of split runs)
    env: NAME=value             (optional, repeatable)
    fsize: 1024                 (optional: the largest file the run may write,
                                 in bytes; SIGXFSZ keeps its default action,
                                 which ends a process that does not ignore it)
    setup: mkfifo ff            (optional: a /bin/sh command run in the working
                                 folder after the files are made and before
                                 the program; it must exit with 0. $KALMET is
                                 the binary and $KALMET_TESTS this folder, so
                                 "sh $KALMET_TESTS/first_session.sh one.kal
                                 one.out" runs an earlier session there)
    beside: printf 1 > ff       (optional: a /bin/sh command started in the
                                 working folder just before the program and
                                 run beside it, such as a writer into a FIFO;
                                 once the program ends it must exit with 0
                                 within 10 seconds (times the build's time
                                 scale), so a writer that dies of
                                 SIGPIPE or is left waiting fails the case)
    dir: a b                    (optional: the names in the working folder
                                 after the run, hidden ones too, sorted)
    --- file name               (optional, repeatable: a fixture made in the
    text                         working folder before the run; a name with
                                 a "/" makes its folders)
    --- stdin
    program text
    --- stdout
    expected standard output
    --- stderr
    expected standard error
    --- status
    0

The text of a section is every line up to the next header ("=== ", or one of
the "--- " lines above: other lines that start with "--- " are text), without the newline that ends the last of them; an empty
line before the next header stands for a final newline. A missing stdout or
stderr section expects nothing on that stream; a missing status expects 0.

Under the count audit (KALMET_AUDIT=1 on a build with the audit), a
"count audit mismatch" line anywhere in stderr fails the case, and the
line the audit writes at the session's end (with the newline that starts
it) is left out of the stderr that is compared.

In stdout and stderr, {{...}} is a regular expression (so {{\\xAF}} is that
byte and {{\\d+}} any number); everything else must match byte for byte. In
stdin, args and fixture files, {{...}} holds escapes (\\xHH, \\n, \\t, \\\\).

Each case runs in an empty temporary folder. With --split ARGS every case
not marked "split: no" runs a second time with ARGS added to its arguments
and must give the same result. --split-stdin TEXT (escapes as in stdin) is
read before the case's own program in that run, and --split-stdout TEXT is
what it prints first; so a first chunk can set the split threshold without
changing what the case expects. --only-split leaves the plain run out.

The split run is made only for cases in quiet mode (-q) without options whose
output depends on the number of units or on instruction counts (-c, -th, -p,
-pp, -i, -if, -it, -is, -t, -v, -vv, -h). Mark "split: no" on cases that draw
random numbers (ROLL, RANDOM, BOOLEAN, PROBABLY, DEAL, probable CHECK): each
unit draws from its own stream.
"""

import argparse
import os
import re
import resource
import shlex
import signal
import subprocess
import sys
import tempfile

from timescale import scaled

ENC = "latin-1"
HERE = os.path.dirname(os.path.abspath(__file__))
# Only these open a section, so output lines such as "--- Spent: ..." can
# stand in a section as they are.
SECTION = re.compile(r"--- (stdin|stdout|stderr|status|file \S.*)$")


def decode_escapes(text):
    def rep(m):
        return m.group(1).encode(ENC).decode("unicode_escape")
    return re.sub(r"\{\{(.*?)\}\}", rep, text, flags=re.S)


def expectation(text):
    parts = []
    pos = 0
    for m in re.finditer(r"\{\{(.*?)\}\}", text, flags=re.S):
        parts.append(re.escape(text[pos:m.start()]))
        parts.append("(?:" + m.group(1) + ")")
        pos = m.end()
    parts.append(re.escape(text[pos:]))
    return re.compile("".join(parts), flags=re.S)


def parse(path):
    with open(path, encoding=ENC, newline="") as f:
        lines = f.read().split("\n")
    cases = []
    case = None
    section = None
    buf = []

    def flush():
        nonlocal buf
        if case is not None and section is not None:
            case["sections"][section] = "\n".join(buf)
        buf = []

    for line in lines:
        if line.startswith("=== "):
            flush()
            section = None
            case = {"name": line[4:].strip(), "args": "-q", "split": True,
                    "env": {}, "sections": {}, "files": {}, "fsize": None, "dir": None,
                    "setup": None, "beside": None}
            cases.append(case)
        elif case is not None and SECTION.match(line):
            flush()
            section = line[4:].strip()
        elif section is None:
            if case is None or not line.strip() or line.startswith("#"):
                continue
            key, _, value = line.partition(":")
            key = key.strip()
            value = value.strip()
            if key == "args":
                case["args"] = value
            elif key == "split":
                case["split"] = value not in ("no", "0", "false")
            elif key == "env":
                k, _, v = value.partition("=")
                case["env"][k] = decode_escapes(v)
            elif key == "fsize":
                case["fsize"] = int(value)
            elif key == "dir":
                case["dir"] = sorted(value.split())
            elif key in ("setup", "beside"):
                case[key] = value
            else:
                raise SystemExit(f"{path}: unknown case line: {line!r}")
        else:
            buf.append(line)
    flush()
    for c in cases:
        for k, v in c["sections"].items():
            if k.startswith("file "):
                c["files"][k[5:].strip()] = decode_escapes(v)
    return cases


AUDIT_END = re.compile(r"\ncount audit: \d+ chunks, \d+ blocks, \d+ mismatches\n\Z")
AUDIT_MISMATCH = "count audit mismatch"


UNIT_DEPENDENT = re.compile(r"^-(c\d*|th\d*|p|pp\d*|i|if|it|is|t|v|vv|h)$")


def splittable(case):
    args = shlex.split(decode_escapes(case["args"]))
    return case["split"] and "-q" in args and not any(UNIT_DEPENDENT.match(a) for a in args)


def limiter(fsize):
    if fsize is None:
        return None

    def limit():
        # The interpreter must ignore the signal itself; this runner's own
        # disposition (Python ignores it) is not passed on.
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_FSIZE, (fsize, fsize))
    return limit


# How long a command run beside the program may go on after it, and how
# long a case may run (limits against a hang, longer on a slower build).
BESIDE_LIMIT = scaled(10)
CASE_LIMIT = scaled(60)


def finish_beside(p):
    """The problem with the command run beside the program, or None."""
    try:
        status = p.wait(timeout=BESIDE_LIMIT)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()
        return "the command run beside the program did not end"
    if status != 0:
        return f"the command run beside the program ended with status {status}"
    return None


def run(kalmet, case, extra, prefix=""):
    args = shlex.split(decode_escapes(case["args"])) + extra
    stdin = (prefix + decode_escapes(case["sections"].get("stdin", ""))).encode(ENC)
    env = dict(os.environ)
    env.update(case["env"])
    with tempfile.TemporaryDirectory() as d:
        for name, text in case["files"].items():
            path = os.path.join(d, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(text.encode(ENC))
        if case["setup"]:
            done = subprocess.run(["/bin/sh", "-c", case["setup"]], cwd=d, capture_output=True,
                                  env=dict(env, KALMET=os.path.abspath(kalmet), KALMET_TESTS=HERE))
            if done.returncode != 0:
                return None, f"setup ended with status {done.returncode}: {done.stderr!r}"
        beside = None
        if case["beside"]:
            beside = subprocess.Popen(["/bin/sh", "-c", case["beside"]], cwd=d,
                                      stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            p = subprocess.run([kalmet] + args, input=stdin, capture_output=True,
                               cwd=d, env=env, timeout=CASE_LIMIT, preexec_fn=limiter(case["fsize"]))
        except subprocess.TimeoutExpired:
            p = None
        beside_problem = finish_beside(beside) if beside else None
        if p is None:
            return None, "timed out"
        if beside_problem:
            return None, beside_problem
        p.listing = sorted(os.listdir(d))
    return p, None


def check(kalmet, case, extra, prefix="", prefix_out=""):
    p, err = run(kalmet, case, extra, prefix)
    if err:
        return [err]
    problems = []
    for stream, got in (("stdout", p.stdout), ("stderr", p.stderr)):
        want = case["sections"].get(stream, "")
        text = got.decode(ENC)
        if stream == "stderr":
            if AUDIT_MISMATCH in text:
                problems.append("count audit:\n" + "\n".join(
                    line for line in text.split("\n") if AUDIT_MISMATCH in line))
            text = AUDIT_END.sub("", text)
        if stream == "stdout" and prefix_out:
            if not text.startswith(prefix_out):
                problems.append(f"split prefix output missing: {prefix_out!r}, got {text!r}")
                continue
            text = text[len(prefix_out):]
        if not expectation(want).fullmatch(text):
            problems.append(f"{stream} differs\n--- expected\n{want!r}\n--- got\n{text!r}")
    if case["dir"] is not None and p.listing != case["dir"]:
        problems.append(f"folder holds {p.listing}, expected {case['dir']}")
    want_status = int(case["sections"].get("status", "0").strip() or "0")
    if p.returncode != want_status:
        problems.append(f"status {p.returncode}, expected {want_status}")
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kalmet", required=True)
    ap.add_argument("--split", default="", help="arguments added for the split run")
    ap.add_argument("--split-stdin", default="", help="program text read first in the split run")
    ap.add_argument("--split-stdout", default="", help="what that text prints")
    ap.add_argument("--only-split", action="store_true", help="leave the plain run out")
    ap.add_argument("files", nargs="+")
    a = ap.parse_args()
    a.kalmet = os.path.abspath(a.kalmet)
    prefix = decode_escapes("{{" + a.split_stdin + "}}") if a.split_stdin else ""
    prefix_out = decode_escapes("{{" + a.split_stdout + "}}") if a.split_stdout else ""
    passed = failed = 0
    for path in a.files:
        for case in parse(path):
            runs = [] if a.only_split else [None]
            if a.split and splittable(case):
                runs.append(shlex.split(a.split))
            for extra in runs:
                label = case["name"] + (" [split]" if extra is not None else "")
                if extra is None:
                    problems = check(a.kalmet, case, [])
                else:
                    problems = check(a.kalmet, case, extra, prefix, prefix_out)
                if problems:
                    failed += 1
                    print(f"FAIL {os.path.basename(path)}: {label}")
                    for pr in problems:
                        print("  " + pr.replace("\n", "\n  "))
                else:
                    passed += 1
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
