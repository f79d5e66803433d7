#!/usr/bin/env python3
"""Writes tests/cases/moduli_angles.case: moduli whose squares leave the
range of doubles, angle parts that are small but not small beside the other
part, and e^x, cosh and sinh past the largest double beside a factor that
brings the product back. Expected values come from mpmath at 60 digits on
the exact double operands (mpmath 1.3.0); quaternion and octonion
exponentials and logarithms from their definitions e^a (cos|v| + v/|v|
sin|v|) and log|q| + v/|v| atan2(|v|, a), evaluated in mpmath. Printed with
'%.10g' as the system prints, trailing zero parts left out; where the
system takes a cosine or sine below 1e-15 as 0 (EXPONENTIAL, POWER), parts
below 1e-15 of the modulus are 0 here too. Where ten digits cannot show the
accuracy, a second line checks |x - ref| / |ref| < 1e-13 (T). Run by hand
when the cases change:
    python3 tests/cases/moduli_angles_values.py > tests/cases/moduli_angles.case
"""
import mpmath
from mpmath import mp, mpf, mpc
from case_writer import out, case

mp.dps = 60

LETTERS = 'ijklmno'
POLAR_LETTERS = 'pqrstuv'


def g(x):
    x = float(x)
    if x != x:
        return '{{-?}}nan'
    s = '%.10g' % x
    return '0' if s == '-0' else s


def parts_of(v):
    if isinstance(v, (list, tuple)):
        return [mpf(p) for p in v]
    if isinstance(v, mpc):
        return [mpmath.re(v), mpmath.im(v)]
    return [mpf(v)]


def num(v, clean=False):
    """The printed form of a number given as a real, an mpc or a list of parts."""
    p = parts_of(v)
    if clean:
        m = mpmath.sqrt(sum(x * x for x in p))
        p = [mpf(0) if abs(x) < mpf('1e-15') * m else x for x in p]
    while len(p) > 1 and p[-1] == 0:
        p.pop()
    s = g(p[0])
    for letter, x in zip(LETTERS, p[1:]):
        s += letter + g(x)
    return s


def polar(p):
    """The printed polar form of (r, angle, ...)."""
    while len(p) > 1 and p[-1] == 0:
        p = p[:-1]
    s = g(p[0])
    for letter, x in zip(POLAR_LETTERS, p[1:]):
        s += letter + g(x)
    return s


def lit(parts):
    s = repr(float(parts[0]))
    for letter, x in zip(LETTERS, parts[1:]):
        s += letter + repr(float(x))
    return s


def close(expr, ref):
    """expr's value within 1e-13 of the value ref (a list of parts)."""
    p = parts_of(ref)
    m = mpmath.sqrt(sum(x * x for x in p))
    return (expr + ' ' + lit(p) + ' SUBTRACT MAGNITUDE ' + repr(float(m)) + ' DIVIDE 1e-13 LESS.',
            'T')


def norm(p):
    return mpmath.sqrt(sum(mpf(x) ** 2 for x in p))


def direction(p):
    n = norm(p)
    return [mpf(x) / n for x in p]


def reciprocal(p):
    n2 = norm(p) ** 2
    return [mpf(p[0]) / n2] + [-mpf(x) / n2 for x in p[1:]]


def hexp(p):
    a, v = mpf(p[0]), [mpf(x) for x in p[1:]]
    m = norm(v)
    return [mpmath.exp(a) * mpmath.cos(m)] + [mpmath.exp(a) * mpmath.sin(m) * x / m for x in v]


def hlog(p):
    a, v = mpf(p[0]), [mpf(x) for x in p[1:]]
    m = norm(v)
    t = mpmath.atan2(m, a)
    return [mpmath.log(norm(p))] + [x / m * t for x in v]


def c(a, b):
    return mpc(mpf(a), mpf(b))


def cpow(z, e):
    return mpmath.exp(e * mpmath.log(z))


def finite(v):
    return all(mpmath.isfinite(x) and abs(x) < mpf(2) ** 1024 for x in parts_of(v))


# ---- Moduli without overflow or underflow of the squares.

Q1 = [1e300, 1e300, 1e300, 1e300]
O_TINY = [1e-170] * 8
case('MAGNITUDE of items whose squares overflow or underflow, alone, mixed and nested (mpmath)',
     [('4e300i3e300 MAGNITUDE.', g(norm([4e300, 3e300]))),
      ('1e-200i1e-200 MAGNITUDE.', g(norm([1e-200, 1e-200]))),
      ('1e300i1e300j1e300k1e300 MAGNITUDE.', g(norm(Q1))),
      (lit(O_TINY) + ' MAGNITUDE.', g(norm(O_TINY))),
      ('( 4e300i3e300 2 1e300i1e300j1e300k1e300 ) MAGNITUDE.',
       g(norm([4e300, 3e300])) + ' 2 ' + g(norm(Q1))),
      ('( ( 4e300i3e300 1e-200i1e-200 ) 7 ) MAGNITUDE.',
       ' ( ' + g(norm([4e300, 3e300])) + ' ' + g(norm([1e-200, 1e-200])) + ' )  7')])

