#!/usr/bin/env python3
"""Writes tests/cases/power_negative_axis.case: POWER of a base on the
negative real axis (a real base below 0, a complex base a + bi with a < 0
and b = +0 or -0 or b vanishing beside a), where pi times the exponent's
real part must keep its fraction and a whole exponent must leave no
imaginary part, and POWER whose modulus underflows to 0 beside an angle
that overflows.

The expected parts are mpmath's (1.3.0, 400 bits on the exact double
operands, each part rounded to the nearest double): exp(E Log B) with
Log B = ln|B| + i t, t the system's angle of B: pi with the sign of b where
b vanishes beside a < 0 (+pi for b = +0 or -0), atan2(b, a) elsewhere. A
part below 1e-15 of the modulus is 0, as the system takes a cosine or sine
below 1e-15 as 0; that zero is +0 (the exact angle makes it an exact 0,
and the system's cleaned cosine or sine is +0 whatever the sign of the
rounded residue). A modulus below the smallest double gives 0 parts. Where
the result is not the correctly rounded value (the modulus e^x carries the
formula's error of the order of |E| |Log B| ulps, pi c aside, which is
reduced exactly), a line checks that |z - ref| / ulp(|ref|) is below
2 |E| |Log B|, and at least 8, or the bound given, instead (T;
LESS holds its tolerance #CT, so the quotient is tested).

Run by hand when the cases change:
    python3 tests/cases/power_negative_axis_values.py > tests/cases/power_negative_axis.case
"""
import math

import mpmath
from mpmath import mp, mpf
from case_writer import out, case_cleared as case
from power_angle import log_of

mp.prec = 400


def power(z, e):
    lam, t = log_of(z)
    c, d = (mpf(e[0]), mpf(e[1])) if isinstance(e, tuple) else (mpf(e), mpf(0))
    x = lam * c - t * d
    y = lam * d + t * c
    if x < -800:
        # e^x below every double: only the signs of cos y and sin y are
        # left, and +0 where y is no number (a zero base).
        if not mpmath.isfinite(y):
            return [mpf(0), mpf(0)]
        return [mpmath.sign(mpmath.cos(y)) * 0, mpmath.sign(mpmath.sin(y)) * 0]
    m = mpmath.exp(x)
    re, im = m * mpmath.cos(y), m * mpmath.sin(y)
    return [mpf(0) if abs(p) < mpf('1e-15') * m else p for p in (re, im)]


def g(x):
    x = float(x)
    if x == 0:
        return '0'
    if math.isinf(x):
        return 'inf' if x > 0 else '-inf'
    return '%.17g' % x


def shown(p):
    return '#' + g(p[0]) + 'i' + g(p[1])


def lit(z):
    if isinstance(z, tuple):
        return repr(float(z[0])) + 'i' + repr(float(z[1]))
    return repr(float(z)) if isinstance(z, float) else str(z)


def exact(z, e):
    return (lit(z) + ' ' + lit(e) + " POWER '' WRITE CLEAR.", shown(power(z, e)))


def close(z, e, k=None):
    p = power(z, e)
    m = mpmath.sqrt(p[0] ** 2 + p[1] ** 2)
    lam, t = log_of(z)
    c, d = e if isinstance(e, tuple) else (e, 0.0)
    k = k or max(8, math.ceil(2 * math.hypot(c, d) * float(mpmath.sqrt(lam ** 2 + t ** 2))))
    ref = repr(float(p[0])) + 'i' + repr(float(p[1]))
    return (lit(z) + ' ' + lit(e) + ' POWER ' + ref + ' SUBTRACT MAGNITUDE '
            + repr(math.ulp(float(m))) + ' DIVIDE ' + str(k) + " LESS '' WRITE CLEAR.", 'T')


def zero_parts(z, e):
    """Both parts 0, either sign: adding 0i0 makes every zero +0."""
    p = power(z, e)
    assert p[0] == 0 and p[1] == 0
    return (lit(z) + ' ' + lit(e) + " POWER 0.0i0.0 ADD '' WRITE CLEAR.", '#0i0')


def vector(zs, es):
    """An array-array, left-single or right-single form: a list or one item."""
    def side(v):
        return '( ' + ' '.join(lit(x) for x in v) + ' )' if isinstance(v, list) else lit(v)
    n = len(zs) if isinstance(zs, list) else len(es)
    zl = zs if isinstance(zs, list) else [zs] * n
    el = es if isinstance(es, list) else [es] * n
    return (side(zs) + ' ' + side(es) + " POWER '' WRITE CLEAR.",
            '( ' + ' '.join(shown(power(z, e)) for z, e in zip(zl, el)) + ' )')


