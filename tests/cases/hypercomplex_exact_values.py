#!/usr/bin/env python3
"""Writes tests/cases/hypercomplex_exact.case: NATURALLOG and EXPONENTIAL of
ordinary quaternion and octonion items, every part bit for bit, as '' WRITE
shows all its digits.

The items are drawn from a stream with a fixed seed: parts up to 10 in size,
up to 1, some of them 0, of sizes from 1e-5 to 1e5, and small fractions, so
that the plain formulas run (no square, e^a or sin|v| / |v| leaves the
normal range) and, for NATURALLOG, the real part is not below -2 |v|
(nearer the negative real axis the sine of the angle loses digits).
The expected parts are mpmath's (1.3.0, 400 bits on the exact double
operands, each part rounded to the nearest double). An item is kept only
where the interpreter named on the command line, built from the code before
the work near the negative real axis and past the range of e^a (commit
d68c8f5), gives exactly mpmath's doubles: the table holds the results that
were right then and must stay so, and the expectation is mpmath's.

Run by hand when the table changes:
    python3 tests/cases/hypercomplex_exact_values.py OLD/build/kalmet \\
        > tests/cases/hypercomplex_exact.case
"""
import random
import sys

import mpmath
from mpmath import mp, mpf
from case_writer import full, written_items

mp.prec = 400
LETTERS = 'ijklmno'
PER_LINE = 8
WANTED = 120  # items kept per function and kind

stream = random.Random(20261216)


def part():
    k = stream.randint(0, 4)
    if k == 0:
        return stream.uniform(-10, 10)
    if k == 1:
        return stream.uniform(-1, 1)
    if k == 2:
        return stream.choice([0.0, stream.uniform(-5, 5)])
    if k == 3:
        return stream.uniform(-3, 3) * 10.0 ** stream.randint(-5, 5)
    return stream.randint(-9, 9) / stream.choice([1, 2, 4, 8])


def item(width, fn):
    while True:
        p = [float(part()) for _ in range(width)]
        m = sum(x * x for x in p[1:]) ** 0.5
        if m == 0:
            continue
        if fn == 'NATURALLOG' and p[0] < -2 * m:
            continue
        if fn == 'EXPONENTIAL' and not -700 < p[0] < 700:
            continue
        return p


def norm(v):
    return mpmath.sqrt(sum(mpf(x) ** 2 for x in v))


def hlog(p):
    a, v = mpf(p[0]), [mpf(x) for x in p[1:]]
    m = norm(v)
    t = mpmath.atan2(m, a)
    return [mpmath.log(norm(p))] + [x / m * t for x in v]


def hexp(p):
    a, v = mpf(p[0]), [mpf(x) for x in p[1:]]
    m = norm(v)
    e = mpmath.exp(a)
    return [e * mpmath.cos(m)] + [e * mpmath.sin(m) * x / m for x in v]


def written(parts):
    """An item as '' WRITE writes it: trailing +0 parts left out down to the
    count that still reads back as the item's kind (3 for a quaternion, 5 for
    an octonion)."""
    least = {2: 2, 4: 3, 8: 5}[len(parts)]
    p = [float(x) for x in parts]
    while len(p) > least and p[-1] == 0 and str(p[-1])[0] != '-':
        p.pop()
    return full(p[0]) + ''.join(LETTERS[k] + full(x) for k, x in enumerate(p[1:]))


def lit(p):
    return repr(p[0]) + ''.join(LETTERS[k] + repr(x) for k, x in enumerate(p[1:]))


def line(items, fn):
    return '( ' + ' '.join(lit(p) for p in items) + ' ) ' + fn + " '' WRITE CLEAR."


def old_results(binary, items, fn):
    lines = [line(items[i:i + PER_LINE], fn) for i in range(0, len(items), PER_LINE)]
    got = written_items(binary, lines)
    assert len(got) == len(items)
    return got


def main():
    binary = sys.argv[1]
    print('# NATURALLOG and EXPONENTIAL of ordinary quaternion and octonion items,')
    print('# every part bit for bit: mpmath\'s doubles, where the code before the work')
    print('# near the negative real axis and past the range of e^a gave them already.')
    print('# Written by tests/cases/hypercomplex_exact_values.py; never run at test time.')
    for fn, truth in (('NATURALLOG', hlog), ('EXPONENTIAL', hexp)):
        for width, kind in ((4, 'quaternion'), (8, 'octonion')):
            kept, drawn = [], 0
            while len(kept) < WANTED:
                items = [item(width, fn) for _ in range(200)]
                drawn += len(items)
                got = old_results(binary, items, fn)
                for p, g in zip(items, got):
                    want = written(truth(p))
                    if g == want and len(kept) < WANTED:
                        kept.append((p, want))
            print('%s %s: %d of %d drawn kept' % (fn, kind, len(kept), drawn), file=sys.stderr)
            print()
            print('=== %s of ordinary %s items, every part as mpmath rounds it' % (fn, kind))
            print('--- stdin')
            for i in range(0, len(kept), PER_LINE):
                print(line([p for p, _ in kept[i:i + PER_LINE]], fn))
            print('--- stdout')
            for i in range(0, len(kept), PER_LINE):
                print(' ( ' + ' '.join(w for _, w in kept[i:i + PER_LINE]) + ' )')
                print()
                print('-')
            print('{{.*}}')


main()
