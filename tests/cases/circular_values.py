#!/usr/bin/env python3
"""Writes tests/cases/circular.case: the expected values of CIRCULAR from
python3's math and cmath modules, an independent reference. Run by hand
when the cases change:
    python3 tests/cases/circular_values.py > tests/cases/circular.case
"""
import math, cmath

def g(x):
    s = '%.10g' % x
    return s

def cnum(z):
    return g(z.real) + 'i' + g(z.imag)

def lit(x):
    return repr(float(x)) if not isinstance(x, int) else str(x)

def clit(z):
    return repr(z.real) + 'i' + repr(z.imag)

def flush(v):
    return 0.0 if abs(v) < 1e-15 else v

REAL = {
    0: lambda x: math.sqrt(1 - x * x),
    1: lambda x: flush(math.sin(x)),
    2: lambda x: flush(math.cos(x)),
    3: math.tan,
    4: lambda x: math.sqrt(x * x + 1),
    5: math.sinh, 6: math.cosh, 7: math.tanh,
    -1: math.asin, -2: math.acos, -3: math.atan,
    -4: lambda x: math.sqrt(x * x - 1),
    -5: math.asinh, -6: math.acosh, -7: math.atanh,
}
REAL_TXT = {
    0: 'math.sqrt(1-x*x)', 1: 'math.sin(x), 0.0 below 1e-15', 2: 'math.cos(x), 0.0 below 1e-15',
    3: 'math.tan', 4: 'math.sqrt(x*x+1)', 5: 'math.sinh', 6: 'math.cosh', 7: 'math.tanh',
    -1: 'math.asin', -2: 'math.acos', -3: 'math.atan', -4: 'math.sqrt(x*x-1)',
    -5: 'math.asinh', -6: 'math.acosh', -7: 'math.atanh',
}
# Arguments inside each function's domain: integers first, then reals.
DOMAIN = {
    0: [0, 1, -1, 0.5, -0.3, 0.999],
    1: [0, 1, -2, 0.5, -0.3, 10.25],
    2: [0, 1, -2, 0.5, -0.3, 10.25],
    3: [0, 1, -2, 0.5, -0.3, 1.5707963267948966],
    4: [0, 1, -3, 0.5, -0.3, 1e10],
    5: [0, 1, -2, 0.5, -0.3, 20.5],
    6: [0, 1, -2, 0.5, -0.3, 20.5],
    7: [0, 1, -2, 0.5, -0.3, 20.5],
    -1: [0, 1, -1, 0.5, -0.3, 0.999],
    -2: [0, 1, -1, 0.5, -0.3, 0.999],
    -3: [0, 1, -2, 0.5, -0.3, 1e10],
    -4: [1, -1, 3, -3, 1.5, -2.5],
    -5: [0, 1, -2, 0.5, -0.3, -1e10],
    -6: [1, 2, 7, 1.5, 1.0001, 1e10],
    -7: [0, 2 - 2, 0.5, -0.3, 0.999, -0.999],
}

COMPLEX = {
    0: (lambda z: cmath.sqrt(1 - z * z), 'cmath.sqrt(1-z*z)'),
    1: (cmath.sin, 'cmath.sin'), 2: (cmath.cos, 'cmath.cos'), 3: (cmath.tan, 'cmath.tan'),
    4: (lambda z: cmath.sqrt(1 + z * z), 'cmath.sqrt(1+z*z)'),
    5: (cmath.sinh, 'cmath.sinh'), 6: (cmath.cosh, 'cmath.cosh'), 7: (cmath.tanh, 'cmath.tanh'),
    -1: (cmath.asin, 'cmath.asin'), -2: (cmath.acos, 'cmath.acos'), -3: (cmath.atan, 'cmath.atan'),
    -4: (lambda z: (z + 1) * cmath.sqrt((z - 1) / (z + 1)), '(z+1)*cmath.sqrt((z-1)/(z+1))'),
    -5: (cmath.asinh, 'cmath.asinh'), -6: (cmath.acosh, 'cmath.acosh'), -7: (cmath.atanh, 'cmath.atanh'),
}
POINTS = [0.7 + 0.3j, 0.5 + 0.3j, 1 + 1j, -0.3 + 0.7j, 3 - 2j, -2.5 - 1.25j, 20 + 0.5j, -0.125 + 40j]

