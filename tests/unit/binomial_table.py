#!/usr/bin/python3
"""Writes tests/unit/binomial_table.inc: binomial coefficients b! / (a! (b-a)!)
of real and complex pairs from mpmath at 80 digits on the exact double
operands (mpmath.binomial(b, a)), rounded to the nearest double. Needs
Debian's python3-mpmath. Run by hand when the grid changes:
    /usr/bin/python3 tests/unit/binomial_table.py > tests/unit/binomial_table.inc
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

rows = []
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
