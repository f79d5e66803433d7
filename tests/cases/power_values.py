#!/usr/bin/env python3
"""Writes tests/cases/power.case: the expected values of POWER, LOGARITHM
and BINOMIAL from python3, an independent reference: reals from the math
module (pow, log, gamma), complex items from the cmath module (the principal
value exp(E log B), principal logarithms), and complex binomial
coefficients from the identity (z + 1 choose z) = z + 1 and the pole limits
of the gamma function. Parts below 1e-15 of the modulus are taken as 0, as
the system cleans its cosines and sines. Run by hand when the cases change:
    python3 tests/cases/power_values.py > tests/cases/power.case
"""
import cmath, math

def g(x):
    if math.isnan(x):
        return '{{-?}}nan'
    s = '%.10g' % x
    return '0' if s == '-0' else s

def num(v):
    if isinstance(v, str):
        return v
    if isinstance(v, complex):
        m = abs(v)
        re = 0.0 if abs(v.real) < 1e-15 * m else v.real
        im = 0.0 if abs(v.imag) < 1e-15 * m else v.imag
        return g(re) if im == 0 else g(re) + 'i' + g(im)
    return g(v)

def out(items):
    if isinstance(items, (list, tuple)):
        return ' '.join(num(v) for v in items)
    return num(items)

def case(name, lines, values, tail='{{.*}}'):
    print('=== ' + name)
    print('--- stdin')
    for l in lines:
        print(l)
    print('--- stdout')
    print()
    for v in values:
        print()
        print(' ' + out(v))
    print(tail)

def error(name, line, code, message, op):
    print('=== ' + name)
    print('--- stdin')
    print(line)
    print('--- stdout')
    print('{{.*}}')
    print('--- stderr')
    print()
    print('%d - %s' % (code, message))
    print()
    print('Instruction:')
    print(' . OPERATOR:\t\t' + op)

def cpow(b, e):
    return cmath.exp(e * cmath.log(b))

def clog(x, base):
    return cmath.log(x) / cmath.log(base)

def binom(a, b):
    return math.gamma(b + 1) / (math.gamma(a + 1) * math.gamma(b - a + 1))

THIRD = 1.0 / 3.0
print('# POWER, LOGARITHM and BINOMIAL end to end. Written by')
print('# tests/cases/power_values.py (python3 tests/cases/power_values.py >')
print('# tests/cases/power.case): reals from python3\'s math module, complex')
print('# items from its cmath module (principal values), printed with \'%.10g\'')
print('# as the system prints. Never run at test time.')
print()

case('integer pairs: the shift for 2, pow past the range, reals throughout (math.pow)',
     ['2 10 POWER.', '2 30 POWER.', '2 31 POWER.', '2 0 POWER.', '2 -1 POWER.', '2 -3 POWER.',
      '0 0 POWER.', '3 2 POWER.', '-3 3 POWER.', '0 -1 POWER.', '2 40 POWER.',
      '-2147483648 2 POWER.', '10 ( 2 1 0 -1 ) POWER.'],
     [math.pow(2, 10), math.pow(2, 30), math.pow(2, 31), 1.0, 0.5, 0.125, math.pow(0, 0), 9.0,
      -27.0, 'inf', math.pow(2, 40), math.pow(-2147483648, 2), [100.0, 10.0, 1.0, 0.1]])

case('real exponents: cube root, square root, pow (math.pow, math.sqrt)',
     ['-8 0.3333333333333333 POWER.', '27.0 0.3333333333333333 POWER.', '4 0.5 POWER.',
      '-8 2.0 POWER.', '2.5 2 POWER.', '-0.0 0.5 POWER.', 'NaN 0.5 POWER.', '2 0.3333 POWER.'],
     [-2.0, 3.0, 2.0, 64.0, 6.25, 0.0, float('nan'), math.pow(2, 0.3333)])

case('a negative base with a fractional exponent gives the principal value (cmath)',
     ['-1 0.5 POWER.', '-8 0.5 POWER.', '-2.0 1.5 POWER.', '-8 0.3333 POWER.',
      '-1.0 NaN POWER.', '( -8 4 ) 0.5 POWER.'],
     [cpow(-1, 0.5), cpow(-8, 0.5), cpow(-2.0, 1.5), cpow(-8, 0.3333), 'naninan',
      [cpow(-8, 0.5), 2.0]])

case('the word forms compile an exponent and POWER (math.pow)',
     ['3 SQUARE.', '3 SQR.', '2 CUBE.', '2 CBR.', '16 SQRT.', '-8 CBRT.', '27 CBRT.',
      '2 3 **.', '2 3 POW.', '8 3 ROOT.', '( 1 2 3 ) SQUARE.', '-4 SQRT.'],
     [9.0, 9.0, 8.0, 8.0, 4.0, -2.0, 3.0, 8.0, 8.0, 2.0, [1.0, 4.0, 9.0], cpow(-4, 0.5)])

