#!/usr/bin/env python3
"""Writes tests/cases/circular_signs.case: CIRCULAR's complex functions on
the axes, where a part of the result is zero and its sign is the one the
formulas' zero tests give (the real root of a w without imaginary part, the
logarithm of a modulus of exactly 1 negated or not, the angle 0 of a
positive real number, the +0 of a quotient of two real numbers), and -4
beside the largest double.

Each row below names the sign of every zero part; the other parts are the
true values from mpmath 1.3.0 at 400 bits on the exact double operands,
written as either of the two doubles next to the true value (%.17g, as
'' WRITE prints). Where a formula's own value cancels, overflows or drops a
tiny part (its value is not the true one), the row is marked "accurate": the
part is the true value and the zero keeps the formula's sign. A NaN part is
matched whatever its sign bit. Every row runs as a complex item alone and,
unless its result has a NaN, as components 0 and 1 of a quaternion whose
components 2 and 3 are carried, in a vector per selector, and in one vector
of mixed kinds against a vector of selectors; the runner runs each case
split over three units as well.
Run by hand when the cases change:
    python3 tests/cases/circular_signs_values.py > tests/cases/circular_signs.case
"""
import math
import re

import mpmath
from mpmath import mp, mpf, mpc

mp.prec = 400

# (selector, a, b, real part, imaginary part, note): a part is '+0', '-0',
# 'inf', '-inf', 'nan' or an mpmath expression in x = a and y = b.
ROWS = [
    (0, 0.0, 0.0, '1', '+0', ''),
    (0, 0.5, -0.0, 'sqrt(0.75)', '+0', ''),
    (0, 2.0, 0.0, '+0', 'sqrt(3)', ''),
    (0, -2.0, 0.0, '+0', 'sqrt(3)', ''),
    (0, 0.0, 1.0, 'sqrt(2)', '+0', ''),
    (0, 0.0, -1.0, 'sqrt(2)', '+0', ''),
    (0, 1.0, 0.0, '+0', '-0', ''),
    (0, -1.0, 0.0, '+0', '-0', ''),
    (0, 3.0, 0.0, '+0', 'sqrt(8)', ''),
    (0, 3.0, 1e-17, '+0', '-sqrt(8)', ''),
    (0, 0.5, 1e-17, 'sqrt(0.75)', '+0', ''),
    (0, 'nan', 0.0, '+0', 'nan', ''),
    (0, 'inf', 0.0, '+0', 'inf', ''),
    (0, '-inf', 0.0, '+0', 'inf', ''),
    (0, 0.0, 1e200, 'y', '+0', 'accurate'),
    (4, 0.0, 0.0, '1', '+0', ''),
    (4, 2.0, 0.0, 'sqrt(5)', '+0', ''),
    (4, -2.0, 0.0, 'sqrt(5)', '+0', ''),
    (4, 0.0, 1.0, '+0', '-0', ''),
    (4, 0.0, -1.0, '+0', '-0', ''),
    (4, 0.0, 2.0, '+0', 'sqrt(3)', ''),
    (4, 0.0, -2.0, '+0', 'sqrt(3)', ''),
    (4, 1e-15, 2.0, '+0', 'sqrt(3)', ''),
    (4, -1e-15, 2.0, '+0', '-sqrt(3)', ''),
    (4, 3.0, 1e-17, 'sqrt(10)', '+0', ''),
    (4, 'nan', 0.0, '+0', 'nan', ''),
    (4, 'inf', 0.0, 'inf', '+0', ''),
    (4, 1e300, -0.0, 'x', '+0', 'accurate'),
    (4, -1e300, 0.0, '-x', '+0', 'accurate'),
    (-4, 2.0, 0.0, 'sqrt(3)', '+0', ''),
    (-4, -2.0, 0.0, '-sqrt(3)', '+0', ''),
    (-4, -3.0, 0.0, '-sqrt(8)', '+0', ''),
    (-4, 1.0, 0.0, '+0', '+0', ''),
    (-4, -1.0, 0.0, '+0', '+0', ''),
    (-4, 0.0, 0.0, '+0', '1', ''),
    (-4, 0.5, 0.0, '+0', 'sqrt(0.75)', ''),
    (-4, -0.5, 0.0, '+0', 'sqrt(0.75)', ''),
    (-4, 0.0, 1.0, '+0', 'sqrt(2)', ''),
    (-4, 0.0, -1.0, '+0', '-sqrt(2)', ''),
    (-4, 1e300, 0.0, 'sqrt(x*x-1)', '+0', ''),
    (1, 0.0, 0.0, '+0', '+0', ''),
    (1, 3.141592653589793, 0.0, 'sin(x)', '-0', ''),
    (1, 0.0, 800.0, '+0', 'sinh(y)', 'accurate'),
    (2, 0.0, 0.0, '1', '-0', ''),
    (2, 1.5707963267948966, 0.0, 'cos(x)', '-0', ''),
    (2, 2.0, 0.0, 'cos(x)', '-0', ''),
    (2, 0.0, 1000.0, 'cosh(y)', '-0', 'accurate'),
    (3, 0.0, 0.0, '+0', '+0', ''),
    (3, -0.0, 0.0, '-0', '+0', ''),
    (3, 0.0, -0.0, '+0', '+0', ''),
    (3, 0.5, 0.0, 'tan(x)', '+0', ''),
    (3, 2.0, 0.0, 'tan(x)', '+0', ''),
    (3, 2.0, -0.0, 'tan(x)', '+0', ''),
    (3, 1.5707963267948966, 0.0, 'tan(x)', '+0', ''),
    (3, 0.0, 0.5, '+0', 'tanh(y)', ''),
    (3, 0.0, -1.5, '+0', 'tanh(y)', ''),
    (3, -0.0, 0.5, '-0', 'tanh(y)', ''),
    (5, 0.0, 0.0, '+0', '+0', ''),
    (6, 0.0, 0.0, '1', '+0', ''),
    (6, 0.0, -1.5, 'cos(y)', '-0', ''),
    (6, 1000.0, 0.0, 'cosh(x)', '+0', 'accurate'),
    (7, 0.0, 0.0, '+0', '+0', ''),
    (7, -0.0, 0.0, '-0', '+0', ''),
    (7, 0.0, -0.0, '+0', '+0', ''),
    (7, 0.5, 0.0, 'tanh(x)', '+0', ''),
    (7, 2.0, 0.0, 'tanh(x)', '+0', ''),
    (7, -2.0, -0.0, 'tanh(x)', '+0', ''),
    (7, 20.0, 0.0, 'tanh(x)', '+0', ''),
    (7, 800.0, 0.0, '1', '+0', 'accurate'),
    (7, 0.0, 0.5, '+0', 'tan(y)', ''),
    (7, 0.0, -1.5, '+0', 'tan(y)', ''),
    (7, 0.0, 1.5707963267948966, '+0', 'tan(y)', ''),
    (-1, 0.0, 0.0, '+0', '-0', ''),
    (-1, -0.0, 0.0, '+0', '-0', ''),
    (-1, 0.6, 0.0, 'asin(x)', '-0', ''),
    (-1, -0.5, -0.0, 'asin(x)', '-0', ''),
    (-1, 1.0, 0.0, 'pi/2', '-0', ''),
    (-1, -1.0, 0.0, '-pi/2', '-0', ''),
    (-1, 1e-17, 0.0, 'asin(x)', '-0', 'accurate'),
    (-1, 0.0, 1.0, '+0', 'asinh(y)', ''),
    (-1, 0.0, 2.0, '+0', 'asinh(y)', ''),
    (-1, 0.0, -2.0, '+0', 'asinh(y)', ''),
    (-1, -0.0, 2.0, '+0', 'asinh(y)', ''),
    (-1, 0.0, 1e200, '+0', 'asinh(y)', 'accurate'),
    (-1, 'nan', 0.0, 'nan', 'nan', ''),
    (-1, 0.0, 'nan', 'nan', 'nan', ''),
    (-2, 0.0, 0.0, 'pi/2', '-0', ''),
    (-2, -0.0, 0.0, 'pi/2', '-0', ''),
    (-2, 2.0, 0.0, '+0', 'acosh(x)', ''),
    (-2, 1.0000001, 0.0, '+0', 'acosh(x)', ''),
    (-2, 1e155, 0.0, '+0', 'acosh(x)', 'accurate'),
    (-2, 1.0, 0.0, '+0', '+0', ''),
    (-2, -1.0, 0.0, 'pi', '-0', ''),
    (-2, 0.5, 0.0, 'acos(x)', '-0', 'accurate'),
    (-2, 0.9, 0.0, 'acos(x)', '-0', ''),
    (-2, 'inf', 0.0, '+0', 'inf', ''),
    (-2, 1.0, 'nan', 'nan', 'nan', ''),
    (-3, 0.0, 0.0, '+0', '-0', ''),
    (-3, -0.0, 0.0, '+0', '-0', ''),
    (-3, 0.5, 0.0, 'atan(x)', '-0', ''),
    (-3, 0.5, -0.0, 'atan(x)', '-0', ''),
    (-3, 2.0, 0.0, 'atan(x)', '-0', ''),
    (-3, -2.0, 0.0, 'atan(x)', '-0', ''),
    (-3, 1.0, 0.0, 'pi/4', '-0', ''),
    (-3, -1.0, 0.0, '-pi/4', '-0', ''),
    (-3, 3.0, 0.0, 'atan(x)', '-0', 'accurate'),
    (-3, -3.0, 0.0, 'atan(x)', '-0', 'accurate'),
    (-3, 1e150, 0.0, 'atan(x)', '-0', ''),
    (-3, -1e150, 0.0, 'atan(x)', '-0', 'accurate'),
    (-3, 1e160, 0.0, 'atan(x)', '-0', 'accurate'),
    (-3, 5e-16, 0.0, 'atan(x)', '-0', 'accurate'),
    (-3, 1e-15, 0.0, 'atan(x)', '-0', ''),
    (-3, 0.0, 0.5, '+0', 'atanh(y)', ''),
    (-3, 0.0, -0.5, '+0', 'atanh(y)', ''),
    (-3, -0.0, -0.5, '+0', 'atanh(y)', ''),
    (-3, 0.0, 1.0, '+0', 'inf', ''),
    (-3, 0.0, -1.0, '+0', '-inf', ''),
    (-5, 0.0, 0.0, '+0', '+0', ''),
    (-5, -0.0, 0.0, '+0', '+0', ''),
    (-5, -0.0, -0.0, '+0', '+0', ''),
    (-5, 1.0, 0.0, 'asinh(x)', '+0', ''),
    (-5, 2.0, -0.0, 'asinh(x)', '+0', ''),
    (-5, -3.0, 0.0, 'asinh(x)', '+0', ''),
    (-5, -1e10, 0.0, 'asinh(x)', '+0', 'accurate'),
    (-5, 'inf', 0.0, 'inf', '+0', ''),
    (-5, 0.0, 1.0, '+0', 'pi/2', ''),
    (-5, 0.0, -1.0, '+0', '-pi/2', ''),
    (-5, -0.0, -0.5, '+0', 'asin(y)', ''),
    (-5, 0.0, 0.5, '+0', 'asin(y)', 'accurate'),
    (-5, 0.0, 1e-20, '+0', 'asin(y)', 'accurate'),
    (-5, 'nan', 0.0, 'nan', 'nan', ''),
    (-6, 0.0, 0.0, '+0', 'pi/2', ''),
    (-6, -0.0, 0.0, '+0', 'pi/2', ''),
    (-6, 1.0, 0.0, '+0', '+0', ''),
    (-6, -1.0, 0.0, '+0', 'pi', ''),
    (-6, 2.0, 0.0, 'acosh(x)', '+0', ''),
    (-6, 3.0, -0.0, 'acosh(x)', '+0', ''),
    (-6, 'inf', 0.0, 'inf', '+0', ''),
    (-6, 0.5, 0.0, '+0', 'acos(x)', 'accurate'),
    (-7, 0.0, 0.0, '+0', '+0', ''),
    (-7, -0.0, 0.0, '+0', '+0', ''),
    (-7, 0.0, -0.0, '+0', '+0', ''),
    (-7, -0.0, -0.0, '+0', '+0', ''),
    (-7, 0.5, 0.0, 'atanh(x)', '+0', ''),
    (-7, -0.5, -0.0, 'atanh(x)', '+0', ''),
    (-7, 0.0, 0.5, '+0', 'atan(y)', ''),
    (-7, -0.0, 0.5, '+0', 'atan(y)', ''),
    (-7, 1.0, 0.0, 'inf', '+0', ''),
    (-7, -1.0, 0.0, '-inf', '+0', ''),
    (-7, 0.0, 1.0, '+0', 'pi/4', ''),
    (-7, 0.0, 1e-17, '+0', 'atan(y)', 'accurate'),
    (-7, 'nan', 0.0, 'nan', '+0', ''),
    (-7, 0.0, 'nan', 'nan', 'nan', ''),
]

