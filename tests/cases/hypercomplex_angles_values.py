#!/usr/bin/env python3
"""Writes tests/cases/hypercomplex_angles.case: NATURALLOG of quaternions
and octonions near the negative real axis and with a vector part tiny or
huge beside the real part; EXPONENTIAL where e^a passes the largest double
beside subnormal parts, where e^a sin|v| / |v| or e^a falls below the normal
range, and where |v| of finite parts rounds past the largest double.

Expected values come from mpmath (1.3.0) at 400 bits on the exact double
operands, from the definitions log|q| + v/|v| atan2(|v|, a) and
e^a (cos|v| + v/|v| sin|v|). Where the system takes a sine below 1e-15 as
0, the parts are 0 here too. A |v| of finite parts that passes the largest
double only by rounding is that double (its sine and cosine taken there).
Printed with '%.10g' as the system prints, trailing zero parts left out;
a second line checks the result within 16 units in the last place of its
modulus (T), by SUBTRACT and MAGNITUDE. Run by hand when the cases change:
    python3 tests/cases/hypercomplex_angles_values.py > tests/cases/hypercomplex_angles.case
"""
import math

import mpmath
from mpmath import mp, mpf
from case_writer import out, case

mp.prec = 400
LETTERS = 'ijklmno'
DBL_MAX = 1.7976931348623157e308


def double(x):
    return float(x) if abs(x) < mpf(2) ** 1024 else (math.inf if x > 0 else -math.inf)


def g(x):
    x = double(x)
    if math.isinf(x):
        return 'inf' if x > 0 else '-inf'
    return '%.10g' % x


def num(p):
    p = [double(x) for x in p]
    while len(p) > 1 and p[-1] == 0:
        p.pop()
    return g(p[0]) + ''.join(LETTERS[k] + g(x) for k, x in enumerate(p[1:]))


def lit(p):
    return repr(float(p[0])) + ''.join(LETTERS[k] + repr(float(x)) for k, x in enumerate(p[1:]))


def norm(v):
    return mpmath.sqrt(sum(mpf(x) ** 2 for x in v))


def hlog(p):
    a, v = mpf(p[0]), [mpf(x) for x in p[1:]]
    m = norm(v)
    return [mpmath.log(norm(p))] + [x / m * mpmath.atan2(m, a) for x in v]


def hexp(p):
    a, v = mpf(p[0]), [mpf(x) for x in p[1:]]
    m = min(norm(v), mpf(DBL_MAX))
    # a huge |v| needs the bits of its exponent more for the reduction
    with mpmath.workprec(400 + max(0, int(mpmath.log(m, 2)))):
        co, sn = mpmath.cos(m), mpmath.sin(m)
    e = mpmath.exp(a)
    if abs(sn) < mpf('1e-15'):
        sn = 0
    # a zero part takes the signs of x and of sin|v| (+0 where negligible)
    return [e * co] + [e * sn * x / m if x != 0 and sn != 0 else
                       math.copysign(0.0, math.copysign(1, float(x)) * (-1 if sn < 0 else 1))
                       for x in p[1:]]


def within(expr, ref):
    """expr's value within 16 units in the last place of |ref| (LESS exact,
    #CT 0)."""
    r = [float(x) for x in ref]
    bound = 16 * math.ulp(float(norm(r)))
    return ('0.0 @#CT SET ' + expr + ' ' + lit(r) + ' SUBTRACT MAGNITUDE ' + repr(bound) + ' LESS.',
            'T')


def shown_log(p):
    """The display of the logarithm; where |q| is so near 1 that log|q| is
    below 1e-6 of the angle, its digits are those of the rounded sum of
    squares, and the real part is held by the check line alone."""
    want = hlog(p)
    text = num(want)
    if abs(want[0]) < mpf('1e-6') * norm(want[1:]):
        text = '{{[-0-9.e]+}}' + text[len(g(want[0])):]
    return text


def log_lines(items):
    lines = []
    for p in items:
        lines.append((lit(p) + ' NATURALLOG.', shown_log(p)))
        lines.append(within(lit(p) + ' NATURALLOG', hlog(p)))
    return lines


NEAR = [[-1.0, 0.0, 0.0, 1e-10],
        [-1.0, 0.0, 0.0, 1e-6],
        [-896839907.0710205, 0.0, 0.0, 2.0],
        [-1.4281103162981269e-142, 0.0, 0.0, 2.6811003072459857e-156, 0.0,
         2.2614589951464446e-156, -5.2668698337612874e-157, 3.590365596162256e-156],
        [-3.0, 0.5, -0.25, 1.0],
        [-712.6988173055739, 5e-324, 0.0, -6.120800156033683]]
