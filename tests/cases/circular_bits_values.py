#!/usr/bin/env python3
"""Writes tests/cases/circular_bits.case: ordinary CIRCULAR items of every
selector, reals, complex items and quaternions off the axes, whose results
are the doubles nearest to the true values and must keep those bits. The
expected values are mpmath 1.3.0 at 400 bits on the exact double operands
(principal values; -4 as (z + 1) sqrt((z - 1) / (z + 1))), rounded to the
nearest double and printed with 17 digits as '' WRITE prints them. Each
item runs alone and in one vector of mixed kinds per selector. Run by hand
when the cases change:
    python3 tests/cases/circular_bits_values.py > tests/cases/circular_bits.case
"""
import mpmath
from mpmath import mp, mpf, mpc

mp.prec = 400

F = {0: lambda z: mp.sqrt(1 - z * z), 1: mp.sin, 2: mp.cos, 3: mp.tan, 4: lambda z: mp.sqrt(1 + z * z),
     5: mp.sinh, 6: mp.cosh, 7: mp.tanh, -1: mp.asin, -2: mp.acos, -3: mp.atan,
     -4: lambda z: (z + 1) * mp.sqrt((z - 1) / (z + 1)), -5: mp.asinh, -6: mp.acosh, -7: mp.atanh}

REST = 'j0.25k-3'  # quaternion components 2 and 3, carried

# (selector, kind r/c/q, a, b)
ITEMS = [
    (-7, 'c', 1.459, 0.477), (-7, 'c', 2.414, 2.22), (-7, 'c', -0.373, -2.07),
    (-7, 'q', 1.441, 0.166), (-7, 'q', 2.149, -1.216), (-7, 'q', 1.908, -0.453),
    (-7, 'r', -0.182, None), (-7, 'r', -0.57, None), (-7, 'r', -0.61, None),
    (-6, 'c', 0.763, 1.576), (-6, 'c', -2.093, 0.889), (-6, 'c', -1.749, -2.067),
    (-6, 'q', -1.49, 2.003), (-6, 'q', -2.484, 0.718), (-6, 'q', 0.015, 2.185),
    (-6, 'r', 3.673, None), (-6, 'r', 2.455, None), (-6, 'r', 1.55, None),
    (-5, 'c', 0.525, 0.173), (-5, 'c', 1.858, -1.971), (-5, 'c', -2.159, 2.126),
    (-5, 'q', 1.04, -1.634), (-5, 'q', -1.011, -0.826), (-5, 'q', -0.753, -0.759),
    (-5, 'r', 0.724, None), (-5, 'r', 1.563, None), (-5, 'r', -2.577, None),
    (-4, 'c', -1.417, -2.277), (-4, 'c', -1.399, 2.426), (-4, 'c', -1.254, -0.533),
    (-4, 'q', -1.263, 2.442), (-4, 'q', 1.395, -0.081), (-4, 'q', 1.837, -1.935),
    (-4, 'r', 3.946, None), (-4, 'r', 3.912, None), (-4, 'r', 3.001, None),
    (-3, 'c', -0.956, 2.058), (-3, 'c', -0.091, 1.445), (-3, 'c', 0.904, -1.943),
    (-3, 'q', 1.116, 2.103), (-3, 'q', 1.486, 1.591), (-3, 'q', 1.396, -1.629),
    (-3, 'r', -1.537, None), (-3, 'r', -2.896, None), (-3, 'r', -0.289, None),
    (-2, 'c', 0.421, 0.098), (-2, 'c', 0.439, -0.657), (-2, 'c', 0.887, 0.716),
    (-2, 'q', -1.643, 0.744), (-2, 'q', 0.362, -0.104), (-2, 'q', 1.232, -2.449),
    (-2, 'r', 0.533, None), (-2, 'r', -0.287, None), (-2, 'r', 0.668, None),
    (-1, 'c', -1.434, 1.665), (-1, 'c', -1.565, 0.712), (-1, 'c', -1.692, -2.301),
    (-1, 'q', -1.874, -0.488), (-1, 'q', 1.364, -1.196), (-1, 'q', -0.046, 2.228),
    (-1, 'r', -0.85, None), (-1, 'r', -0.247, None), (-1, 'r', 0.277, None),
    (0, 'c', -1.896, -1.222), (0, 'c', 0.849, -0.708), (0, 'c', 1.887, 1.986),
    (0, 'q', -2.022, -0.749), (0, 'q', -1.308, -0.532), (0, 'q', 0.551, 2.121),
    (0, 'r', 0.222, None), (0, 'r', -0.002, None), (0, 'r', 0.111, None),
    (1, 'c', -0.353, -1.451), (1, 'c', -0.396, -2.427), (1, 'c', -1.823, -1.507),
    (1, 'q', -2.023, -2.254), (1, 'q', 2.412, 1.573), (1, 'q', -1.396, -0.764),
    (1, 'r', -2.204, None), (1, 'r', -2.605, None), (1, 'r', 1.019, None),
    (2, 'c', -1.775, -1.269), (2, 'c', 0.39, 1.926), (2, 'c', 1.89, -0.765),
    (2, 'q', -2.24, 0.289), (2, 'q', 1.301, -2.063), (2, 'q', 0.831, 0.653),
    (2, 'r', 2.342, None), (2, 'r', 2.295, None), (2, 'r', 2.736, None),
    (3, 'c', 0.811, 1.263), (3, 'c', 1.133, 1.091), (3, 'c', -0.838, -1.383),
    (3, 'q', 2.387, 2.127), (3, 'q', -1.559, 1.331), (3, 'q', -2.495, -2.213),
    (3, 'r', -2.549, None), (3, 'r', 0.645, None), (3, 'r', -0.735, None),
    (4, 'c', 0.318, -0.302), (4, 'c', 0.135, 1.159), (4, 'c', 0.928, -0.488),
    (4, 'q', -1.489, 0.965), (4, 'q', 2.21, 0.493), (4, 'q', 0.323, 0.238),
    (4, 'r', 1.123, None), (4, 'r', 0.16, None), (4, 'r', -2.239, None),
    (5, 'c', 1.816, -1.877), (5, 'c', -0.788, -1.64), (5, 'c', 0.471, 0.439),
    (5, 'q', -2.019, 0.783), (5, 'q', -0.449, -2.312), (5, 'q', -1.499, -1.372),
    (5, 'r', -2.095, None), (5, 'r', 2.157, None), (5, 'r', -2.27, None),
    (6, 'c', -1.189, -1.553), (6, 'c', -1.926, 0.306), (6, 'c', 1.175, -1.144),
    (6, 'q', -0.658, 2.369), (6, 'q', 2.022, -1.792), (6, 'q', -0.099, 0.936),
    (6, 'r', -1.066, None), (6, 'r', -2.702, None), (6, 'r', -2.76, None),
    (7, 'c', 0.407, -0.836), (7, 'c', 1.88, 0.882), (7, 'c', -0.714, -0.005),
    (7, 'q', 1.901, -0.69), (7, 'q', -0.633, 0.216), (7, 'q', -1.681, 0.949),
    (7, 'r', 1.393, None), (7, 'r', 2.759, None), (7, 'r', 2.846, None),
]