N = -1.0
case('a complex base on the negative real axis: a huge exponent keeps its fraction (mpmath)', [
    exact((N, 0.0), 1e16),
    exact((N, 0.0), 5.5635913246772625e+25),
    exact((N, 0.0), (5.5635913246772625e+25, 0.0)),
    exact((N, 0.0), 9007199254740991.0),
    exact((N, 0.0), (9007199254740991.0, 0.0)),
    exact((N, 0.0), 1000000000000000.5),
    # ln|B| = 0: the angle is pi times c reduced modulo 2, so a few ulps.
    close((N, 0.0), (26852024795.256466, -3.072674737104091e-17), 4),
    exact((N, 0.0), (1e+16, -1.94892953007672)),
    exact((-3.0, 0.0), (1e17, 0.5)),
    exact((N, -0.0), 1e16),
    exact((N, 1e-17), 1e16),
    exact((N, -1e-17), 1000000000000000.5),
])

case('a whole exponent leaves no imaginary part; b = -0 is the angle +pi (mpmath)', [
    exact((-0.8387499131346674, 0.0), -11.0),
    exact((-0.8387499131346674, -0.0), -11.0),
    exact((-0.8387499131346674, 0.0), -11),
    exact((-0.6745286104453356, 0.0), 44.0),
    exact((-2.0, 0.0), 3),
    exact((-2.0, -0.0), 10),
    exact((-7.0, 0.0), -7),
    exact((-4.0, 1e-17), 2.5),
    exact((-4.0, -1e-17), 2.5),
    exact((N, -1e-17), (0.5, 0.0)),
    exact((-1e300, 0.0), 3),
    exact((-1e300, 0.0), 2.5),
])

def same(z, e):
    """The complex base on the axis against the real base a, part for part."""
    return (lit(z) + ' ' + lit(e) + ' POWER ' + lit(z[0]) + ' ' + lit(e)
            + " POWER SUBTRACT '' WRITE CLEAR.", '#0i0')


case('a base on the real axis gives what the real base gives (mpmath)', [
    close(-3.0, -2.75),
    close((-3.0, 0.0), -2.75),
    close((-3.0, -0.0), -2.75),
    same((-3.0, -0.0), -2.75),
    close(-2.0, (2.75, 9.41417494799376)),
    close((-2.0, 0.0), (2.75, 9.41417494799376)),
    same((-2.0, 0.0), (2.75, 9.41417494799376)),
    same((-0.7327292519496822, -0.0), (2.75, 9.41417494799376)),
    same((-8.0, 0.0), -7.350885114519676),
    exact(N, (1e16, 0.0)),
    exact((N, 0.0), (1e16, 0.0)),
])

case('a modulus that underflows to 0 gives 0 parts (mpmath)', [
    exact((-2.0, 0.0), -1e308),
    exact(-2.0, (-1e308, 0.0)),
    exact((1e-300, 0.0), (1e306, 1e306)),
    exact(1e-300, (1e306, 1e306)),
    exact((0.0, 0.0), (2.0, 3.0)),
    exact(0, (0.5, 1.0)),
    # mpmath gives -0 - 0i; the angle, about -2e18, keeps no digit of the
    # double logarithm, so only the zero parts are checked.
    zero_parts((-1.6848396300036475e+160, 4.331899320507017e+124),
               (-1.7976931348623157e+308, -5477483644728525.0)),
])

case('every form and loop, serial and split, takes the exact angle (mpmath)', [
    vector([(N, 0.0), (-2.0, -0.0), (-0.5, 0.0), (-4.0, 1e-17)], 3),
    vector((N, 0.0), [1e16, 9007199254740991.0, 1000000000000000.5, -3]),
    vector([(N, 0.0), (N, -0.0), (N, 1e-17), (-3.0, 0.0)],
           [(1e16, 0.0), (5.5635913246772625e+25, 0.0), 9007199254740991.0, -2]),
    vector([(-2.0, 0.0), (0.0, 0.0), (1e-300, 0.0)], [-1e308, (2.0, 3.0), (1e306, 1e306)]),
])

print('# POWER of a base on the negative real axis and of a modulus that')
print('# underflows to 0. Written by tests/cases/power_negative_axis_values.py:')
print('# mpmath at 400 bits on the exact double operands, parts rounded to')
print('# the nearest double; never run at test time.')
print()
print('\n'.join(out))