case('NATURALLOG near the negative real axis keeps the digits of the angle (mpmath)',
     log_lines(NEAR) +
     [('( %s 2 ( %s ) ) NATURALLOG.' % (lit(NEAR[0]), lit(NEAR[3])),
       shown_log(NEAR[0]) + ' ' + g(mpmath.log(2)) + '  ( ' + num(hlog(NEAR[3])) + ' ) ')])

TINY_V = [[-1e300, 0.0, -1.4337217245489833e-252, 0.0, 0.0, 0.0, 0.0, 0.0],
          [-1.63206488888347e+293, 0.0, -1e-300, 0.0, 0.0, 0.0, 0.0, 0.0],
          [-1e300, 5e-324, 0.0, 0.0],
          [1e-320, 1e-320, 1e-320, 0.0],
          [-1e308, 1e308, 1e308, 1e308, 1e308, 1e308, 1e308, 1e308]]
case('NATURALLOG: a vector part tiny or huge beside the real part keeps its direction (mpmath)',
     log_lines(TINY_V) +
     [('( %s %s ) NATURALLOG.' % (lit(TINY_V[0]), lit(TINY_V[2])),
       num(hlog(TINY_V[0])) + ' ' + num(hlog(TINY_V[2])))])


def exp_lines(items):
    return [(lit(p) + ' EXPONENTIAL.', num(hexp(p))) for p in items]


WIDE = [[1e300, -5e-324, 3.305423463936668, 5.953429944195452],
        [5.0334294461304625e+110, 0.0, 5e-324, 2.2548955681673437],
        [800.0, 1.5e-323, 0.5, 0.0, -5e-324, 0.0, 1.0, 2.0],
        [1000.0, 3.141592653589793, 5e-324, 0.0]]
case('EXPONENTIAL past the largest e^a: a subnormal part meets e^a before it rounds away (mpmath)',
     exp_lines(WIDE) +
     [('( %s ( %s ) ) EXPONENTIAL.' % (lit(WIDE[0]), lit(WIDE[1])),
       num(hexp(WIDE[0])) + '  ( ' + num(hexp(WIDE[1])) + ' ) ')])

# |v| exact in doubles (5 2^170, 5 2^1020), as the sine of a huge |v|
# depends on its last digit.
SMALL_K = [[-700.0, 3 * 2.0 ** 170, 4 * 2.0 ** 170, 0.0],
           [-600.0, 3 * 2.0 ** 1020, 0.0, 0.0, -4 * 2.0 ** 1020, 1.5, 0.0, 0.0],
           [-744.1314915359239, -1.1568074118927925, 5e-324, 0.0],
           [-740.0, 0.75, 0.0, -1.0]]
case('EXPONENTIAL where e^a sin|v| / |v| or e^a falls below the normal range (mpmath)',
     exp_lines(SMALL_K) +
     [(lit(p) + ' EXPONENTIAL ' + lit([float(x) for x in hexp(p)]) +
       ' SUBTRACT MAGNITUDE ' + repr(float(norm(hexp(p)))) + ' DIVIDE 1e-13 LESS.', 'T')
      for p in SMALL_K[:2]])

HUGE_V = [[-1e-160, -1.4648890702316404, 4.0, -6.324503819386047, -1.7976931348623157e+308,
           0.0, -6.788762544079926e+301, -7.6322048474544044e-31],
          [0.0, 1.7976931348623157e+308, -5.616840432989141, -2.8451582620985905, 1.0, -28.0,
           -1.1114273963150218e+301, 1.4282966578027609e+228]]
case('EXPONENTIAL: a |v| of finite parts rounding past the largest double is that double (mpmath)',
     exp_lines(HUGE_V) +
     [('( %s %s ) EXPONENTIAL.' % (lit(HUGE_V[0]), lit(HUGE_V[1])),
       num(hexp(HUGE_V[0])) + ' ' + num(hexp(HUGE_V[1])))])

print('# NATURALLOG of quaternions and octonions near the negative real axis and')
print('# with vector parts tiny or huge beside the real part; EXPONENTIAL past the')
print('# range of e^a, of e^a sin|v| / |v| and of |v|.')
print('# Written by tests/cases/hypercomplex_angles_values.py (mpmath at 400 bits')
print('# on the exact double operands); never run at test time.')
print()
print('\n'.join(out))
