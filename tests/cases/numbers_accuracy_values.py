#!/usr/bin/python3
"""Writes tests/cases/numbers_accuracy.case: numbers where a plain formula
overflows, cancels or loses the fraction. Expected values come from mpmath
at 60 digits on the exact double operands (Debian's python3-mpmath), or are
exact by construction where the comment says so; printed with '%.10g' as
the system prints. Where ten digits cannot show the accuracy, a second line
checks |x - ref| / |ref| < 1e-13 against the mpmath value ref (T). Run by
hand when the cases change:
    /usr/bin/python3 tests/cases/numbers_accuracy_values.py > tests/cases/numbers_accuracy.case
"""
import mpmath
from mpmath import mp, mpf, mpc
from case_writer import out, case

mp.dps = 60

def g(x):
    x = float(x)
    if x != x:
        return '{{-?}}nan'
    s = '%.10g' % x
    return '0' if s == '-0' else s

def num(v):
    if isinstance(v, mpc) or isinstance(v, complex):
        re, im = mpmath.re(v), mpmath.im(v)
        return g(re) if im == 0 else g(re) + 'i' + g(im)
    return g(v)

def lit(x):
    return repr(float(x))

def clit(z):
    return repr(float(z.real)) + 'i' + repr(float(z.imag))


def close(expr, ref):
    """expr's value within 1e-13 of the mpmath value ref."""
    if isinstance(ref, mpc):
        r = clit(complex(ref)) if mpmath.im(ref) != 0 else lit(mpmath.re(ref))
    else:
        r = lit(ref)
    m = repr(float(abs(ref)))
    return (expr + ' ' + r + ' SUBTRACT MAGNITUDE ' + m + ' DIVIDE 1e-13 LESS.', 'T')

def binom(a, b):
    return mpmath.binomial(b, a)

# ---- BINOMIAL, complex path.
B = []
for a, b in [((2, 0), (200.5, 0)), ((2, 0), (1000, 0)), ((2, 1), (200.5, 0)),
             ((0.5, 0.5), (1e6, 10)), ((150.5, 2), (300, 0)), ((-0.5, 1), (-1000.25, 1.5)),
             ((0.5, 0), (1e6, 0))]:
    v = binom(mpc(*a), mpc(*b))
    p = '%s %s BINOMIAL' % (clit(complex(*a)), clit(complex(*b)))
    B.append((p + '.', num(v)))
    B.append(close(p, v))
case('BINOMIAL of complex items: no overflow where the result fits, zero imaginary parts give '
     'the real pair (mpmath.binomial)', B)

# ---- BINOMIAL, real path: a large b, a non-integral a.
R = []
for a, b in [(0.5, 1e6), (0.5, 1000000000000000.5), (2.5, 1e16), (-0.5, 1e6), (3.25, -1000000.5),
             (1000000.5, 3.25), (-1000000.5, 3.25), (0.13607695573891476, -615530074183704.88),
             (0.5, 300.0), (300.5, 600.0), (7.5, 1e15)]:
    v = binom(mpf(a), mpf(b))
    p = '%s %s BINOMIAL' % (lit(a), lit(b))
    R.append((p + '.', num(v)))
    R.append(close(p, v))
case('BINOMIAL of reals with a large b or a large a (mpmath.binomial)', R)

case('BINOMIAL of integral pairs stays exact (exact integers)',
     [('10 30 BINOMIAL.', '30045015'), ('2 1000000 BINOMIAL 499999500000 SUBTRACT.', '0'),
      ('3 -5 BINOMIAL.', '-35'), ('-7 -3 BINOMIAL.', '15')])

# ---- Moduli.
M = []
l, r = mpc(8.38666999667445, 3.1130379437359004), mpc(2.1996511499602654e+298, 3.26886134827115e-06)
M.append(('8.38666999667445i3.1130379437359004 2.1996511499602654e+298i3.26886134827115e-06 DIVIDE.',
          num(l / r)))
M.append(close('8.38666999667445i3.1130379437359004 2.1996511499602654e+298i3.26886134827115e-06 DIVIDE',
               l / r))
M.append(('1e-300i1e-300 3e-300i4e-300 DIVIDE.', num(mpc('1e-300', '1e-300') / mpc('3e-300', '4e-300'))))
# (2 / 1e200) (1 - k) * 1e200 / 2: exactly 1 - k.
M.append(('2e200i0j0k0 1e200i0j0k1e200 DIVIDE.', '1i0j0k-1'))
M.append(('1e200i0 2e200i0 LESS.', 'T'))
M.append(('1e200i1e200 2e200i0 LESS.', 'T'))
M.append(('3e-200i4e-200 4e-200i3e-200 NOTGREATER.', 'T'))
M.append(('3e200i4e200 4.9e200 MAXIMUM.', '3e+200i4e+200'))
M.append(('3e-200i4e-200 4.9e-200 MINIMUM.', '4.9e-200'))
M.append(('3e200i4e200 6e200i8e200 EQUIVALENT.', '0'))
q = [mpf('1e300')] * 4
n = mpmath.sqrt(sum(x * x for x in q))
ang = mpmath.atan2(mpmath.sqrt(3) * mpf('1e300'), mpf('1e300'))
M.append(('1e300i1e300j1e300k1e300 NATURALLOG.',
          g(mpmath.log(n)) + ('i' + g(ang / mpmath.sqrt(3))) + 'j' + g(ang / mpmath.sqrt(3)) + 'k' +
          g(ang / mpmath.sqrt(3))))