# -4 beside the largest double: (z + 1) sqrt((z - 1) / (z + 1)), the root
# principal, which is z itself to the last place there.
WIDE = [
    (-1.7976931348623157e+308, 7.231341222684968),
    (1.2712e+308, 7.0),
    (1.2711e+308, 7.0),
    (1.7976931348623157e+308, 1.7976931348623157e+308),
    (-1.7976931348623157e+308, -1e-300),
    (1e+308, -1.5e+308),
    (-1.5e+308, 1e-10),
]

PRELUDE = [
    '# CIRCULAR on the axes, where a part of the result is zero and its sign is',
    '# the one the formulas\' zero tests give, and -4 beside the largest double.',
    '# Written by tests/cases/circular_signs_values.py: the signs of the zero',
    '# parts are named row by row there; every other part is the true value',
    '# from mpmath 1.3.0 at 400 bits on the exact double operands, matched as',
    '# either double next to it (17 digits, as \'\' WRITE prints); a NaN matches',
    '# either sign. Never run at test time.',
    '',
]


def number(v):
    if isinstance(v, str):
        return float(v)
    return v


def literal(v):
    v = number(v)
    if math.isnan(v):
        return 'nan'
    if math.isinf(v):
        return 'inf' if v > 0 else '-inf'
    if v == 0:
        return '-0' if math.copysign(1, v) < 0 else '0'
    return repr(v)


