#!/usr/bin/python3
"""Writes tests/unit/binomial_table.inc: binomial coefficients b! / (a! (b-a)!)
of real and complex pairs from mpmath at 80 digits on the exact double
operands (mpmath.binomial(b, a)), rounded to the nearest double. Needs
Debian's python3-mpmath. Run by hand when the grid changes:
    /usr/bin/python3 tests/unit/binomial_table.py > tests/unit/binomial_table.inc
Beside the grid: pairs with a above b, with b - a or a near the poles of
the gamma function at the negative whole numbers, real and complex, drawn
from a stream with a fixed seed.
A row is {a, a_im, b, b_im, want, want_im, complex}; `complex` rows go
through the complex path. Pairs whose coefficient is a pole, zero by a
pole of the denominator, or outside the normal range of doubles are left
out.
"""
import mpmath
from mpmath import mp, mpf, mpc

mp.dps = 80

A_REAL = [-9.75, -7.5, -5.25, -3.5, -2.5, -1.5, -0.75, -0.5, -0.25, 0.25, 0.5, 1.5, 2.5,
          3.75, 5.5, 7.25, 9.5, -10.0, -3.0, 0.0, 1.0, 2.0, 5.0, 10.0]
B_REAL = [0.5, 1.25, 7.5, 20.5, 100.25, 170.5, 171.5, 200.5, 1000.5, 12345.75, 100000.5,
          1e6, 1000000.5, 1000000000.25, 1000000000000.5, 1e15, 1000000000000000.5,
          -0.5, -7.25, -100.5, -300.25, -1000.5, -1000000.5, -1000000000000.5, -1000000000000000.5,
          10.0, 100.0, 1000.0, 1e6 + 1]
A_COMPLEX = [(0.5, 0.5), (-2.5, 1.0), (3.0, 2.0), (2.0, 1.0), (-7.25, -0.5), (9.5, 0.25),
             (1.0, 0.0), (0.5, 0.0)]
B_COMPLEX = [(200.5, 0.0), (1000.0, 0.0), (20.5, 3.0), (200.5, -1.0), (1e6, 10.0),
             (1000000000000.5, -3.0), (1e15, 1000.0), (-0.5, 2.0), (-100.5, 0.5),
             (-1000.5, 1.0), (7.5, 0.0), (12345.75, 2.5)]

def whole(x):
    return x == int(x)

def value(a, b):
    try:
        return mpmath.binomial(b, a)
    except (ZeroDivisionError, ValueError):
        return None

def usable(v):
    if v is None:
        return False
    m = abs(v)
    return m != 0 and mpf('1e-290') < m < mpf('1e300')

# a above b, with b - a near the poles of the gamma function at the negative
# whole numbers: b - a = -n + delta on the exact doubles. Then pairs with a
# above b drawn from a fixed stream, and the left operand near the poles.
NEAR_POLE = []
for b in [0.7303, 1.0019948800655074, 34.66669290750334, 0.25, 5.5, -3.75, 1e-3]:
    for n in [1, 2, 5, 18, 77, 159, 170, 200, 255, 300, 1000]:
        for delta in [1e-3, -1e-3, 0.01, 0.1, -0.25, 0.5, 2e-6]:
            NEAR_POLE.append((b + n - delta, b))
NEAR_POLE += [(19.0, 1.0019948800655074), (159.74, 0.7303),
              (112.61456995764115, 34.66669290750334),
              # b - a rounds onto the pole, the exact difference is off it
              (5.0, 1e-17), (18.0, 3e-16), (100.0, 1e-14), (200.0, 1e-13), (7.5, 0.5 + 2e-16)]
import random
stream = random.Random(20261216)
for _ in range(1200):
    kind = stream.randint(0, 4)
    if kind == 0:    # a above b, anywhere
        b = stream.uniform(-1000, 1000)
        a = b + stream.uniform(0, 3000)
    elif kind == 1:  # a above a small b by up to 1e4
        b = stream.uniform(-5, 5)
        a = b + 10 ** stream.uniform(0, 4)
    elif kind == 2:  # b - a within 1e-12 to 0.1 of a pole, b up to 1e6
        b = 10 ** stream.uniform(0, 6) * stream.choice([1, -1])
        a = b + stream.randint(1, 400) + stream.choice([1, -1]) * 10 ** stream.uniform(-12, -1)
    elif kind == 3:
        a = stream.uniform(-300, 300)
        b = stream.uniform(-300, 300)
    else:            # a near a pole
        a = -stream.randint(1, 400) + stream.choice([1, -1]) * 10 ** stream.uniform(-12, -1)
        b = stream.uniform(-400, 400)
    NEAR_POLE.append((a, b))

# Complex pairs in the same regions, with small imaginary parts.
COMPLEX_NEAR_POLE = []
for _ in range(800):
    kind = stream.randint(0, 3)
    bi = stream.choice([0.0, 10 ** stream.uniform(-6, 0) * stream.choice([1, -1])])
    ai = stream.choice([0.0, 10 ** stream.uniform(-6, 0) * stream.choice([1, -1])])
    if ai == 0 and bi == 0:
        ai = 0.5
    if kind == 0:
        b = stream.uniform(-50, 50)
        a = b + stream.uniform(0, 250)
    elif kind == 1:
        b = stream.uniform(-5, 5)
        a = b + stream.randint(1, 150) + stream.choice([1, -1]) * 10 ** stream.uniform(-6, -1)
    elif kind == 2:
        a = stream.uniform(-200, 200)
        b = stream.uniform(-200, 200)
    else:
        a = -stream.randint(1, 150) + stream.choice([1, -1]) * 10 ** stream.uniform(-6, -1)
        b = stream.uniform(-100, 200)
    COMPLEX_NEAR_POLE.append(((a, ai), (b, bi)))

rows = []
for a, b in NEAR_POLE:
    if whole(a) and whole(b):
        continue
    if (whole(a) and a < 0) or (whole(b) and b < 0):
        continue
    v = value(mpf(a), mpf(b))
    if usable(v):
        rows.append((a, 0.0, b, 0.0, float(v), 0.0, 0))
for a, b in COMPLEX_NEAR_POLE:
    v = value(mpc(*a), mpc(*b))
    if usable(v):
        rows.append((a[0], a[1], b[0], b[1], float(v.real), float(v.imag), 1))
for a in A_REAL:
    for b in B_REAL:
        if whole(b) and b < 0 and not whole(a):
            continue
        if not (whole(a) and whole(b)):
            if (whole(a) and a < 0) or (whole(b - a) and b - a < 0):
                continue
        v = value(mpf(a), mpf(b))
        if usable(v):
            rows.append((a, 0.0, b, 0.0, float(v), 0.0, 0))
for a in A_COMPLEX:
    for b in B_COMPLEX:
        if a[1] == 0 and b[1] == 0 and whole(a[0]) and whole(b[0]):
            continue
        v = value(mpc(*a), mpc(*b))
        if usable(v):
            rows.append((a[0], a[1], b[0], b[1], float(v.real), float(v.imag), 1))

print('// Written by tests/unit/binomial_table.py (mpmath.binomial at 80 digits);')
print('// do not edit.')
for r in rows:
    print('{%s, %s, %s, %s, %s, %s, %d},' % tuple([repr(x) for x in r[:6]] + [r[6]]))
