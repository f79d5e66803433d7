#!/usr/bin/env python3
"""Interrupts long prints.

Each run prints a value of millions of items to a pipe that the test
stops reading after the first bytes, so that the interpreter soon waits
to write; SIGINT follows once the pipe is seen full (or, should it never fill, after
a limit scaled to the build). What the interpreter had written when the
signal came is then at most what the test read, the pipe's capacity and
a stdio buffer. The print must stop within a few thousand items of that
place: what it wrote is an unbroken start of the whole print (no text
lost or doubled around the interrupted write), then a newline and the
interrupt line, and the run ends without "Exception processing:...".
The next chunk runs. The runs are made serial and with the work split
over units.

    print_interrupt_test.py --kalmet build/kalmet
"""

import argparse
import concurrent.futures
import fcntl
import os
import re
import signal
import struct
import subprocess
import sys
import termios
import time

from timescale import scaled

N = 3000000


# Texts are built only as far as a print may go once interrupted.
SHOWN = 1 << 20


def upto(pieces):
    text = []
    size = 0
    for piece in pieces:
        text.append(piece)
        size += len(piece)
        if size > SHOWN:
            break
    return "".join(text)


def interval():
    return (" %d" % k for k in range(1, N + 1))


def rows(side):
    return ((" %d" if k % side else "\n %d") % (k + 1) for k in range(side * side))


# The chunk that prints, the start of what it would print if nothing
# stopped it, and the longest item's text.
CASES = [
    ("top of the stack", "%d INTERVAL ." % N, "\n\n" + upto(interval()), 8),
    ("PRINT", "%d INTERVAL PRINT DISCARD 5 ." % N, upto(interval()), 8),
    ("matrix", "%d INTERVAL (1732 1732) RESHAPE ." % (1732 * 1732), "\n" + upto(rows(1732)), 9),
    ("text", "'ab' %d RESHAPE ." % N, "\n\n" + "ab" * (SHOWN // 2), 1),
    ("nested", "(1 (2 3)) %d RESHAPE ." % N, "\n\n" + " 1  ( 2 3 ) " * (SHOWN // 12), 12),
    ("stack file", "%d INTERVAL '' DUMPSTACK ." % N, " (" + upto(interval()), 8),
    ("WRITE", "%d INTERVAL '' WRITE ." % N, " (" + upto(interval()), 8),
]
SETUPS = [[], ["-c1", "-th2"]]
# Bytes read before the signal is sent.
FIRST = 20000
# How many items the print may go on for once the signal came, and room
# for the stdio buffer of standard output.
ITEMS_AFTER = 5000
BUFFER = 65536
PARALLEL = 4
# Limits against a hang, longer on a slower build: for the end of a run
# after the signal, and for the pipe to fill.
LIMIT = scaled(60.0)
FILL_LIMIT = scaled(10.0)
# A pipe is full to within a page or two: its last pages may be partly read.
FULL_SLACK = 8192


def wait_full(p, fd, pipe):
    """Until the pipe holds all but FULL_SLACK of its capacity, so that the
    interpreter waits to write, or the interpreter has ended."""
    end = time.monotonic() + FILL_LIMIT
    while time.monotonic() < end and p.poll() is None:
        held = struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
        if held >= pipe - FULL_SLACK:
            return
        time.sleep(0.002)

INTERRUPTED = "\n\n** User interrupt. **\n"
NEXT = re.compile(r"\n\n 3\n--- Spent: [0-9:.]+ ---\n\n\Z")


def run(kalmet, args, chunk, start, widest):
    p = subprocess.Popen(
        [kalmet, "-q"] + args,
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
    )
    fd = p.stdout.fileno()
    pipe = fcntl.fcntl(fd, fcntl.F_GETPIPE_SZ)
    p.stdin.write((chunk + "\n1 2 ADD .\n").encode())
    p.stdin.close()
    p.stdin = None
    seen = b""
    while len(seen) < FIRST:
        more = os.read(fd, FIRST - len(seen))
        if not more:
            break
        seen += more
    # The signal should find the interpreter waiting to write (the bound
    # below holds either way).
    wait_full(p, fd, pipe)
    p.send_signal(signal.SIGINT)
    try:
        out, err = p.communicate(timeout=LIMIT)
    except subprocess.TimeoutExpired:
        p.kill()
        p.communicate()
        return "the interrupt did not end the run"
    out = (seen + out).decode("latin-1")
    # The count audit's line at the session's end (a mismatch line stays).
    err = re.sub(r"\ncount audit: \d+ chunks, \d+ blocks, \d+ mismatches\n\Z", "", err.decode("latin-1"))
    problems = []
    if p.returncode != 0:
        problems.append("exit status %d" % p.returncode)
    if err:
        problems.append("stderr: %r" % err[-2000:])
    at = out.find(INTERRUPTED)
    if at < 0:
        problems.append("no interrupt line; %d bytes, ending %r" % (len(out), out[-200:]))
        return "; ".join(problems)
    printed, rest = out[:at], out[at + len(INTERRUPTED):]
    if len(seen) < FIRST:
        problems.append("the print ended after %d bytes" % len(seen))
    if not start.startswith(printed):
        k = next(i for i in range(len(printed)) if i >= len(start) or printed[i] != start[i])
        problems.append("the print is broken at byte %d: %r" % (k, printed[max(0, k - 40):k + 40]))
    bound = FIRST + pipe + BUFFER + ITEMS_AFTER * widest
    if len(printed) > bound:
        problems.append("%d bytes printed, more than %d" % (len(printed), bound))
    if not NEXT.match(rest):
        problems.append("after the interrupt line: %r" % rest[:200])
    return "; ".join(problems)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kalmet", required=True)
    a = ap.parse_args()
    runs = [(args, case) for args in SETUPS for case in CASES]
    with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
        problems = list(pool.map(lambda r: run(a.kalmet, r[0], *r[1][1:]), runs))
    failed = 0
    for (args, case), problem in zip(runs, problems):
        if problem:
            failed += 1
            print("FAIL %s, %s: %s" % (" ".join(args) or "serial", case[0], problem))
    print("%d runs, %d failed" % (len(runs), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