out = []
def case(name, lines, results, comment=None):
    out.append('=== ' + name)
    out.append('--- stdin')
    out.extend(lines)
    out.append('--- stdout')
    out.append('')
    for r in results:
        out.append('')
        out.append(' ' + r)
    out.append('{{.*}}')

hdr = []
hdr.append('# CIRCULAR end to end. Written by tests/cases/circular_values.py (python3')
hdr.append('# tests/cases/circular_values.py > tests/cases/circular.case): expected values')
hdr.append('# come from python3, reals from the math module and complex items from the')
hdr.append("# cmath module, printed with '%.10g' as the system prints; each case names")
hdr.append('# the expressions it used. Never run at test time.')
hdr.append('')

for s in range(-7, 8):
    xs = DOMAIN[s]
    line = '(' + ' '.join(lit(x) for x in xs) + ') %d CIRCULAR.' % s
    vals = [g(REAL[s](float(x))) for x in xs]
    case('selector %d on integers and reals (python3: %s)' % (s, REAL_TXT[s]), [line], [' '.join(vals)])

for s in range(-7, 8):
    fn, txt = COMPLEX[s]
    line = '(' + ' '.join(clit(z) for z in POINTS) + ') %d CIRCULAR.' % s
    vals = [cnum(fn(z)) for z in POINTS]
    case('selector %d on complex items (python3: %s)' % (s, txt), [line], [' '.join(vals)])

print('\n'.join(hdr + out))

# ---- Hand-written cases; every value from the python3 expression beside it.
E = []
def hcase(name, lines, results, stderr=None):
    E.append('=== ' + name)
    E.append('--- stdin')
    E.extend(lines)
    E.append('--- stdout')
    if stderr is None:
        E.append('')
        for r in results:
            E.append('')
            E.append(' ' + r)
        E.append('{{.*}}')
    else:
        E.append('{{[\\s\\S]*}}')
        E.append('--- stderr')
        E.append('')
        E.append(stderr)
        E.append('')
        E.append('Instruction:')
        E.append(' . OPERATOR:\t\tCIRCULAR')

C = lambda z: cnum(z)
hcase('the keywords compile to a selector and CIRCULAR (math.sin, cos, tan, atan, tanh, acosh of 0.5 and 2)',
      ['0.5 SIN.', '0.5 COS.', '0.5 TAN.', '0.5 ATAN.', '2 TANH.', '2 ACOSH.'],
      [g(math.sin(0.5)), g(math.cos(0.5)), g(math.tan(0.5)), g(math.atan(0.5)), g(math.tanh(2)), g(math.acosh(2))])
hcase('tiny sines and cosines are flushed to 0; an integer gives a real',
      ['3.141592653589793 SIN.', '1.5707963267948966 COS.', '-3.141592653589793 SIN.', '1e-300 SIN.', '0 COS.', '0 6 CIRCULAR.'],
      ['0', '0', '0', '0', '1', '1'])
hcase('out of the real domain gives NaN or an infinity, and no error',
      ['2 0 CIRCULAR.', '0.5 -4 CIRCULAR.', '1 -7 CIRCULAR.', '-1 -7 CIRCULAR.', '0 -6 CIRCULAR.', '2 -1 CIRCULAR.', 'inf SIN.', '-inf -5 CIRCULAR.'],
      ['{{-?nan}}', '{{-?nan}}', 'inf', '-inf', '{{-?nan}}', '{{-?nan}}', '{{-?nan}}', '-inf'])
hcase('selector -4 of a real -3 is +sqrt 8, of the complex -3+0i -sqrt 8 (math.sqrt(8))',
      ['-3 -4 CIRCULAR.', '-3i0 -4 CIRCULAR.'], [g(math.sqrt(8)), g(-math.sqrt(8))])
hcase('inverse functions stay accurate where the plain formulas cancel or overflow (cmath.acos(complex(-1e8,-0.0)), cmath.asinh(-1e10), cmath.asin(1e200+1e200j), cmath.atan(-1e150), cmath.asin(1e10j))',
      ['-1e8i0 -2 CIRCULAR.', '-1e10i0 -5 CIRCULAR.', '1e200i1e200 -1 CIRCULAR.', '-1e150i0 -3 CIRCULAR.', '0i1e10 -1 CIRCULAR.'],
      [C(cmath.acos(complex(-1e8, -0.0))), g(cmath.asinh(-1e10).real), C(cmath.asin(1e200 + 1e200j)),
       g(cmath.atan(-1e150).real), C(cmath.asin(1e10j))])
