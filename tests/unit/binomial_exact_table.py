#!/usr/bin/python3
"""Writes tests/unit/binomial_exact_table.inc: ordinary binomial coefficients
b! / (a! (b-a)!) that must come out bit for bit as mpmath's correctly
rounded doubles (mpmath.binomial(b, a) at 80 digits on the exact double
operands, each part rounded to the nearest double).

The pairs are drawn from a stream with a fixed seed: real pairs with a above
and below b (a from -50 to 230, b from -50 to 200, fractions of quarters
among them), and complex pairs of moduli up to about 40 with a above and
below b. A real pair is kept only where the interpreter named on the
command line, built from the code before the near-pole work (commit
057f7a0), gives exactly mpmath's double: the table holds the results that
were right then and must stay so, and the expectation is mpmath's. That
code hardly ever rounds both parts of a complex coefficient correctly, so a
complex pair is kept where its value lies within one unit in the last place
of the modulus of mpmath's value, and the expectation is its parts.

A real pair whose factorials leave double's range goes through the long
double form, whose logl, expl and tgammal come from the x87 unit and differ
in their last bits between processors: such a row is right to the last bit
only on the machine the table was written on, and the unit test holds it to
that form's error bound. Written anew on another machine, the table may keep
other rows.

Needs mpmath (1.3.0). Run by hand when the table changes:
    python3 tests/unit/binomial_exact_table.py OLD/build/kalmet \\
        > tests/unit/binomial_exact_table.inc
A row is {a, a_im, b, b_im, want, want_im, complex}, as in
binomial_table.inc.
"""
import math
import random
import subprocess
import sys

import mpmath
from mpmath import mp, mpf, mpc

mp.dps = 80
REAL_ROWS, COMPLEX_ROWS = 400, 120

stream = random.Random(20261217)


def real_pair():
    kind = stream.randint(0, 4)
    if kind == 0:    # a above b
        b = stream.uniform(0, 170)
        a = b + stream.uniform(0, 60)
    elif kind == 1:  # a above b, b - a left of the poles
        b = stream.uniform(-5, 40)
        a = b + stream.uniform(0, 40)
    elif kind == 2:
        a = stream.uniform(-50, 50)
        b = stream.uniform(0, 200)
    elif kind == 3:
        a = stream.uniform(-50, 50)
        b = stream.uniform(-50, 50)
    else:            # quarters
        a = stream.randint(-200, 200) / 4
        b = stream.randint(-100, 800) / 4
    return (a, 0.0), (b, 0.0)


def part():
    return stream.choice([0.0, stream.uniform(-3, 3), stream.uniform(-0.5, 0.5),
                          stream.uniform(-10, 10)])


def complex_pair():
    kind = stream.randint(0, 3)
    ai, bi = part(), part()
    if ai == 0 and bi == 0:
        ai = stream.uniform(-2, 2)
    if kind == 0:    # a above b
        b = stream.uniform(0, 25)
        a = b + stream.uniform(0, 15)
    elif kind == 1:
        a = stream.uniform(-20, 20)
        b = stream.uniform(0, 30)
    elif kind == 2:
        a = stream.uniform(-20, 20)
        b = stream.uniform(-20, 20)
    else:
        a = stream.uniform(0, 10)
        b = stream.uniform(0, 10)
    return (a, ai), (b, bi)


def whole(x):
    return x == int(x)


def wanted(a, b):
    """mpmath's doubles, or None where the pair is a pole, zero or out of
    the normal range."""
    try:
        v = mpmath.binomial(mpc(*b), mpc(*a)) if a[1] or b[1] else \
            mpc(mpmath.binomial(mpf(b[0]), mpf(a[0])))
    except (ZeroDivisionError, ValueError):
        return None
    for p in (v.real, v.imag):
        if p != 0 and not mpf('1e-290') < abs(p) < mpf('1e300'):
            return None
    if v == 0:
        return None
    return v


def near(got, want):
    """Within one unit in the last place of the modulus of the true value."""
    return abs(mpc(*got) - want) <= math.ulp(float(abs(want)))


def literal(x, y):
    return repr(x) + ('i' + repr(y) if y else '')


def old_results(pairs, interpreter):
    prog = ''.join("%s %s BINOMIAL '' WRITE POP .\n" % (literal(*a), literal(*b))
                   for a, b in pairs)
    out = subprocess.run([interpreter, '-q'], input=prog, capture_output=True, text=True).stdout
    lines = [l.strip() for l in out.splitlines() if l.strip() not in ('', '-')
             and not l.startswith('---')]
    assert len(lines) == len(pairs), (len(lines), len(pairs))
    results = []
    for l in lines:
        l = l.lstrip('#')
        k = l.find('i', 1)
        results.append((float(l[:k]), float(l[k + 1:])) if k > 0 else (float(l), 0.0))
    return results


def candidates(draw, count):
    pairs = []
    while len(pairs) < count:
        a, b = draw()
        if a[1] == 0 and b[1] == 0:
            if whole(a[0]) and whole(b[0]):
                continue  # the integer rule, tested apart
            if (whole(a[0]) and a[0] < 0) or (whole(b[0]) and b[0] < 0):
                continue
            if whole(b[0] - a[0]) and b[0] - a[0] < 0:
                continue
        want = wanted(a, b)
        if want is not None:
            pairs.append((a, b, want))
    return pairs


def main():
    interpreter = sys.argv[1]
    rows = []
    for draw, count, keep, is_complex in [(real_pair, 4000, REAL_ROWS, 0),
                                          (complex_pair, 30000, COMPLEX_ROWS, 1)]:
        pairs = candidates(draw, count)
        old = old_results([(a, b) for a, b, _ in pairs], interpreter)
        if is_complex:
            kept = [(a, b, o) for (a, b, w), o in zip(pairs, old) if near(o, w)][:keep]
        else:
            kept = [(a, b, o) for (a, b, w), o in zip(pairs, old)
                    if o == (float(w.real), float(w.imag))][:keep]
        assert len(kept) == keep, len(kept)
        rows += [(a[0], a[1], b[0], b[1], w[0], w[1], is_complex) for a, b, w in kept]
    print('// Written by tests/unit/binomial_exact_table.py (mpmath.binomial at 80')
    print('// digits; real rows kept where the code before the near-pole work gave it')
    print('// exactly, complex rows its parts where within an ulp of it); do not edit.')
    for r in rows:
        print('{%s, %s, %s, %s, %s, %s, %d},' % tuple([repr(x) for x in r[:6]] + [r[6]]))


main()
