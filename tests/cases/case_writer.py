"""The case file text that the value generators of this folder write: each
case is a chunk a line, and the value that chunk shows."""
import subprocess

out = []


def case(name, lines):
    """lines: (program text, expected printed value) pairs."""
    out.append('=== ' + name)
    out.append('--- stdin')
    out.extend(p for p, _ in lines)
    out.append('--- stdout')
    out.append('')
    for _, r in lines:
        out.append('')
        out.append(' ' + r)
    out.append('{{.*}}')


def case_cleared(name, lines):
    """As case, for chunks that write their value and end in CLEAR: each
    value, then the empty stack that the chunk's end shows."""
    out.append('=== ' + name)
    out.append('--- stdin')
    out.extend(p for p, _ in lines)
    out.append('--- stdout')
    for _, r in lines:
        out.append(' ' + r)
        out.append('')
        out.append('-')
    out.append('{{.*}}')


def full(x):
    """A double as '' WRITE writes it: 17 significant digits, trailing zeros
    of the fraction left out."""
    s = '%.17g' % float(x)
    if 'e' in s:
        mant, ex = s.split('e')
        if '.' in mant:
            mant = mant.rstrip('0').rstrip('.')
        return mant + 'e' + ex
    if '.' in s:
        s = s.rstrip('0').rstrip('.')
    return s


def written_items(binary, lines):
    """The items of the vectors that the chunks write with '' WRITE, in
    order, from a run of the interpreter `binary`."""
    out = subprocess.run([binary, '-q'], input='\n'.join(lines) + '\n', capture_output=True,
                         text=True, check=True).stdout
    got = []
    for ln in out.split('\n'):
        if ln.startswith(' ('):
            got += ln.split()[1:-1]
    return got