z = mpc(1.0, 6.6277319838089065e+258)
M.append(('1.0i6.6277319838089065e+258 NATURALLOG.', num(mpmath.log(z))))
M.append(('1e200i1e200 0.5 POWER.', num(mpmath.sqrt(mpc('1e200', '1e200')))))
M.append(('3e200i4e200 0.5 POWER.', num(mpmath.sqrt(mpc('3e200', '4e200')))))
case('moduli and signed magnitudes whose squares overflow or underflow (mpmath; DIVIDE of '
     'quaternions exact)', M)

# ---- POWER of a negative base by a huge exponent: the angle pi e, e mod 2.
P = []
for e in [582949142552916.5, 4503599627370495.5, 1000000000000000.375]:
    v = mpmath.exp(1j * mpmath.pi * mpf(e))
    re, im = mpmath.re(v), mpmath.im(v)
    re = 0 if abs(re) < 1e-15 else re
    im = 0 if abs(im) < 1e-15 else im
    P.append(('-1 %s POWER.' % lit(e), g(re) + 'i' + g(im)))
v = mpmath.power(mpf(-2), mpf(1000.5))
P.append(('-2 1000.5 POWER.', '0i' + g(mpmath.im(v))))
P.append(('-1 582949142552916.5i0 POWER.', '0i1'))
case('POWER of a negative base by a huge exponent: the angle from the exponent reduced mod 2 '
     '(mpmath.exp(i pi e))', P)

# ---- RESIDUE in range for huge dividends.
mp.prec = 2200
Q = []
for x, y in [(1e300, 22450614.69791135), (-1e300, 22450614.69791135), (1e300, -22450614.69791135),
             (1e20, 3.7), (-1e20, 3.7), (2 ** 60 + 2 ** 10, 0.1), (1e300, 1e-300)]:
    X, Y = mpf(x), mpf(y)
    v = X - Y * mpmath.floor(X / Y)
    Q.append(('%s %s RESIDUE.' % (lit(x), lit(y)), g(v)))
    p = '%s %s RESIDUE' % (lit(x), lit(y))
    Q.append(('%s DUP 0 NOTLESS SWAP %s NOTGREATER AND.' % (p, lit(y)) if y > 0 else
              '%s DUP 0 NOTGREATER SWAP %s NOTLESS AND.' % (p, lit(y)), 'T'))
mp.dps = 60
Q.append(('-1e-20 1.0 RESIDUE.', '1'))
Q += [('7.5 2 RESIDUE.', '1.5'), ('-7.5 2.0 RESIDUE.', '0.5'), ('7.5 -2.0 RESIDUE.', '-0.5')]
case('RESIDUE of reals lies from 0 to the modulus, also for huge dividends (exact remainders, '
     'mpmath at 2200 bits)', Q)

# ---- Edges.
case('EXPONENTIAL keeps a zero imaginary part; the square root of -inf is 0 + inf i '
     '(exact: e^x with x huge is inf)',
     [('1.3e60i0 EXPONENTIAL.', 'inf'), ('1000i0 EXPONENTIAL.', 'inf'), ('-1000i0 EXPONENTIAL.', '0'),
      ('1i0 EXPONENTIAL.', g(mpmath.e)), ('-Inf 0.5 POWER.', '0iinf'), ('-Inf 0.5i0 POWER.', '0iinf'), ('-Inf 0.25 POWER.', 'infiinf'),
      ('-4 0.5 POWER.', '0i2')])

# ---- CIRCULAR's complex functions, as they are.
C = []
for z, s, f in [(mpc('1e-300', '1e-300'), 1, mpmath.sin), (mpc('1e-20', '1e-20'), -1, mpmath.asin),
                (mpc(2, '1e-300'), -2, mpmath.acos), (mpc(2, '-1e-300'), -2, mpmath.acos),
                (mpc(2, '1e-300'), -7, mpmath.atanh), (mpc(2, '-1e-300'), -7, mpmath.atanh),
                (mpc(0.5, 3), -6, mpmath.acosh)]:
    C.append(('%s %d CIRCULAR.' % (clit(complex(z)), s), num(f(z))))
C += [('1i1000 3 CIRCULAR.', '0i1'), ('1i-1000 3 CIRCULAR.', '0i-1'),
      ('1000i1 7 CIRCULAR.', '1'), ('-1000i1 7 CIRCULAR.', '-1')]
case("CIRCULAR's complex functions: tiny parts kept, the branch side by the sign of the "
     'imaginary part, tan and tanh at their limits (mpmath; limits exact)', C)

print('# Numbers where a plain formula overflows, cancels or loses the fraction.')
print('# Written by tests/cases/numbers_accuracy_values.py (mpmath at 60 digits on')
print('# the exact double operands); never run at test time.')
print()
print('\n'.join(out))
