#!/usr/bin/env python3
"""Writes tests/cases/depth.case. Run by hand when the cases change:
    python3 tests/cases/depth_table.py > tests/cases/depth.case
"""
FUNCS = {  # name: (A, B, r)
 'ADD': ('4','2','6'), 'SUBTRACT': ('4','2','2'), 'MULTIPLY': ('4','2','8'), 'DIVIDE': ('4','2','2'),
 'RESIDUE': ('4','2','0'), 'MINIMUM': ('4','2','2'), 'MAXIMUM': ('4','2','4'), 'LESS': ('4','2','0'),
 'NOTGREATER': ('4','2','0'), 'NOTLESS': ('4','2','1'), 'GREATER': ('4','2','1'),
 'EQUIVALENT': ('4','2','0'), 'NOTEQUIVALENT': ('4','2','1'), 'POWER': ('4','2','16.0'),
 'LOGARITHM': ('4','2','2.0'), 'BINOMIAL': ('2','4','6.0'), 'AND': ('4','2','1'), 'OR': ('4','2','1'),
 'NAND': ('4','2','0'), 'NOR': ('4','2','0'), 'STRONGAND': ('4','2','1'), 'STRONGOR': ('4','2','1'),
 'STRONGNAND': ('4','2','0'), 'STRONGNOR': ('4','2','0'), 'IDENTICAL': ('4','2','0'),
 'NOTIDENTICAL': ('4','2','1'), 'CIRCULAR': ('0','4','1.0'),
}
# (what, left, right, result, depth) with a, b, r for the items
FORMS = [
 ('arrays, nested item left', '(a (a a))', '(b b)', '(r (r r))', 2),
 ('arrays, nested item right', '(a a)', '(b (b b))', '(r (r r))', 2),
 ('arrays, nested at both', '((a (a a)) a)', '((b b) b)', '((r (r r)) r)', 3),
 ('single nested right', '(a a a)', '((b b))', '((r r) (r r) (r r))', 2),
 ('single nested left', '((a a))', '(b b b)', '((r r) (r r) (r r))', 2),
 ('single simple right', '(a (a a) a)', 'b', '(r (r r) r)', 2),
 ('single simple left', 'a', '(b (b b) b)', '(r (r r) r)', 2),
 ('one-element rule', 'a', '((b b))', '((r r))', 2),
 ('one-element left', '((a a))', 'b', '((r r))', 2),
 ('ENCLOSE on the right', 'a', '(b b) ENCLOSE', '((r r))', 2),
 ('ENCLOSE on the left', '(a a) ENCLOSE', 'b', '((r r))', 2),
 ('long arrays, nested left', '(a (a a) a a (a (a a)) a a a)', '(b b b b b b b b)', '(r (r r) r r (r (r r)) r r r)', 3),
 ('long array, single nested right', '(a a a a a a a a)', '((b (b b)))', '((r (r r)) (r (r r)) (r (r r)) (r (r r)) (r (r r)) (r (r r)) (r (r r)) (r (r r)))', 3),
]
SOME = ['ADD', 'DIVIDE', 'RESIDUE', 'MAXIMUM', 'NOTLESS', 'NOTEQUIVALENT', 'POWER', 'BINOMIAL',
        'NAND', 'STRONGOR', 'IDENTICAL', 'CIRCULAR']

def fill(t, a, b, r):
    return t.replace('a', a).replace('b', b).replace('r', r)

def fix(t, a, b, r):
    return fill(t.replace('ENCLOSE', '\0'), a, b, r).replace('\0', 'ENCLOSE')

SPENT = '{{-}}-- Spent: {{[0-9:.]+}} ---\n\n\n'
out = []
out.append('''# Depth of the results of the dyadic scalar functions, in every operand
# form (both arrays with the nested item on either side, a single item
# nested or simple against an array, the one-element rule) and split.
# Every left item is the same number a and every right item b, so every
# item of a result is a f b (the simple pair's result) and the expected
# value is the result's structure with that number in each place: DEPTH,
# EXACT MATCH against that literal and MATCH against it.
''')
def case(title, lines, prints):
    out.append('=== ' + title + '\n--- stdin\n' + ''.join(l + '\n' for l in lines) + '--- stdout\n\n' +
               ''.join('\n ' + p + '\n' for p in prints) + SPENT)

for f in SOME:
    a, b, r = FUNCS[f]
    lines, prints = [], []
    for what, L, R, res, d in FORMS:
        # A simple left array takes integer selectors only.
        if f == 'CIRCULAR' and what == 'arrays, nested item right': continue
        expr = f'{fix(L,a,b,r)} {fix(R,a,b,r)} {f}'
        lit = fix(res, a, b, r)
        lines.append(f'{expr} DEPTH . {expr} {lit} EXACT MATCH . {expr} {lit} MATCH . CLEAR')
        prints += [str(d), 'T', '1']
    case(f'{f}: depth of the result in every operand form', lines, prints)

for title, picks in [('every dyadic function: the nested item on the left of two arrays', [0]),
                     ('every dyadic function: a nested single item against an array, and the one-element rule', [3, 4, 7])]:
    lines, prints = [], []
    for f, (a, b, r) in FUNCS.items():
        for k in picks:
            what, L, R, res, d = FORMS[k]
            expr = f'{fix(L,a,b,r)} {fix(R,a,b,r)} {f}'
            lines.append(f'{expr} DEPTH . {expr} {fix(res,a,b,r)} EXACT MATCH . CLEAR')
            prints += [str(d), 'T']
    case(title, lines, prints)