Q_TINY = [3e-200, 0, 4e-200, 0]
O_BIG = [1e300] * 8
case('DIRECTION of items whose squares overflow or underflow (mpmath)',
     [('3e300i4e300 DIRECTION.', num(direction([3e300, 4e300]))),
      ('3e-200i4e-200 DIRECTION.', num(direction([3e-200, 4e-200]))),
      ('0i-1e-300 DIRECTION.', num(direction([0, -1e-300]))),
      (lit(Q_TINY) + ' DIRECTION.', num(direction(Q_TINY))),
      (lit(O_BIG) + ' DIRECTION.', num(direction(O_BIG))),
      ('( 3e300i4e300 -2 3e-200i0j4e-200 ) DIRECTION.',
       num(direction([3e300, 4e300])) + ' -1 ' + num(direction(Q_TINY))),
      ('( ( 0i-1e-300 ) 1 ) DIRECTION.', ' ( ' + num(direction([0, -1e-300])) + ' )  1')])

Q_R = [1e-200, -2e-200, 2e-200, 4e-200]
case('RECIPROCAL of items whose squares overflow or underflow (mpmath)',
     [('1e300i1e300 RECIPROCAL.', num(reciprocal([1e300, 1e300]))),
      ('1e-200i1e-200 RECIPROCAL.', num(reciprocal([1e-200, 1e-200]))),
      ('1e300i1e300j1e300k1e300 RECIPROCAL.', num(reciprocal(Q1))),
      (lit(Q_R) + ' RECIPROCAL.', num(reciprocal(Q_R))),
      (lit(O_TINY) + ' RECIPROCAL.', num(reciprocal(O_TINY))),
      ('( 1e300i1e300 4 ) RECIPROCAL.', num(reciprocal([1e300, 1e300])) + ' 0.25')])

z1, b1 = c(-8.33e173, 2.33), mpf(2.88e61)
case('LOGARITHM with a complex side whose squares overflow (mpmath)',
     [('-8.33e173i2.33 2.88e61 LOGARITHM.', num(mpmath.log(z1) / mpmath.log(b1))),
      close('-8.33e173i2.33 2.88e61 LOGARITHM', mpmath.log(z1) / mpmath.log(b1)),
      ('2.88e61 -8.33e173i2.33 LOGARITHM.', num(mpmath.log(b1) / mpmath.log(z1))),
      ('1e-200i1e-200 3e200i4e200 LOGARITHM.',
       num(mpmath.log(c(1e-200, 1e-200)) / mpmath.log(c(3e200, 4e200))))])

Q_E = [709.9, 1, 0, 1]
O_E = [0, 1e300, 0, 0, 0, 0, 0, 1e300]
Q_L = [5e-324, 0, 0, 5e-324]
Q_LB = [1e308, 1e308, 1e308, 1e308]
case('quaternion and octonion EXPONENTIAL and NATURALLOG where r or |v| overflow or underflow (mpmath)',
     [('0i1e300j1e300k0 EXPONENTIAL MAGNITUDE.', '1'),
      (lit(O_E) + ' EXPONENTIAL MAGNITUDE.', '1'),
      (lit(Q_E) + ' EXPONENTIAL.', num(hexp(Q_E))),
      close(lit(Q_E) + ' EXPONENTIAL', hexp(Q_E)),
      (lit(Q_L) + ' NATURALLOG.', num(hlog(Q_L))),
      (lit(Q_LB) + ' NATURALLOG.', num(hlog(Q_LB))),
      (lit(O_TINY) + ' NATURALLOG.', num(hlog(O_TINY))),
      ('( 2 ' + lit(Q_L) + ' ) NATURALLOG.', g(mpmath.log(2)) + ' ' + num(hlog(Q_L)))])

O_P = [0, 0, 0, 0, 0, 0, 1e-200, 1e-200]


def polar_octo(p):
    n = len(p)
    while p[n - 1] == 0:
        n -= 1
    r = [norm(p)]
    for k in range(1, n - 1):
        r.append(mpmath.atan2(norm(p[k:n]), mpf(p[k - 1])))
    r.append(mpmath.atan2(mpf(p[n - 1]), mpf(p[n - 2])))
    return r


case('the polar form of items whose squares underflow (mpmath)',
     [('1e-300i1e-300 POLAR.', polar([norm([1e-300, 1e-300]), mpmath.atan2(1e-300, 1e-300)])),
      (lit(O_P) + ' POLAR.', polar(polar_octo(O_P)))])