case('the fixed bases of POW2, POWE and POW10, LD and LOG10 (math.pow, math.log)',
     ['10 POW2.', '1 POWE.', '3 POW10.', '8 LD.', '0.5 LD.', '100 LOG10.', '1000 LOG10.'],
     [1024.0, math.e, 1000.0, 3.0, -1.0, 2.0, math.log(1000) / math.log(10)])

case('complex bases and exponents (cmath: exp(E log B))',
     ['0i1 2 POWER.', '0i1 2.0 POWER.', '0i1 0i1 POWER.', '2 0i1 POWER.', '1 2i3 POWER.',
      '3i4 2 POWER.', '-1i0 0.5 POWER.', '-8i0 0.3333333333333333 POWER.',
      '2.718281828459045 0i3.141592653589793 POWER.', '0i3.141592653589793 POWE.',
      '1i1 1i-1 POWER.', '0i0 2 POWER.', '2i3 0 POWER.', '( 0i1 1i1 ) 2 POWER.'],
     [cpow(1j, 2), cpow(1j, 2), cpow(1j, 1j), cpow(2, 1j), cpow(1, 2 + 3j), cpow(3 + 4j, 2),
      cpow(-1, 0.5), cpow(-8, THIRD), cpow(math.e, 1j * math.pi), cpow(math.e, 1j * math.pi),
      cpow(1 + 1j, 1 - 1j), 0.0, 1.0, [cpow(1j, 2), cpow(1 + 1j, 2)]])

case('values held by variables are left intact; polar items are read by their components (cmath.rect)',
     ['( 2 3 ) @v SET v v POWER. v.', '( 8 4 ) @w SET w 2 LOGARITHM. w.', '2p0.5 2 POWER.',
      '2 1p0.5 POWER.'],
     [[4.0, 27.0], [2.0, 3.0], [3.0, 2.0], [8.0, 4.0], cpow(cmath.rect(2, 0.5), 2),
      cpow(2, cmath.rect(1, 0.5))])

case('a negative real base with a complex exponent gives the principal value (cmath)',
     ['-8 0i1 POWER.', '-1 0.5i0 POWER.', '-2.0 1i1 POWER.', '-8i0 0i1 POWER.'],
     [cpow(-8, 1j), cpow(-1, 0.5), cpow(-2.0, 1 + 1j), cpow(-8, 1j)])

case('an imaginary part that vanishes beside the real part: the side of the negative real axis follows its sign (cmath)',
     ['1i1e-17 2 POWER.', '-1i-1e-17 0.5 POWER.', '-1i1e-17 0.5 POWER.', '-1i-1e-15 0.5 POWER.'],
     [1.0, cpow(-1 - 1e-17j, 0.5), cpow(-1 + 1e-17j, 0.5), cpow(-1 - 1e-15j, 0.5)])

case('real logarithms (math.log quotients)',
     ['8 2 LOGARITHM.', '100 10 LOGARITHM.', '1 10 LOGARITHM.', '0 10 LOGARITHM.',
      '-8 2 LOGARITHM.', '5 1 LOGARITHM.', '1 1 LOGARITHM.', '2 0 LOGARITHM.',
      '( 8 16 ) ( 2.0 4.0 ) LOGARITHM.', '( 8.0 16.0 ) ( 2 4 ) LOGARITHM.',
      '( 8 16 ) 2.0 LOGARITHM.', '8.0 ( 2 8 ) LOGARITHM.'],
     [3.0, 2.0, 0.0, '-inf', float('nan'), 'inf', float('nan'), -0.0, [3.0, 2.0], [3.0, 2.0],
      [3.0, 4.0], [3.0, 1.0]])

case('complex logarithms (cmath.log quotients); a negative real item has the real logarithm NaN',
     ['-8i0 LD.', '0i1 LD.', '8 0i1 LOGARITHM.', '-1i0 -1i0 LOGARITHM.', '0i1 0i1 LOGARITHM.',
      '3i4 2 LOGARITHM.', '3i4 1i1 LOGARITHM.', '-8 2i0 LOGARITHM.', '2i0 2 LOGARITHM.'],
     [clog(-8, 2), clog(1j, 2), clog(8, 1j), 1.0, 1.0, clog(3 + 4j, 2), clog(3 + 4j, 1 + 1j),
      '{{-?}}nani{{-?}}nan', 1.0])

case('integer binomial coefficients (math.comb, and the negative-integer extension)',
     ['5 10 BINOMIAL.', '0 0 BINOMIAL.', '5 3 BINOMIAL.', '2 4 BINOMIAL.', '0 4 BINOMIAL.',
      '4 4 BINOMIAL.', '-1 3 BINOMIAL.', '2 -1 BINOMIAL.', '-3 -1 BINOMIAL.', '-2 -1 BINOMIAL.',
      '-1 -3 BINOMIAL.', '( 0 1 2 3 4 5 ) 5 BINOMIAL.', '20 40 BINOMIAL.'],
     [math.comb(10, 5), 1.0, 0.0, 6.0, 1.0, 1.0, 0.0, 1.0, 1.0, -1.0, 0.0,
      [math.comb(5, k) for k in range(6)], math.comb(40, 20)])