def fmt(d):
    s = '%.17g' % d
    return s


def true_part(expr, a, b):
    if expr == '+0':
        return 0.0
    if expr == '-0':
        return -0.0
    if expr in ('inf', '-inf', 'nan'):
        return float(expr)
    env = {k: getattr(mpmath, k) for k in dir(mpmath) if not k.startswith('_')}
    a, b = number(a), number(b)
    env['x'] = mpf(a) if math.isfinite(a) else None
    env['y'] = mpf(b) if math.isfinite(b) else None
    return eval(expr, env)


def pattern(v):
    """The printed part: a double as it is, a true value as either double
    next to it, a NaN of either sign."""
    if isinstance(v, float):
        if math.isnan(v):
            return None  # the caller matches the sign of a NaN
        return fmt(v)
    d = float(v)
    if mpf(d) == v:
        return fmt(d)
    lo, hi = (math.nextafter(d, -math.inf), d) if mpf(d) > v else (d, math.nextafter(d, math.inf))
    s, t = fmt(lo), fmt(hi)
    n = 0
    while n < min(len(s), len(t)) and s[n] == t[n]:
        n += 1
    return s[:n] + '{{' + re.escape(s[n:]) + '|' + re.escape(t[n:]) + '}}'


def printed(re_part, im_part, rest=''):
    """The WRITE form of a result item (a NaN sign shows as NEGATIVE and
    CONJUGATE after the item)."""
    nan = False
    parts = []
    for p in (re_part, im_part):
        q = pattern(p)
        if q is None:
            nan = True
            q = 'nan'
        parts.append(q)
    s = parts[0] + 'i' + parts[1] + rest
    if nan:
        s += '{{( NEGATIVE)?( CONJUGATE)?}}'
    return s