def fmt(d):
    return '%.17g' % float(d)


def literal(kind, a, b):
    if kind == 'r':
        return repr(a)
    return '%ri%r' % (a, b) + (REST if kind == 'q' else '')


def expected(s, kind, a, b):
    if kind == 'r':
        return fmt(F[s](mpf(a)))
    v = F[s](mpc(a, b))
    return fmt(v.real) + 'i' + fmt(v.imag) + (REST if kind == 'q' else '')


out = ['# Ordinary CIRCULAR items whose results are the nearest doubles to the',
       '# true values: their bits must stay. Written by',
       '# tests/cases/circular_bits_values.py (mpmath at 400 bits, nearest double,',
       "# 17 digits as '' WRITE prints); never run at test time.", '']
for s in range(-7, 8):
    items = [i for i in ITEMS if i[0] == s]
    lines = ["%s %d CIRCULAR '' WRITE POP" % (literal(*i[1:]), s) for i in items]
    lines.append("( %s ) %d CIRCULAR '' WRITE POP." % (' '.join(literal(*i[1:]) for i in items), s))
    results = [expected(*i) for i in items]
    results.append('( ' + ' '.join(results) + ' )')
    out.append('=== selector %d: reals, complex items and quaternions keep the nearest doubles, alone and in a vector of mixed kinds (mpmath)' % s)
    out.append('--- stdin')
    out.extend(lines)
    out.append('--- stdout')
    out.extend(' ' + r for r in results)
    out.extend(['', '-', '{{.*}}'])
print('\n'.join(out))