hcase('acosh of a complex with a real part in (-1, 1) and no imaginary part is i acos a (math.acos)',
      ['0.5i0 -6 CIRCULAR.', '-0.25i0 -6 CIRCULAR.'], ['0i' + g(math.acos(0.5)), '0i' + g(math.acos(-0.25))])
hcase('the sides of the branch cuts (cmath with the signed zero named: acos(2-0j), asin(2-0j), atanh(2-0j), acosh(-2-0j), asin(-2+0j), atanh(-2+0j), atan(+0-2j), atan(+0+2j), asinh(-0-2j), asinh(+0+2j))',
      ['2i0 -2 CIRCULAR.', '2i0 -1 CIRCULAR.', '2i0 -7 CIRCULAR.', '-2i0 -6 CIRCULAR.', '-2i0 -1 CIRCULAR.', '-2i0 -7 CIRCULAR.',
       '0i-2 -3 CIRCULAR.', '0i2 -3 CIRCULAR.', '0i-2 -5 CIRCULAR.', '0i2 -5 CIRCULAR.'],
      [C(cmath.acos(complex(2, -0.0))), C(cmath.asin(complex(2, -0.0))), C(cmath.atanh(complex(2, -0.0))),
       C(cmath.acosh(complex(-2, -0.0))), C(cmath.asin(complex(-2, 0.0))), C(cmath.atanh(complex(-2, 0.0))),
       C(cmath.atan(complex(0.0, -2))), C(cmath.atan(complex(0.0, 2))), C(cmath.asinh(complex(-0.0, -2))),
       C(cmath.asinh(complex(0.0, 2)))])
hcase('poles and limits: atan at +-i, atanh at +-1, and the NaN-to-infinity rule of selector 0',
      ['0i1 -3 CIRCULAR.', '0i-1 -3 CIRCULAR.', '1i0 -7 CIRCULAR.', '-1i0 -7 CIRCULAR.', 'nani1 0 CIRCULAR.', '0iinf 0 CIRCULAR.', '-infi0 -2 CIRCULAR.'],
      ['0iinf', '0i-inf', 'inf', '-inf', 'infi-inf', 'infi-inf', g(math.pi) + 'iinf'])
hcase('the tangents keep both parts for a large imaginary part (cmath.tan(-0.125+40j), cmath.tan(1000j), cmath.tanh(20+0.5j))',
      ['-0.125i40 3 CIRCULAR.', '0i1000 3 CIRCULAR.', '20i0.5 7 CIRCULAR.'],
      [C(cmath.tan(-0.125 + 40j)), '0i1', C(cmath.tanh(20 + 0.5j))])
hcase('quaternions and octonions: components 0 and 1 as a complex number, the rest carried (cmath.asin(0.5+0.3j), cmath.sin(1+1j), cmath.cos(2+3j))',
      ['0.5i0.3j7k9 -1 CIRCULAR.', '0i0j5k7 1 CIRCULAR.', '1i1j2k3l4m5n6o7 1 CIRCULAR.', '2i3j1k2l3m4n5o6 2 CIRCULAR.', '0i0j1k2l3m4n5o6 2 CIRCULAR.',
       '(0.5i0.3j7k9 1i1j2k3l4m5n6o7) (-1 1) CIRCULAR.'],
      [C(cmath.asin(0.5 + 0.3j)) + 'j7k9', '0i0j5k7', C(cmath.sin(1 + 1j)) + 'j2k3l4m5n6o7',
       C(cmath.cos(2 + 3j)) + 'j1k2l3m4n5o6', '1i-0j1k2l3m4n5o6',
       C(cmath.asin(0.5 + 0.3j)) + 'j7k9 ' + C(cmath.sin(1 + 1j)) + 'j2k3l4m5n6o7'])
zp = cmath.sin(cmath.rect(5, 0.5))
hcase('a polar item is computed on its components and printed in polar form (abs and cmath.phase of cmath.sin(cmath.rect(5, 0.5)))',
      ['5p0.5 1 CIRCULAR.'], [g(abs(zp)) + 'p' + g(cmath.phase(zp))])