def has_nan(row):
    return any(isinstance(p, str) and p in ('nan',) for p in row[1:5])


out = list(PRELUDE)


def case(name, lines, results):
    out.append('=== ' + name)
    out.append('--- stdin')
    out.extend(p + " '' WRITE POP" for p in lines[:-1])
    out.append(lines[-1] + " '' WRITE POP.")
    out.append('--- stdout')
    out.extend(' ' + r for r in results)
    out.append('')
    out.append('-')
    out.append('{{.*}}')


def item(a, b, rest=''):
    return literal(a) + 'i' + literal(b) + rest


def selectors():
    seen = []
    for r in ROWS:
        if r[0] not in seen:
            seen.append(r[0])
    return seen


values = {}
for r in ROWS:
    s, a, b, re_e, im_e, note = r
    values[r] = (true_part(re_e, a, b), true_part(im_e, a, b))

for s in selectors():
    rows = [r for r in ROWS if r[0] == s]
    lines, results = [], []
    for r in rows:
        v = values[r]
        lines.append('%s %d CIRCULAR' % (item(r[1], r[2]), s))
        results.append(printed(*v))
    # (The written form of a NaN of negative sign negates the other parts
    # too, so rows with a NaN stay complex.)
    for r in rows:
        if has_nan(r):
            continue
        v = values[r]
        lines.append('%s %d CIRCULAR' % (item(r[1], r[2], 'j5k-7'), s))
        results.append(printed(*v, rest='j5k-7'))
    plain = [r for r in rows if not has_nan(r)]
    lines.append('( %s ) %d CIRCULAR' % (' '.join(item(r[1], r[2]) for r in plain), s))
    results.append('( ' + ' '.join(printed(*values[r]) for r in plain) + ' )')
    notes = [item(r[1], r[2]) for r in rows if r[5] == 'accurate']
    name = 'selector %d on the axes: the signs of zero the formulas give, alone, in quaternions and in a vector (mpmath)' % s
    if notes:
        name += '; accurate parts for ' + ', '.join(notes)
    case(name, lines, results)