case('real binomial coefficients, 0 at a pole of the denominator (math.gamma)',
     ['0.5 1 BINOMIAL.', '1.5 4 BINOMIAL.', '2 4.5 BINOMIAL.', '3.5 1.5 BINOMIAL.',
      '-1 2.5 BINOMIAL.', '-2 0.5 BINOMIAL.'],
     [binom(0.5, 1), binom(1.5, 4), binom(2, 4.5), 0.0, 0.0, 0.0])

case('complex binomial coefficients, 0 at a pole of the denominator',
     ['2 4i0 BINOMIAL.', '1i1 2i1 BINOMIAL.', '0.5i2 1.5i2 BINOMIAL.', '-1i0 3i0 BINOMIAL.',
      '5i0 3i0 BINOMIAL.', '( 1 2 ) 4i0 BINOMIAL.'],
     [6.0, 2 + 1j, 1.5 + 2j, 0.0, 0.0, [4.0, 6.0]])

error('a pole of the numerator is refused as the factorial refuses it',
      '0.5 -2 BINOMIAL.', 36, 'invalid argument to factorial.', 'BINOMIAL')
print('''=== a refused pole leaves both operands as they were
--- stdin
( 1 2 0.5 ) @a SET ( -3 -2 -2 ) @b SET a b BINOMIAL.
a.
b.
--- stdout

Exception processing:...

 1 2 0.5

 -3 -2 -2
{{.*}}
--- stderr

36 - invalid argument to factorial.

Instruction:
 . OPERATOR:		BINOMIAL''')
error('a complex pole of the numerator is refused as well',
      '( 1i0 0.5i0 ) -2i0 BINOMIAL.', 36, 'invalid argument to factorial.', 'BINOMIAL')

case('scalar and one-element extension on either side (math.pow)',
     ['( 1 2 3 ) 2 POWER.', '2 ( 1 2 3 ) POWER.', '( 2 ) ( 1 2 3 ) POWER.',
      '( 1 2 3 ) ( 2 ) POWER.', '( 4 9 ) ( 0.5 2 ) POWER.', '( 2 3 ) ( 3 2 ) BINOMIAL.',
      '( 8 9 ) ( 2 3 ) LOGARITHM.'],
     [[1.0, 4.0, 9.0], [2.0, 4.0, 8.0], [2.0, 4.0, 8.0], [1.0, 4.0, 9.0], [2.0, 81.0],
      [3.0, 0.0], [3.0, 2.0]])

error('vectors of different lengths do not conform', '( 1 2 3 ) ( 1 2 ) POWER.', 17,
      'dyadic function arguments are not conformable.', 'POWER')
error('characters are refused', "'ab' 2 LOGARITHM.", 17,
      'dyadic function arguments are not conformable.', 'LOGARITHM')
error('quaternions met item by item are refused as a restriction',
      '( 1i2j3k4 2 ) ( 2 1i1 ) POWER.', 994, 'implementation restriction.', 'POWER')
error('a quaternion beside a real in a homogeneous loop is a type mismatch',
      '( 1i2j3k4 1i2j3k4 ) ( 2.0 3.0 ) POWER.', 162,
      'Incompatible data types for the dyadic operator.', 'POWER')
error('a quaternion beside an integer in a homogeneous loop is a restriction',
      '( 1i2j3k4 1i2j3k4 ) ( 2 3 ) BINOMIAL.', 994, 'implementation restriction.', 'BINOMIAL')
error('a single octonion is a restriction', '( 1 2 ) 1i2j3k4l5m6n7o8 LOGARITHM.', 994,
      'implementation restriction.', 'LOGARITHM')

case('mixed and nested values (math.pow, cmath)',
     ['( ( 2 3 ) 4 ) 2 POWER.', '2 ( ( 1 2 ) 3 ) POWER.', '( 2 2.5 1i1 ) 2 POWER.',
      '( ( 8 4 ) 2 ) 2 LOGARITHM.', '( ( 2 3 ) 4 ) 4 BINOMIAL.'],
     [' ( 4 9 )  16', ' ( 2 4 )  8', [4.0, 6.25, cpow(1 + 1j, 2)], ' ( 3 2 )  1',
      ' ( 6 4 )  1'])

case('an empty operand gives the other one',
     ['0 INTERVAL 5 POWER.', '5 0 INTERVAL BINOMIAL.'], [5, 5])

case('large powers, split over the units in the split run (exact sums)',
     ['3000 INTERVAL 2 POWER ADD REDUCE.', '2 3000 INTERVAL 20 RESIDUE POWER ADD REDUCE.',
      '3000 INTERVAL 1 ADD @v SET v v LOGARITHM ADD REDUCE.',
      '3000 INTERVAL @v SET v v BINOMIAL ADD REDUCE.'],
     [sum(float(k * k) for k in range(1, 3001)),
      sum(2.0 ** (k % 20) for k in range(1, 3001)), 3000, 3000])