# The monadic and structural functions: (title, [(program, what it prints)]).
STRUCTURAL = [
 ('RESHAPE takes depth and kinds from the items it keeps', [
  ('(1 (2 3)) 1 RESHAPE DEPTH .', '1'),
  ('(1 2 ((3))) 2 RESHAPE (1 2) EXACT MATCH .', 'T'),
  ('(1 (2 3) 4) 5 RESHAPE DEPTH .', '2'),
  ('(1 2 \'a\') 2 RESHAPE ADD REDUCE .', '3'),
  ('(1 2 \'a\') 2 RESHAPE 1 ADD .', '2 3'),
  ('(1 2 3 4 5 6 7 \'a\') 7 RESHAPE ADD REDUCE .', '28'),
  ('(1 2 3 4 5 6 7 (8 9)) 7 RESHAPE 1 ADD (2 3 4 5 6 7 8) EXACT MATCH .', 'T'),
  ('(1 2 (3 4)) 2 RESHAPE ENCAPSULATE .', '1i2'),
  ('(1 2 3i4) 2 RESHAPE ENCAPSULATE .', '1i2'),
  ('5 3 RESHAPE DEPTH .', '1'),
 ]),
 ('the shape suffix cuts as RESHAPE does', [
  ('(1 (2 3))[1] (1) EXACT MATCH .', 'T'),
  ('(1 (2 3))[1] DEPTH .', '1'),
 ]),
 ('arrays made of enclosing scalars take their depth from the items', [
  ('(1 2) ATOM 3 RESHAPE ((1 2) (1 2) (1 2)) EXACT MATCH .', 'T'),
  ('(1 2) ATOM (3 4) ATOM CATENATE ((1 2) (3 4)) EXACT MATCH .', 'T'),
  ('(((1 2) 3) 4) (1 2) ENCLOSE 3 CATENATE ENCLOSE 4 CATENATE EXACT MATCH .', 'T'),
  ('((1 (2 3)) 4) ENLIST (1 2 3 4) EXACT MATCH .', 'T'),
  ('1 (1 2) ATOM ADD RAVEL ((2 3)) EXACT MATCH .', 'T'),
  ('1 (1 2) ATOM ADD (5) CATENATE ((2 3) 5) EXACT MATCH .', 'T'),
  ('(1 2) MONADIC DISCARD 1 (3 4) ATOM ADD ; EACH ((4 5) (4 5)) EXACT MATCH .', 'T'),
 ]),
 ('COMPRESS takes the depth of the items it keeps', [
  ('(1 (2 3)) (1 0) COMPRESS (1) EXACT MATCH .', 'T'),
  ('(1 (2 3)) (0 1) COMPRESS DEPTH .', '2'),
 ]),
 ('MASK gives each neighbourhood the depth of its own items', [
  ('((1 2) 3 (4 5)) (1 1 1) MONADIC DEPTH ; MASK .', '2 2 2'),
  ('(1 2 3) ((1 1) 1 1) MONADIC DEPTH ; MASK .', '1 2 2'),
  ('(1 2 3 4 5 6 7 8) ((1 1) 1 1) MONADIC DEPTH ; MASK .', '1 2 2 2 2 2 2 2'),
 ]),
 ('EACH and the monadic functions keep the depth of nested results', [
  ('(1 2) MONADIC 3 RESHAPE ; EACH ((1 1 1) (2 2 2)) EXACT MATCH .', 'T'),
  ('(1 (2 3)) NEGATIVE (-1 (-2 -3)) EXACT MATCH .', 'T'),
  ('(1 (2 3) 4 5 6 7 8 (9)) NEGATIVE DEPTH .', '2'),
 ]),
 ('SHAPE of a scalar is the empty vector of depth 1', [
  ('5 SHAPE () EXACT MATCH .', 'T'),
  ('5 SHAPE () MATCH .', '1'),
  ('5 SHAPE DEPTH .', '1'),
 ]),
 ('INTERVAL of no items is a vector of length 0', [
  ('0 INTERVAL RANK .', '1'),
  ('0 INTERVAL SHAPE .', '0'),
  ('(0) INTERVAL SHAPE .', '0'),
  ('0.0 INTERVAL SHAPE .', '0'),
  ('0 INTERVAL () EXACT MATCH .', 'T'),
 ]),
 ('nested literals: each item has its own depth', [
  ('(((2))) MONADIC DEPTH ; EACH .', '2'),
  ('((2)) ENCLOSE (((2))) EXACT MATCH .', 'T'),
  ('((((2)))) DEPTH .', '4'),
  ('(1 (2 (3 (4))) (5)) MONADIC DEPTH ; EACH .', '0 3 1'),
  ('(1 \'ab\' (2 \'cd\')) MONADIC DEPTH ; EACH .', '0 1 2'),
 ]),
]
for title, rows in STRUCTURAL:
    case(title, [p + ' CLEAR' for p, _ in rows], [w for _, w in rows])

# The file ends after the last case's text.
print(''.join(out)[:-1], end='')
