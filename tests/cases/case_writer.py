"""The case file text that the value generators of this folder write: each
case is a chunk a line, and the value that chunk shows."""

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