# Every row without a NaN in one vector of mixed kinds (complex items and
# quaternions in turn) against a vector of their selectors.
plain = [r for r in ROWS if not has_nan(r)]
items, sels, results = [], [], []
for k, r in enumerate(plain):
    rest = 'j5k-7' if k % 2 else ''
    items.append(item(r[1], r[2], rest))
    sels.append(str(r[0]))
    results.append(printed(*values[r], rest=rest))
case('every selector in one vector of mixed kinds against a vector of selectors (mpmath, signs as above)',
     ['( %s ) ( %s ) CIRCULAR' % (' '.join(items), ' '.join(sels))], ['( ' + ' '.join(results) + ' )'])

# -4 beside the largest double.
lines, results = [], []
for a, b in WIDE:
    z = mpc(a, b)
    t = (z + 1) * mp.sqrt((z - 1) / (z + 1))
    lines.append('%s -4 CIRCULAR' % item(a, b))
    results.append(printed(t.real, t.imag))
lines.append('%s -4 CIRCULAR' % item(WIDE[0][0], WIDE[0][1], 'j1k2'))
z = mpc(*WIDE[0])
t = (z + 1) * mp.sqrt((z - 1) / (z + 1))
results.append(printed(t.real, t.imag, rest='j1k2'))
vec = [mpc(a, b) for a, b in WIDE]
lines.append('( %s ) -4 CIRCULAR' % ' '.join(item(a, b) for a, b in WIDE))
results.append('( ' + ' '.join(printed(((z + 1) * mp.sqrt((z - 1) / (z + 1))).real,
                                       ((z + 1) * mp.sqrt((z - 1) / (z + 1))).imag) for z in vec) + ' )')
case('-4 beside the largest double is about z, finite: the quotient is scaled in its numerator too (mpmath)',
     lines, results)

print('\n'.join(out))
