#!/usr/bin/env python3
"""Writes tests/cases/workspace_kinds.case: every item kind, in every
representation and form a word or a constant gives it, alone, in simple
vectors, in nested vectors and in matrices, comes back from SAVE and LOAD;
a kind no text makes is refused with 994 and the old file stays.

Each case binds its values, saves, wipes the bindings and the stack and
loads the file, then, for each value, checks that it EXACT MATCHes the value made again and
that the re-readable texts of the two (WRITE to a file) are the same, so the
representation, names, depth and shape count as well. A 16-bit character
has no word that makes it: the unit tests hold its refusal.

Run by hand when the table changes:
    python3 tests/cases/workspace_kinds_table.py > tests/cases/workspace_kinds.case
"""

# (case title, expressions that make one item of the kind)
KINDS = [
    ('8-bit characters', ["'a'", "''''", "'`'", '0 ENASCII', '10 ENASCII', '34 ENASCII']),
    ('binary characters', ['0#1', '0#0', '0#01100001', '0#00100111', '0#00100010', '0#00001010',
                           '0#01100000', '0#11111111', "'a' BINARY"]),
    ('integers in the number, binary, boolean, logical, parameter and named forms',
     ['5', '-5', '2147483647', '0#10000000000000000000000000000000 NUMBER', '0#000000101',
      '-5 BINARY', '1 2 LESS', '1 LOGICAL', 'T', 'F', 'T BINARY', '#SIN', '#SIN DEASCII']),
    ('reals in the number, binary, boolean, logical and named forms',
     ['2.5', '2.0', '-0.0', '1e300', 'Inf', 'NaN', 'NaN NEGATIVE', '2.5 BINARY', '2.0 BINARY',
      '1.0 BOOLEAN', '0.5 LOGICAL', '1.0 LOGICAL', 'NaN LOGICAL', '#PI', '-#PI', '#LN2']),
    ('complex items', ['1i2', '1i0', '1i-0.0', '#1i2', 'r1i2', '1i0 BOOLEAN', '0.5i0.25 LOGICAL',
                       '1i2 DEG', '1inan NEGATIVE']),
    ('quaternion items', ['1i2j3k4', '1i0j-0.0k0', '1i0j1k0 BOOLEAN', '0.5i0j0.25k1 LOGICAL',
                          '1i2j3k4 DEG']),
    ('octonion items', ['1i2j3k4l5m6n7o8', '1i0j1k0l1m0n0o1 BOOLEAN',
                        '0.5i0j0.25k1l0m0n0o1 LOGICAL', '1i2j3k4l5m6n7o8 DEG']),
    ('polar items', ['1p2', 'd1p90', 'r1p2', '1p2q3r4', 'd1p10q20r30', '1p2q3r4s5t6u7v8',
                     '1i2 POLAR DEG', '1i2j3k4l5m6n7o8 POLAR']),
]

# Kinds no text reads back (only TIME makes a time, and it reads the
# clock): (case title, expressions)
REFUSED = [
    ('file items and times', ["'d.txt' 1 OPEN", 'TIME']),
]

# Where an item stands; x is the item.
CONTEXTS = [
    'x',
    'MARK x x COLLECT',
    'MARK x 7 2.5 COLLECT',
    'MARK (1 2) x COLLECT',
    "MARK 'ab' MARK 7 x COLLECT COLLECT",
    'MARK x 7 7 x COLLECT ( 2 2 ) RESHAPE',
    'MARK x x x x COLLECT ( 2 2 ) RESHAPE',
]

END = '\n{{-}}-- Spent: {{\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\d\\d\\d}} ---\n\n\n'
CHUNK_END = '\n-\n'


def placed(context, item):
    return ' '.join(item if w == 'x' else w for w in context.split(' '))


def values(items):
    return [placed(c, x) for x in items for c in CONTEXTS]


out = ['''# Workspaces: every item kind comes back from SAVE and LOAD alone, in
# simple vectors (of its kind and beside others), in nested vectors and in
# matrices; a kind that no text makes is refused with 994 before the old
# file is touched. Each value EXACT MATCHes the value made again and writes
# the same re-readable text.
# Written by tests/cases/workspace_kinds_table.py; never run at test time.

''']


def refused_case(title, items):
    made = values(items)
    lines = ["2 @b SET 'w.ws' SAVE 'w.ws' TEXTREAD @old SET."]
    stdout = CHUNK_END
    err = []
    for e in made:
        # A refused SAVE ends its chunk and leaves its file name.
        lines.append(f"CLEAR {e} @refused SET 'w.ws' SAVE.")
        lines.append("CLEAR 'w.ws' TEXTREAD old EXACT MATCH PRINT.")
        stdout += ' T\n' + CHUNK_END
        err.append('994 - implementation restriction.\n\nInstruction:\n . OPERATOR:\t\tSAVE')
    # The next header ends the last error's line.
    return (f'=== {title} are refused alone, in vectors, nested and in matrices, and the old file '
            'stays\n--- file d.txt\ndata\n--- stdin\n' + '\n'.join(lines) + '\n--- stdout\n' +
            stdout + END + '--- stderr\n\n' + '\n'.join(err) + '\n')


def kind_case(title, items):
    made = values(items)
    width = len(CONTEXTS)
    lines = [' '.join(f'{e} @kept{k} SET' for k, e in enumerate(made[i:i + width], i)) + '.'
             for i in range(0, len(made), width)]
    lines.append("'w.ws' SAVE WIPE CLEAR 'w.ws' LOAD CLEAR.")
    stdout = CHUNK_END * len(lines)
    for k, e in enumerate(made):
        lines.append(f"{e} @made SET kept{k} made EXACT MATCH PRINT "
                     f"kept{k} 'back' WRITE DISCARD made 'made' WRITE DISCARD "
                     "'back' TEXTREAD 'made' TEXTREAD EXACT MATCH PRINT.")
        stdout += ' T\n T\n' + CHUNK_END
    return (f'=== {title} come back alone, in vectors, nested and in matrices\n--- stdin\n' +
            '\n'.join(lines) + '\n--- stdout\n' + stdout + END)


out += [refused_case(t, items) for t, items in REFUSED]
out += [kind_case(t, items) for t, items in KINDS]
# At the end of the file, the end of the text stands for the last line's newline.
print(''.join(out)[:-1], end='')