# ---- Angles: a part vanishes only beside a larger one.

case('NATURALLOG keeps the angle of a small item; the side of the negative real axis follows the sign of b (mpmath)',
     [('0i1e-100 NATURALLOG.', num(mpmath.log(c(0, 1e-100)))),
      ('1e-300i1e-300 NATURALLOG.', num(mpmath.log(c(1e-300, 1e-300)))),
      ('-1e-300i1e-300 NATURALLOG.', num(mpmath.log(c(-1e-300, 1e-300)))),
      ('-2i-1e-17 NATURALLOG.', num(mpmath.log(c(-2, -1e-17)))),
      ('-2i1e-17 NATURALLOG.', num(mpmath.log(c(-2, 1e-17)))),
      ('-2i-0.0 NATURALLOG.', num(mpc(mpmath.log(2), mpmath.pi))),
      ('1i1e-17 NATURALLOG.', '0'),
      ('0i1e-100j0k0 NATURALLOG.', num(hlog([0, 1e-100, 0, 0]))),
      ('( 0i1e-100 2 -1e-300i1e-300 ) NATURALLOG.',
       num(mpmath.log(c(0, 1e-100))) + ' ' + g(mpmath.log(2)) + ' ' +
       num(mpmath.log(c(-1e-300, 1e-300)))),
      ('( ( 1e-300i1e-300 ) 1 ) NATURALLOG.', ' ( ' + num(mpmath.log(c(1e-300, 1e-300))) + ' )  0')])

case('POWER, SQRT and ROOT of a small complex base keep its angle (mpmath)',
     [('0i1e-20 SQRT.', num(mpmath.sqrt(c(0, 1e-20)), True)),
      ('0i1e-20 2 ROOT.', num(mpmath.sqrt(c(0, 1e-20)), True)),
      ('0i6.5e-19 -9.35e-7i0 POWER.', num(cpow(c(0, 6.5e-19), mpf(-9.35e-7)), True)),
      close('0i6.5e-19 -9.35e-7i0 POWER', cpow(c(0, 6.5e-19), mpf(-9.35e-7))),
      ('-4i-1e-17 SQRT.', num(mpmath.sqrt(c(-4, -1e-17)), True)),
      ('-4i1e-17 SQRT.', num(mpmath.sqrt(c(-4, 1e-17)), True)),
      ('( 0i1e-20 4 ) SQRT.', num(mpmath.sqrt(c(0, 1e-20)), True) + ' 2')])

case('LOGARITHM and the polar form keep the angle of a small item (mpmath)',
     [('0i1e-100 10 LOGARITHM.', num(mpmath.log(c(0, 1e-100)) / mpmath.log(10))),
      ('-1i-1e-17 POLAR.', polar([1, -mpmath.pi])),
      ('0i0j1e-200k1e-200 POLAR.', polar([norm([1e-200, 1e-200]), 0, mpmath.pi / 2, mpmath.pi / 4]))])

# ---- log |z| and e^x past the largest double.

zl = c(-1.63e308, -1.54e308)
zs = c(1.7e308, -1.7e308)
case('log |z| from the scaled parts, never from |z| (mpmath)',
     [('-1.63e308i-1.54e308 NATURALLOG.', num(mpmath.log(zl))),
      close('-1.63e308i-1.54e308 NATURALLOG', mpmath.log(zl)),
      ('1.7e308i-1.7e308 SQRT.', num(mpmath.sqrt(zs), True)),
      close('1.7e308i-1.7e308 SQRT', mpmath.sqrt(zs)),
      ('1.7e308i1.7e308 LOG10.', num(mpmath.log(c(1.7e308, 1.7e308)) / mpmath.log(10))),
      ('1e-305i0 LOG10.', num(mpmath.log(mpf(1e-305)) / mpmath.log(10))),
      close('1e-305i0 LOG10', mpmath.log(mpf(1e-305)) / mpmath.log(10))])

ze = c(710, 0.785)
zp = c(1e300, 1e300)
E_P = 1.0273
assert finite(cpow(zp, mpf(E_P)))
case('e^a past the largest double beside a factor below 1; a zero part stays 0 (mpmath)',
     [('710i0.785 EXPONENTIAL.', num(mpmath.exp(ze))),
      close('710i0.785 EXPONENTIAL', mpmath.exp(ze)),
      ('( 710i0.785 1 ) EXPONENTIAL.', num(mpmath.exp(ze)) + ' ' + g(mpmath.e)),
      ('710.5i0.5 SINH.', num(mpmath.sinh(c(710.5, 0.5)))),
      close('710.5i0.5 SINH', mpmath.sinh(c(710.5, 0.5))),
      ('-710.5i2 COSINH.', num(mpmath.cosh(c(-710.5, 2)))),
      ('710.5i0.5j2k3 SINH.', num(mpmath.sinh(c(710.5, 0.5))) + 'j2k3'),
      ('0i800 SIN.', '0iinf'),
      ('1e300i1e300 ' + repr(E_P) + ' POWER.', num(cpow(zp, mpf(E_P)), True)),
      close('1e300i1e300 ' + repr(E_P) + ' POWER', cpow(zp, mpf(E_P)))])

