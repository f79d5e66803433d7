#!/usr/bin/env python3
"""Writes tests/cases/power_exact.case: POWER of ordinary pairs, every part
bit for bit, as '' WRITE shows all its digits.

The pairs are drawn from a stream with a fixed seed, in five groups: a
complex base off the real axis with a real or integer exponent, a complex
base with a complex exponent, a real base (either sign) with a complex
exponent, a complex base on the real axis with a real exponent below 2 in
size, and a negative real base with a real exponent that is not whole. The
parts are of moderate size, so no modulus or e^x leaves the normal range.
The expected parts are mpmath's (1.3.0, 400 bits on the exact double
operands, each part rounded to the nearest double): exp(E Log B) with the
system's angle of B (pi with the sign of b where b vanishes beside a < 0,
+pi for b = +0 or -0, atan2(b, a) elsewhere), a part below 1e-15 of the
modulus taken as +0 as the system takes such a cosine or sine. A pair is
kept only where the interpreter named on the command line, built from the
code before POWER took the exact angle for complex bases on the negative
real axis (commit 8dce758), gives exactly mpmath's doubles: the table holds
results that were right then and must stay so, and the expectation is
mpmath's.

Run by hand when the table changes:
    python3 tests/cases/power_exact_values.py OLD/build/kalmet \\
        > tests/cases/power_exact.case
"""
import math
import random
import sys

import mpmath
from mpmath import mp, mpf
from case_writer import full, written_items
from power_angle import log_of

mp.prec = 400
PER_LINE = 8
WANTED = 64  # pairs kept per group

stream = random.Random(20260444)


def part():
    k = stream.randint(0, 4)
    if k == 0:
        return stream.uniform(-10, 10)
    if k == 1:
        return stream.uniform(-1, 1)
    if k == 2:
        return stream.uniform(-3, 3) * 10.0 ** stream.randint(-3, 3)
    if k == 3:
        return float(stream.randint(-9, 9))
    return stream.randint(-16, 16) / 4


def nonzero():
    while True:
        x = part()
        if x != 0:
            return x


def exponent():
    return part() if stream.random() < 0.7 else stream.randint(-6, 6)


def draw(group):
    if group == 0:
        return (nonzero(), nonzero()), exponent()
    if group == 1:
        return (nonzero(), nonzero()), (part(), nonzero())
    if group == 2:
        return nonzero(), (part(), nonzero())
    if group == 3:
        return (-abs(nonzero()), stream.choice([0.0, -0.0])), stream.uniform(-2, 2)
    while True:
        e = part()
        if math.floor(e) != e:
            return -abs(nonzero()), e


def truth(z, e):
    """The parts of POWER, or a real for a pair of reals that gives one."""
    lam, t = log_of(z)
    c, d = (mpf(e[0]), mpf(e[1])) if isinstance(e, tuple) else (mpf(e), mpf(0))
    m = mpmath.exp(lam * c - t * d)
    y = lam * d + t * c
    return [mpf(0) if abs(p) < mpf('1e-15') * m else p for p in (m * mpmath.cos(y), m * mpmath.sin(y))]


def written(p):
    return '#' + full(p[0]) + 'i' + full(p[1])


def lit(z):
    if isinstance(z, tuple):
        return repr(float(z[0])) + 'i' + repr(float(z[1]))
    return repr(z) if isinstance(z, float) else str(z)


def line(pairs):
    return ('( ' + ' '.join(lit(z) for z, _ in pairs) + ' ) ( '
            + ' '.join(lit(e) for _, e in pairs) + " ) POWER '' WRITE CLEAR.")


def old_results(binary, pairs):
    lines = [line(pairs[i:i + PER_LINE]) for i in range(0, len(pairs), PER_LINE)]
    got = written_items(binary, lines)
    assert len(got) == len(pairs)
    return got


NAMES = ['a complex base off the real axis, real and integer exponents',
         'a complex base, complex exponents',
         'a real base of either sign, complex exponents',
         'a complex base on the negative real axis, real exponents below 2 in size',
         'a negative real base, real exponents that are not whole']


def main():
    binary = sys.argv[1]
    print('# POWER of ordinary pairs, every part bit for bit: mpmath\'s doubles, where')
    print('# the code before the exact angle for complex bases on the negative real')
    print('# axis gave them already. Written by tests/cases/power_exact_values.py;')
    print('# never run at test time.')
    for group, name in enumerate(NAMES):
        kept, drawn = [], 0
        while len(kept) < WANTED:
            pairs = [draw(group) for _ in range(200)]
            drawn += len(pairs)
            for (z, e), g in zip(pairs, old_results(binary, pairs)):
                want = written(truth(z, e))
                if g == want and len(kept) < WANTED:
                    kept.append(((z, e), want))
        print('%s: %d of %d drawn kept' % (name, len(kept), drawn), file=sys.stderr)
        print()
        print('=== POWER of ordinary pairs, %s: every part as mpmath rounds it' % name)
        print('--- stdin')
        for i in range(0, len(kept), PER_LINE):
            print(line([p for p, _ in kept[i:i + PER_LINE]]))
        print('--- stdout')
        for i in range(0, len(kept), PER_LINE):
            print(' ( ' + ' '.join(w for _, w in kept[i:i + PER_LINE]) + ' )')
            print()
            print('-')
        print('{{.*}}')


main()
