#!/usr/bin/python3
"""Writes tests/unit/quotient_table.inc: right quotients l * conj(r) / |r|^2
of complex, quaternion and octonion components whose sizes lie far apart,
so that products, the norm or a part of the quotient leave the range of
doubles. Exact in mpmath at 60 digits on the exact double operands, with
the octonion units multiplied by the seven triples (1,2,3), (1,4,5),
(1,7,6), (2,4,6), (2,5,7), (3,4,7), (3,6,5) (e_a e_b = e_c, e_b e_a = -e_c,
cyclically) built here, apart from the code under test. Needs Debian's
python3-mpmath. Run by hand when the rows change:
    /usr/bin/python3 tests/unit/quotient_table.py > tests/unit/quotient_table.inc
A row is {form, l[8], r[8], want[8], bound[8]}: form names the widths (see
the test), want the quotient rounded to doubles, bound the sum of the
magnitudes of each part's terms over the norm (the part's condition).
"""
import random
from mpmath import mp, mpf

mp.dps = 60

TRIPLES = [(1, 2, 3), (1, 4, 5), (1, 7, 6), (2, 4, 6), (2, 5, 7), (3, 4, 7), (3, 6, 5)]
UNIT = {}
for a in range(8):
    UNIT[(0, a)] = (1, a)
    UNIT[(a, 0)] = (1, a)
for a in range(1, 8):
    UNIT[(a, a)] = (-1, 0)
for t in TRIPLES:
    for a, b, c in [t, (t[1], t[2], t[0]), (t[2], t[0], t[1])]:
        UNIT[(a, b)] = (1, c)
        UNIT[(b, a)] = (-1, c)

# (form, result width, left width, right width), as the test names them.
FORMS = [(0, 2, 2, 2), (1, 2, 1, 2), (2, 2, 2, 1), (3, 4, 4, 4), (4, 4, 2, 4), (5, 4, 4, 2),
         (6, 8, 8, 8), (7, 8, 4, 8), (8, 8, 8, 4), (9, 8, 1, 8), (10, 4, 3, 3)]

def quotient(l, r, wo):
    n = sum(mpf(x) ** 2 for x in r)
    q = [mpf(0)] * 8
    mag = [mpf(0)] * 8
    for i, x in enumerate(l):
        for j, y in enumerate(r):
            s, k = UNIT[(i, j)]
            if j > 0:
                s = -s  # the conjugate
            q[k] += s * mpf(x) * mpf(y)
            mag[k] += abs(mpf(x) * mpf(y))
    return [v / n for v in q[:wo]], [m / n for m in mag[:wo]]

def as_double(v):
    if abs(v) > mpf(2) ** 1024 * (1 - mpf(2) ** -54):
        return float('inf') if v > 0 else float('-inf')
    return float(v)

def component(stream, lo, hi):
    if stream.random() < 0.15:
        return 0.0
    return stream.choice([1, -1]) * stream.uniform(1, 2) * 2.0 ** stream.randint(lo, hi)

def main():
    stream = random.Random(49)
    rows = []
    # The two quotients that first showed the fault.
    rows.append((2, [-6.50e133, -1.01e-275], [-9.88e-241]))
    rows.append((1, [-1.14e-209], [1.00e-153, 4.16e-251]))
    for form, wo, wl, wr in FORMS:
        for spread in [(-1000, 1000), (-600, 600), (-300, 300), (-60, 60)]:
            for _ in range(12):
                l = [component(stream, *spread) for _ in range(wl)]
                r = [component(stream, *spread) for _ in range(wr)]
                if all(y == 0 for y in r):
                    r[0] = 1.5
                rows.append((form, l, r))

    print('// Written by tests/unit/quotient_table.py (mpmath at 60 digits); do not edit.')
    for form, l, r in rows:
        wo, wl, wr = [f for f in FORMS if f[0] == form][0][1:]
        want, bound = quotient(l, r, wo)
        pad = lambda v: list(v) + [0.0] * (8 - len(v))
        fields = [pad(l), pad(r), pad([as_double(v) for v in want]), pad([as_double(v) for v in bound])]
        lit = lambda x: ('-INF' if x < 0 else 'INF') if x in (float('inf'), float('-inf')) else repr(x)
        print('{%d, %s},' % (form, ', '.join('{%s}' % ', '.join(lit(x) for x in f) for f in fields)))


if __name__ == '__main__':
    main()
