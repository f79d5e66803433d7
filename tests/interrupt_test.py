#!/usr/bin/env python3
"""Interrupts long chunks at a spread of moments.

Each run feeds a program whose second chunk works on large arrays, user
functions, EACH and LOOP for far longer than the test waits; the chunk
prints a mark as it starts, and SIGINT follows the mark after one of a
spread of delays, so that it lands in a different instruction each time.
The mark, not a time, shows that the chunk runs; the delays only spread
the moments over its instructions, and the chunk outlasts any of them on
any machine. Every run must report the interrupt, end the chunk, run the next one and
exit with 0, with nothing on standard error (no fault, no sanitizer
report). A chunk that saves the workspace over and over must also leave
its folder holding the workspace file alone, whole: no new file that a
SAVE made and did not rename. The runs are made serial and with the work
split over units.

    interrupt_test.py --kalmet build/kalmet
"""

import argparse
import concurrent.futures
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

from timescale import scaled

BODY = (
    "DISCARD 1000000 INTERVAL 2 MULTIPLY DUP ADD 3 MULTIPLY SHAPE DISCARD "
    "1000 INTERVAL MONADIC 2 MULTIPLY ; EACH DUP ADD DISCARD"
)
# The mark, then runs that would take hours; then a chunk that releases
# every value left and must run.
LONG = "7 PRINT 1000000 MONADIC " + BODY + " ; LOOP .\nCLEARTOMARK 1 2 ADD .\n"
SLEEP = "7 PRINT 1000 SLEEP .\n1 2 ADD .\n"
SAVING = ("100000 INTERVAL @v SET 7 PRINT 1000000 MONADIC DISCARD 'ws' SAVE ; LOOP .\n"
          "CLEARTOMARK 1 2 ADD .\n")

EXPECTED = re.compile(
    r" 7\n\n\*\* User interrupt\. \*\*\n\nException processing:\.\.\."
    r"(\n-- - Discarding the bad TOS value\.\.\.\n)?"
    r"\n\n 3\n--- Spent: [0-9:.]+ ---\n\n\Z"
)

DELAYS = [0.0, 0.01, 0.03, 0.06, 0.1, 0.15, 0.21, 0.28]
# Runs made at the same time.
PARALLEL = 4
SETUPS = [[], ["-c1", "-th2"]]
# A run that the interrupt did not end would go on for hours; a slower
# build gets longer to end one that it did.
LIMIT = scaled(60.0)


def folder_problem(folder):
    names = os.listdir(folder)
    if names not in ([], ["ws"]):
        return "the folder holds %s" % sorted(names)
    if names:
        with open(os.path.join(folder, "ws"), "rb") as f:
            if not f.read().endswith(b"\n.\n"):
                return "the workspace file is not whole"
    return ""


def run(kalmet, args, program, delay):
    with tempfile.TemporaryDirectory() as folder:
        problem = run_in(kalmet, args, program, delay, folder)
        return "; ".join(filter(None, [problem, folder_problem(folder)]))


def run_in(kalmet, args, program, delay, folder):
    p = subprocess.Popen(
        [kalmet, "-q"] + args,
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        cwd=folder,
    )
    p.stdin.write(program.encode())
    p.stdin.close()
    p.stdin = None
    # The mark shows that the long chunk runs (while a chunk is read,
    # interrupts are ignored).
    seen = b""
    while b" 7" not in seen:
        more = os.read(p.stdout.fileno(), 4096)
        if not more:
            break
        seen += more
    time.sleep(delay)
    p.send_signal(signal.SIGINT)
    try:
        out, err = p.communicate(timeout=LIMIT)
    except subprocess.TimeoutExpired:
        p.kill()
        out, err = p.communicate()
        return "the interrupt did not end the chunk"
    out = (seen + out).decode("latin-1")
    # The count audit's line at the session's end (a mismatch line stays).
    err = re.sub(r"\ncount audit: \d+ chunks, \d+ blocks, \d+ mismatches\n\Z", "", err.decode("latin-1"))
    problems = []
    if p.returncode != 0:
        problems.append("exit status %d" % p.returncode)
    if err:
        problems.append("stderr: %r" % err[-2000:])
    if not EXPECTED.match(out):
        problems.append("stdout: %r" % out[-2000:])
    return "; ".join(problems)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kalmet", required=True)
    a = ap.parse_args()
    a.kalmet = os.path.abspath(a.kalmet)
    runs = []
    for args in SETUPS:
        runs += [(args, LONG, d) for d in DELAYS]
        runs.append((args, SLEEP, DELAYS[1]))
        runs += [(args, SAVING, d) for d in DELAYS[::2]]
    with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
        problems = list(pool.map(lambda r: run(a.kalmet, *r), runs))
    failed = 0
    for (args, program, delay), problem in zip(runs, problems):
        if problem:
            failed += 1
            print("FAIL %s, %s, after %.2f s: %s" % (" ".join(args) or "serial",
                                                   program.split(" ")[2], delay, problem))
    print("%d runs, %d failed" % (len(runs), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