# ---- CIRCULAR: the square roots of its stated formulas drop a part only
# beside the other, from scaled moduli; the inverse functions at small and
# huge parts (their references at 1500 digits, as 60 lose the tiny parts of
# atan and atanh to cancellation inside mpmath).


def w_root(s, z):
    return {0: mpmath.sqrt(1 - z * z), 4: mpmath.sqrt(z * z + 1),
            -4: (z + 1) * mpmath.sqrt((z - 1) / (z + 1))}[s]


ROOTS = [(0, 1, 5e-18), (0, 1, -5e-18), (4, 1e-17, 1), (-4, 1, 1e-17), (0, 2, 1e-20),
         (0, 1e100, 1e100), (4, 1e100, 1e100)]
case('CIRCULAR 0, 4 and -4 keep a root part that does not vanish beside the other (mpmath)',
     [('%ri%r %d CIRCULAR.' % (a, b, s), num(w_root(s, c(a, b)), True)) for s, a, b in ROOTS] +
     [('1i5e-18j2k3 0 CIRCULAR.', num(w_root(0, c(1, 5e-18)), True) + 'j2k3')])

# Past 2^500 the squares of z would overflow; near z = -1 the root of -4 is
# about sqrt(2 (z + 1)), far above what a double shows beside 0.
WIDE = [(0, 1e160, 1), (0, -1e300, -1e-300), (0, 0, -1e200), (0, 1e300, 0), (4, 1e160, 1),
        (4, -1e300, 3e299), (4, 0, 1e200), (-4, 1e160, 1), (-4, -1e300, -1e-300),
        (-4, -1, 1e-17), (-4, -1, -1e-9), (-4, -1, 1e-170), (-4, -1 + 2.0 ** -52, 1e-12)]
case('CIRCULAR 0, 4 and -4 where z^2 would overflow, and -4 near z = -1 (mpmath)',
     [('%ri%r %d CIRCULAR.' % (a, b, s), num(w_root(s, c(a, b)))) for s, a, b in WIDE] +
     [('-1i0 -4 CIRCULAR.', '0'),
      ('1e160i1j2k3 0 CIRCULAR.', num(w_root(0, c(1e160, 1))) + 'j2k3'),
      ('-1i1e-17j2k3 -4 CIRCULAR.', num(w_root(-4, c(-1, 1e-17))) + 'j2k3'),
      ('( 1e160i1 0.5 -1e300i3e299 ) 4 CIRCULAR.',
       num(w_root(4, c(1e160, 1))) + ' ' + g(mpmath.sqrt(mpf(1.25))) + ' ' +
       num(w_root(4, c(-1e300, 3e299)))),
      ('( -1i1e-17 2 ) -4 CIRCULAR.', num(w_root(-4, c(-1, 1e-17))) + ' ' + g(mpmath.sqrt(3)))])

INVERSES = [(-1, mpmath.asin), (-2, mpmath.acos), (-3, mpmath.atan), (-5, mpmath.asinh),
            (-6, mpmath.acosh), (-7, mpmath.atanh)]
SMALL_HUGE = [(1e-300, 1e-300), (0, 1e-100), (1e300, 1e300), (-1e-300, 1e-300)]
lines = []
with mp.workdps(1500):
    for s, f in INVERSES:
        vals = [f(c(a, b)) for a, b in SMALL_HUGE]
        lines.append(('(%s) %d CIRCULAR.' % (' '.join('%ri%r' % p for p in SMALL_HUGE), s),
                      ' '.join(num(v) for v in vals)))
case('the inverse circle functions at small and huge parts (mpmath)', lines)

with mp.workdps(100):
    G = [mpmath.gamma(c(5, 1e-17)), mpmath.gamma(c(5, 1e-16))]
case('FACTORIAL keeps a tiny imaginary part where #CT is 0 (mpmath)',
     [('0.0 @#CT SET 4i1e-17 FACTORIAL.', num(G[0])),
      ('4i1e-16 FACTORIAL.', num(G[1]))])

print('# Moduli whose squares leave the range of doubles, small angle parts,')
print('# and e^x past the largest double beside a factor below 1.')
print('# Written by tests/cases/moduli_angles_values.py (mpmath at 60 digits on')
print('# the exact double operands); never run at test time.')
print()
print('\n'.join(out))
