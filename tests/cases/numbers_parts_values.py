#!/usr/bin/python3
"""Writes tests/cases/numbers_parts.case: parts of results that a double
holds while another part, a product or a norm overflows or underflows
(DIVIDE), BINOMIAL near the poles of the gamma function, and the limits of
tan and tanh at an infinite part. Expected values from mpmath at 60 digits
on the exact double operands (the hypercomplex quotients through
tests/unit/quotient_table.py's independent unit table), and for tan and
tanh the limits that python3's cmath gives (C99's special values); printed
with '%.10g' as the system prints. Run by hand when the cases change:
    /usr/bin/python3 tests/cases/numbers_parts_values.py > tests/cases/numbers_parts.case
"""
import os
import sys
from mpmath import mp, mpf
import mpmath

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'unit'))
from quotient_table import quotient, as_double  # noqa: E402
from case_writer import out, case  # noqa: E402

mp.dps = 60
LETTERS = 'ijklmno'

def g(x):
    x = float(x)
    if x != x:
        return '{{-?}}nan'
    if x in (float('inf'), float('-inf')):
        return 'inf' if x > 0 else '-inf'
    return '%.10g' % x  # a zero keeps its sign: parts that underflowed

def item(parts):
    """The display of an item of 1, 2, 4 or 8 parts (an item whose parts
    past the first are all zero shows its first part)."""
    if all(p == 0 for p in parts[1:]):
        return g(parts[0])
    return g(parts[0]) + ''.join(LETTERS[k] + g(p) for k, p in enumerate(parts[1:]))

def lit(parts):
    return repr(float(parts[0])) + ''.join(LETTERS[k] + repr(float(p)) for k, p in enumerate(parts[1:]))

def q(l, r):
    wo = max(len(l), len(r))
    wo = 2 if wo == 2 else 4 if wo <= 4 else 8
    want, _ = quotient(l, r, wo)
    return item([as_double(v) for v in want])


# DIVIDE: item pairs, then the same items on the per-item path of a mixed
# vector and in both single forms.
C1, C2 = [-6.50e133, -1.01e-275], [-9.88e-241, 0.0]
X, C3 = [-1.14e-209], [1.00e-153, 4.16e-251]
Q1, Q2 = [1e-300, 1e300, 1e-200, 1e150], [1e200, 1e-250, 0.0, 3e-300]
O1, O2 = [1e300, 0, 0, 0, 1e-300, 0, 0, 0], [1e-300, 0, 0, 0, 0, 0, 0, 1e-300]
C4 = [1e-200, 1e-300]
MIXED = [[2.0], [1e300, 1e-300], [1e-300, 2.0, 1e300, 3.0]]
lines = [
    ('%s %s DIVIDE.' % (lit(C1), lit(C2)), q(C1, C2[:1])),
    ('%s %s DIVIDE.' % (lit(X), lit(C3)), q(X, C3)),
    ('%s %s DIVIDE.' % (lit(Q1), lit(Q2)), q(Q1, Q2)),
    ('%s %s DIVIDE.' % (lit(O1), lit(O2)), q(O1, O2)),
    ('(%s) %s DIVIDE.' % (' '.join(lit(m) for m in MIXED), lit(C4)),
     ' '.join(q(m, C4) for m in MIXED)),
    ('%s (%s %s) DIVIDE.' % (lit(X), lit(C3), lit(Q2)), q(X, C3) + ' ' + q(X, Q2)),
    ('(%s %s) %s DIVIDE.' % (lit(C1), lit(Q1), lit(Q2)), q(C1, Q2) + ' ' + q(Q1, Q2)),
]
case('DIVIDE keeps every part that fits beside parts that overflow or underflow (mpmath)', lines)

# DIVIDE REDUCE folds right to left, x0 / (x1 / (x2 ...)), each step the
# pair's quotient rounded to doubles: the truth chains the exact quotients
# of the rounded steps; a second line checks that the fold gives what
# DIVIDE gives for the same pairs (T).
def fold_truth(items):
    acc = items[-1]
    for x in reversed(items[:-1]):
        wo = max(len(x), len(acc))
        wo = 2 if wo == 2 else 4 if wo <= 4 else 8
        want, _ = quotient(x, acc, wo)
        acc = [as_double(v) for v in want]
    return item(acc)

def fold_lines(items):
    vec = '(%s)' % ' '.join(lit(x) for x in items)
    pairwise = ' '.join(lit(x) for x in items) + ' DIVIDE' * (len(items) - 1)
    return [('%s DIVIDE REDUCE.' % vec, fold_truth(items)),
            ('%s DIVIDE REDUCE %s EXACT MATCH.' % (vec, pairwise), 'T')]

Q3 = [2.0, 0.0, 0.0, 0.5]
O3 = [1e-200, 1e200, 0, 0, 0, 0, 3e-300, 0]
case('DIVIDE REDUCE keeps the parts that DIVIDE keeps, step by step (mpmath)',
     fold_lines([C1, [-1.976e-240, 0.0], [2.0, 0.0]]) +
     fold_lines([[X[0], 0.0], C3]) +
     fold_lines([C4, [1e300, 1e-300], [1e-300, 1e300]]) +
     fold_lines([Q1, Q2, Q3]) +
     fold_lines([O1, O2]) +
     fold_lines([O3, O1, [1e300, 0, 0, 0, 0, 0, 0, 1e300]]))

def binomial_lines(pairs):
    res = []
    for a, b in pairs:
        v = mpmath.binomial(mpf(b), mpf(a))
        res.append(('%r %r BINOMIAL.' % (a, b), g(v)))
        res.append(('%r %r BINOMIAL %r SUBTRACT MAGNITUDE %r DIVIDE 1e-13 LESS.'
                    % (a, b, float(v), abs(float(v))), 'T'))
    return res

case('BINOMIAL near the poles of the gamma function, the left operand above the right (mpmath.binomial)',
     binomial_lines([(19.0, 1.0019948800655074), (159.74, 0.7303),
                     (112.61456995764115, 34.66669290750334), (258.14710007956114, 2.1471000795689332),
                     (5.0, 1e-17)]))

# tan z = -i tanh(iz); at an infinite part the limits of cmath.tan and
# cmath.tanh: (+-0, +-1) and (+-1, 0).
case('TAN and TANH at an infinite part give their limits (cmath)', [
    ('0.7iInf TAN.', '0i1'),
    ('(0.7iInf 0.7i-Inf Infi800) 3 CIRCULAR.', '0i1 0i-1 0i1'),
    ('(Infi0.7 -Infi0.7 800iInf) 7 CIRCULAR.', '1 -1 1'),
    ('0.7iInfj1k2 3 CIRCULAR.', '0i1j1k2'),
    ('(2 0.7iInf) 3 CIRCULAR.', g(mpmath.tan(2)) + ' 0i1'),
])

print('# Parts that a double holds beside parts that overflow or underflow, and')
print('# limits at infinite parts. Written by tests/cases/numbers_parts_values.py')
print('# (mpmath at 60 digits on the exact double operands; cmath for the limits);')
print('# never run at test time.')
print()
print('\n'.join(out))