hcase('values held by names are not changed (math.sin, math.cos, math.atan; cmath.sin(1+1j))',
      ['(1i1j2k3l4m5n6o7 0i0j1k2l3m4n5o6) @X SET X 1 CIRCULAR.', 'X.', '(1 2 3) @Z SET Z (1 2 -3) CIRCULAR.', 'Z.'],
      [C(cmath.sin(1 + 1j)) + 'j2k3l4m5n6o7 0i0j1k2l3m4n5o6', '1i1j2k3l4m5n6o7 0i0j1k2l3m4n5o6',
       ' '.join(g(v) for v in (math.sin(1), math.cos(2), math.atan(3))), '1 2 3'])
hcase('one argument against an array of selectors, and arrays of both (math.sin, cos, atan, sqrt(1-x*x), asinh of 0.5; cmath.sin/cos of 0.5+0.3j)',
      ['0.5 (1 2 -3 0 -5) CIRCULAR.', '(0.5 0.25 3) (1 2 -3) CIRCULAR.', '0.5i0.3 (1 2) CIRCULAR.', '((0.5 0.25) 2) (1 -3) CIRCULAR.'],
      [' '.join(g(v) for v in (math.sin(.5), math.cos(.5), math.atan(.5), math.sqrt(.75), math.asinh(.5))),
       ' '.join(g(v) for v in (math.sin(.5), math.cos(.25), math.atan(3))),
       C(cmath.sin(0.5 + 0.3j)) + ' ' + C(cmath.cos(0.5 + 0.3j)),
       ' ( %s %s )  %s' % (g(math.sin(.5)), g(math.sin(.25)), g(math.atan(2)))])
hcase('nested arguments and nested selectors (math.sin, cos, atan; cmath.sin(0.5+1j))',
      ['(1 (2 3) 0.5i1) 1 CIRCULAR.', '2 (1 (2 -3)) CIRCULAR.', '(1 2.5) (1 (2 -3)) CIRCULAR.', '(1 (0.5 2)) (1 (2 -3)) CIRCULAR.'],
      ['%s  ( %s %s )  %s' % (g(math.sin(1)), g(math.sin(2)), g(math.sin(3)), C(cmath.sin(0.5 + 1j))),
       '%s  ( %s %s ) ' % (g(math.sin(2)), g(math.cos(2)), g(math.atan(2))),
       '%s  ( %s %s ) ' % (g(math.sin(1)), g(math.cos(2.5)), g(math.atan(2.5))),
       '%s  ( %s %s ) ' % (g(math.sin(1)), g(math.cos(0.5)), g(math.atan(2)))])
MSG85 = '85 - right value to circular function must be integer -7 thru 7.'
MSG17 = '17 - dyadic function arguments are not conformable.'
hcase('a real selector is refused with 85, even when whole', ['0.5 2.0 CIRCULAR.'], None, MSG85)
hcase('selectors 8 and -8 are refused with 85', ['0.5 (1 8) CIRCULAR.'], None, MSG85)
hcase('selector -8 is refused with 85', ['(0.5 1) -8 CIRCULAR.'], None, MSG85)
hcase('a nested selector next to a simple argument array is refused with 85', ['(0.5 0.25) (1 (1 2)) CIRCULAR.'], None, MSG85)
hcase('characters are refused with 17', ["'ab' 1 CIRCULAR."], None, MSG17)
hcase('a character selector is refused with 17', ["0.5 'a' CIRCULAR."], None, MSG17)
hcase('operands of different lengths are refused with 17', ['(1 2 3) (1 2) CIRCULAR.'], None, MSG17)
hcase('a nested value of characters is refused with 17 by the nested call', ["(1 ('ab' 2)) 1 CIRCULAR."], None, MSG17)

hcase('a long vector: the items are the same when the work is split (sum of math.sin(i) and math.atan(i) for i in 1..3000)',
      ['3000 INTERVAL 1 CIRCULAR + //.', '3000 INTERVAL -3 CIRCULAR + //.'],
      [g(math.fsum(math.sin(i) for i in range(1, 3001))), g(math.fsum(math.atan(i) for i in range(1, 3001)))])
print('\n'.join(E))
