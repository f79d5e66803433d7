#!/usr/bin/env python3
"""docs/instructions.md: every instruction of the machine's table with its
spellings from the scanner's keyword list, its group, what it takes from the
stack and what it leaves, and one line of what it does.

    list_instructions.py --kalmet build/kalmet                 prints the file
    list_instructions.py --kalmet build/kalmet --check docs/instructions.md
                                  fails when the file differs
    list_instructions.py --kalmet build/kalmet --write docs/instructions.md
                                  writes the file

Names, order and categories come from core/instructions.def, the spellings
from front/keywords.tab (and the two rules of front/fill.l that end a
definition), the instructions that answer 993 from running each of them
(as tools/list_993.py does). The group, the operands, the result and the
description are kept in tools/instructions_info.tsv, one line per named
instruction of the table: an instruction missing there, or a line there
that names none, is an error, and so is a line whose group or operand
count contradicts the instruction's category.

The function headers (MONADIC, NEADIC, `VARS m DYADIC` ...) are no
instructions: their spellings and the number of arguments each gives a call
come from the header rules of front/fill.l, and their lines in
tools/instructions_info.tsv are those of the group "definitions", one per
header row: a header row with no line, a line with no header row, or a line
whose count of arguments is not the one the scanner gives, is an error.
"""

import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import list_993  # noqa: E402

INFO = os.path.join(HERE, "instructions_info.tsv")
INFO_NAME = "tools/instructions_info.tsv"
SPELLING = re.compile(r'"((?:[^"\\]|\\x[0-9A-Fa-f]{2})*)"')
KEYWORD = re.compile(r"[A-Za-z][A-Za-z0-9_]+$")

GROUPS = [
    ("scalar dyadic", "Scalar dyadic functions",
     "Item by item on two arrays of the same shape, or a scalar and an array; "
     "the left operand lies below the right one. An empty operand is dropped "
     "and the other one is the result. Shapes that differ answer 17, \"dyadic "
     "function arguments are not conformable.\", and so do characters given to "
     "ADD, SUBTRACT, DIVIDE, RESIDUE, POWER, LOGARITHM, CIRCULAR and BINOMIAL, "
     "whatever the shapes: `1 'x' ADD` gives `17 - dyadic function arguments are "
     "not conformable. / Exception processing:...`. The comparisons, MINIMUM and "
     "MAXIMUM compare two characters (`'a' 'b' LESS` gives `T`), and answer 162 "
     "for a number beside a character: `1 'x' LESS` gives `162 - Incompatible "
     "data types for the dyadic operator. / Exception processing:...`."),
    ("scalar monadic", "Scalar monadic functions",
     "Item by item on one array; the result has its shape."),
    ("structural", "Structural functions", "On whole arrays."),
    ("stack", "Stack instructions", "They move, count and group the values on the stack."),
    ("control", "Control instructions", "Conditions, loops, calls and the end of a run."),
    ("names", "Names and scopes", "Binding, finding and forgetting names."),
    ("files", "Input, output and files",
     "File names are texts; a path outside the current directory is refused "
     "(720) unless the interpreter runs with -u, and so is every absolute path, "
     "one that begins with `/`, even where it names a file inside the current "
     "directory: `'/proc/self/cwd/x' TEXTREAD` gives `720 - the access to files "
     "in this directory is not allowed.`, on Linux, where /proc/self/cwd is the "
     "current directory."),
    ("system", "System", "Threads, tracing, the editor and the session."),
]
# Besides the scalar functions, the instructions whose errors end the whole
# chunk even inside a function (the primitive functions that give up with a
# jump, and the file instructions whose file name or file value the file
# layer checks, with the same jump); every other instruction's error inside
# a function ends the call.
CHUNK_ENDING = {"INTERVAL", "GROUP", "ENASCII", "ENCAPSULATE", "DEASCII", "DECAPSULATE",
                "REDUCE", "REDUCELASTAXIS", "EACH", "MASK",
                "OPEN", "APPEND", "TEXTWRITE", "TEXTAPPEND", "CLOSE", "REWIND"}
CHUNK_ENDING_GROUPS = {"scalar dyadic", "scalar monadic"}
# The groups the category fixes.
SCALAR_CATEGORY = {10: "scalar monadic", 18: "scalar dyadic"}
# The lines of the data table that describe the function headers.
DEFINITIONS = "definitions"
DEFINITIONS_TITLE = "Function definitions"
DEFINITIONS_INTRO = (
    "A function is defined in the program text by a header, the words of its "
    "body and `;` (or FUNCTIONEND). The header says how many values of the "
    "caller's stack a call sees (\"A call sees\"): its arguments, which it "
    "finds on the stack as the caller left them, the last one on top; an "
    "instruction that wants more values than the call sees answers 800. A call "
    "leaves what stands on its part of the stack when it ends. `VARS m` before "
    "the header gives the function m local variables, `&1` .. `&m`, unset at "
    "every call and set with `@&1 SET`: `7 VARS 1 MONADIC @&1 SET &1 &1 "
    "MULTIPLY ; EXECUTE` gives `49` (LOOP and REPEAT refuse such a function, "
    "988); before NEADIC it gives none and writes \"Warning, a NEADIC can not "
    "have local VARS!\".\n\n"
    "The definition is a value: when its chunk runs, it pushes the function, "
    "and EXECUTE calls the function on top (`5 MONADIC 1 ADD ; EXECUTE` "
    "gives `6`); LOOP, REPEAT, EACH and MASK take it from the top of the "
    "stack the same way. A name bound to a function pushes it again, unless "
    "OPERATOR has marked it: such a name calls the function at once "
    "(`MONADIC 1 ADD ; OPERATOR @inc SET 5 inc` gives `6`), and GET of its "
    "address pushes the function without calling it, for EACH, MASK or LOOP: "
    "`MONADIC 1 ADD ; OPERATOR @inc SET (1 2 3) @inc GET EACH` gives `2 3 4`.\n\n"
    "A period (or END) before the `;` ends the definition and its chunk there, "
    "with \"FUNCTION definition pending, the FUNCTION is forcibly finished.\" "
    "on standard error; the function is pushed all the same, and what follows "
    "the period is the next chunk: `MONADIC 1 ADD . 5 SWAP EXECUTE` gives "
    "`FUNCTION definition pending, the FUNCTION is forcibly finished. / "
    "MONADIC / 1 ADD . / 6`. A `;` with no definition open writes \"[Ordex] "
    "error: No FUNCTION pending!\" on standard error and compiles nothing: "
    "`1 ; 2 ADD` gives `[Ordex] error: No FUNCTION pending! / 3`.")


def category_operands(category):
    return category // 8 if category <= 31 else 0


def show(spelling):
    """A spelling as the doc writes it: bytes from 0x80 up stay \\xHH, a run
    of blanks between words is one blank."""
    text = re.sub(r"\{RUNQ?\}", " ", spelling)
    text = re.sub(r"\\x([0-7][0-9A-Fa-f])", lambda m: chr(int(m.group(1), 16)), text)
    return "`" + text + "`" if "`" not in text else "`` " + text + " ``"


def spellings():
    """By instruction: its own spellings and those that compile a variant."""
    own, variants = {}, {}
    with open(os.path.join(SRC, "front/keywords.tab"), encoding="latin-1") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            name = line.split()[0]
            words = SPELLING.findall(line)
            options = SPELLING.sub(" ", line[len(name):]).split()
            note = None
            for opt in options:
                key, _, value = opt.partition("=")
                if key in ("int", "real"):
                    note = "is `%s %s`" % (value, name)
                elif key == "then":
                    note = "is `%s %s`" % (name, value)
                elif key == "operand":
                    note = "variant %s" % value
            if note:
                variants.setdefault(name, []).append((words, note))
            else:
                own.setdefault(name, []).extend(words)
    # The definition's end is a rule of the scanner itself.
    with open(os.path.join(SRC, "front/fill.l"), encoding="latin-1") as f:
        for line in f:
            m = re.match(r'"([^"]+)"(?:/\{B\})?\s+\{ function_end', line)
            if m:
                own.setdefault("FUNCTIONEND", []).append(m.group(1))
    return own, variants


HEADER_TOKEN = re.compile(
    r'(?P<end>/\{B\}$)'
    r'|"(?P<blanks> )"\*'
    r'|"(?P<word>[^"]+)"'
    r'|\((?P<words>"[^"]+"(?:\|"[^"]+")*)\)'
    r'|(?P<sep>\{WS\}\*|\[ \\n\]\*)'
    r'|(?P<count>\{COUNT\})'
    r'|(?P<arity>\{ARITY\})')
HEADER_RULE = re.compile(r'^(\S.*?)\s+\{ (function_header\(yytext, (-?\d+)|counted_header\(yytext\))')
# The name of the count after each word of a counted header.
COUNT_NAMES = {"ARGS": "n", "VARS": "m"}


def header_spellings(pattern, arity):
    """The spellings a header rule's pattern matches, counts written n and m
    and every run of blanks as one blank."""
    spellings = [[]]
    at = 0
    while at < len(pattern):
        m = HEADER_TOKEN.match(pattern, at)
        if not m:
            raise SystemExit("front/fill.l: a header rule this tool cannot read: %s" % pattern)
        at = m.end()
        if m.group("word"):
            choices = [m.group("word")]
        elif m.group("words"):
            choices = re.findall(r'"([^"]+)"', m.group("words"))
        elif m.group("arity"):
            choices = arity
        elif m.group("count"):
            choices = None
        else:
            continue
        if choices is None:
            spellings = [s + [COUNT_NAMES.get(s[-1] if s else "", "n")] for s in spellings]
        else:
            spellings = [s + [c] for s in spellings for c in choices]
    return [" ".join(s) for s in spellings]


def headers():
    """The header rows, by the header word that names them: their spellings
    and the argument count the scanner gives a call ("n": all the caller's
    values, or the count written in the header)."""
    with open(os.path.join(SRC, "front/fill.l"), encoding="latin-1") as f:
        text = f.read()
    arity = re.findall(r'"([^"]+)"', re.search(r"^ARITY\s+(.*)$", text, re.M).group(1))
    rules = []
    for line in text.split("\n"):
        m = HEADER_RULE.match(line)
        if m:
            count = m.group(3)
            if count is not None:
                count = "n" if int(count) < 0 else count
            rules.append((header_spellings(m.group(1), arity), count))
    # A plain header word names its row; the other plain spellings (":",
    # FUNCTION) go to the row of the word with their count, a counted header
    # to the row of its arity word, or to ARGS when it counts the arguments.
    by_count = {}
    for spellings, count in rules:
        for spelling in spellings:
            if count is not None and spelling in arity:
                by_count[count] = spelling
    rows = {}
    for spellings, count in rules:
        for spelling in spellings:
            words = spelling.split()
            if "ARGS" in words:
                name, given = "ARGS", "n"
            elif words[-1] in arity:
                name = words[-1]
                given = count if count is not None else None
            else:
                name, given = by_count.get(count), count
            if name is None:
                raise SystemExit("front/fill.l: no header word for the header %s" % spelling)
            row = rows.setdefault(name, {"spellings": [], "counts": set()})
            row["spellings"].append(spelling)
            if given is not None:
                row["counts"].add(given)
    return rows


def read_info():
    info = {}
    with open(INFO, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if line.startswith("#") or not line.strip():
                continue
            cells = line.rstrip("\n").split("\t")
            if len(cells) != 5:
                raise SystemExit("%s:%d: five columns separated by tabs, not %d"
                                 % (INFO_NAME, number, len(cells)))
            if cells[0] in info:
                raise SystemExit("%s:%d: %s twice" % (INFO_NAME, number, cells[0]))
            info[cells[0]] = cells[1:]
    return info


def problems(rows, info, header_rows):
    """What the data table and the machine's table, or the scanner's header
    rules, disagree on."""
    out = []
    names = {n for n, _ in rows}
    described = {n for n in info if info[n][0] != DEFINITIONS}
    for n in sorted(names - described):
        out.append("%s is in the instruction table but not in %s" % (n, INFO_NAME))
    for n in sorted(described - names):
        out.append("%s is in %s but not in the instruction table" % (n, INFO_NAME))
    defined = {n for n in info if info[n][0] == DEFINITIONS}
    for n in sorted(set(header_rows) - defined):
        out.append("the header %s is in front/fill.l but not in %s (group %s)"
                   % (n, INFO_NAME, DEFINITIONS))
    for n in sorted(defined - set(header_rows)):
        out.append("%s is in %s (group %s) but front/fill.l has no such header"
                   % (n, INFO_NAME, DEFINITIONS))
    for n in sorted(defined & set(header_rows)):
        count = re.match(r"(\d+|n)\b", info[n][1])
        given = header_rows[n]["counts"]
        if not count or given != {count.group(1)}:
            out.append("%s: a call sees %r, but the scanner gives it %s arguments"
                       % (n, info[n][1], " or ".join(sorted(given)) or "no count of"))
    groups = {g for g, _, _ in GROUPS}
    for n, category in rows:
        if n not in info:
            continue
        group, takes = info[n][0], info[n][1]
        if group not in groups:
            out.append("%s: unknown group %r" % (n, group))
        fixed = SCALAR_CATEGORY.get(category)
        if (fixed or group in SCALAR_CATEGORY.values()) and group != fixed:
            out.append("%s: group %r, but its category %d makes it %r"
                       % (n, group, category, fixed or "not scalar"))
        count = re.match(r"(\d+|n)\b", takes)
        if not count:
            out.append("%s: the operands begin with their count (a number or n)" % n)
        elif count.group(1) != "n" and int(count.group(1)) < category_operands(category):
            out.append("%s: takes %s, but the machine wants %d values on the stack"
                       % (n, count.group(1), category_operands(category)))
    return out


def cell(text):
    return text.replace("|", "\\|")


def spelled(name, own, variants):
    """Its own spellings, then a group per keyword line that compiles more."""
    groups = [", ".join(show(s) for s in own.get(name, []))]
    for words, note in variants.get(name, []):
        groups.append(", ".join(show(w) for w in words) + " (%s)" % note)
    return "; ".join(g for g in groups if g)


def definitions_section(info, header_rows):
    """The section of the function headers, in the order of the data table."""
    lines = ["## " + DEFINITIONS_TITLE, ""] + DEFINITIONS_INTRO.split("\n") + [
        "",
        "| Header | Spellings | A call sees | Leaves | What it does |",
        "|---|---|---|---|---|"]
    for n in [n for n in info if info[n][0] == DEFINITIONS]:
        _, sees, leaves, what = info[n]
        lines.append("| %s | %s | %s | %s | %s |" % (
            n, cell(", ".join(show(s) for s in header_rows[n]["spellings"])),
            cell(sees), cell(leaves), cell(what)))
    lines.append("")
    return lines


def document(rows, info, own, variants, unimplemented, header_rows):
    lines = [
        "<!-- made by tools/list_instructions.py from core/instructions.def, "
        "front/keywords.tab and tools/instructions_info.tsv; do not edit by hand -->",
        "# The instructions",
        "",
        "Every instruction of the machine, by group, in the order of the machine's "
        "table. Operands are taken from the top of the stack: with two, the left "
        "one lies below the right one, which is on top (`10 4 SUBTRACT` gives `6`). "
        "\"Takes\" is how many values the instruction takes off the stack (n: as "
        "many as it finds) and what they are; \"Leaves\" is what it pushes in "
        "their place. Words in capitals in a description are instructions.",
        "",
        "Spellings: the keywords, and the symbols made of ASCII characters, are "
        "typed as shown. `\\xHH` stands for the one byte of that hexadecimal "
        "value, an APL symbol of the 8-bit code page (`\\xB0` before a symbol "
        "makes its monadic spelling). Every spelling of a line compiles the same "
        "instruction. A spelling marked \"with X before it\" compiles the "
        "constant X first (`SIN` is `1 CIRCULAR`), \"then Y\" compiles the "
        "instruction Y after it, and \"variant V\" compiles the instruction "
        "with V as its variant (for REDUCE, SCAN and their axis forms V is the "
        "dyadic function: `SUM` is `ADD REDUCE`).",
        "",
        "**993** marks the instructions that answer \"%s\"." % list_993.REPORT,
        "",
        "**chunk** marks the instructions whose errors end the whole chunk even "
        "inside a function: \"Exception processing:...\" follows the report, and "
        "nothing more of the chunk runs (for EACH, MASK, REDUCE and "
        "REDUCELASTAXIS, the errors of the function they apply too; for OPEN, "
        "APPEND, TEXTWRITE and TEXTAPPEND, 706, 707, 712 and 720, the errors of "
        "the file name, and for CLOSE and REWIND 727 and 728). An error of any "
        "other instruction inside a function (800, 23, COMPRESS's 31, "
        "REPLICATE's 994, and the errors of WRITE, READ, TEXTREAD, SAVE, LOAD, "
        "REMEMBER and DUMPSTACK, and the like) ends only that call, and the "
        "chunk goes on after it; outside a function, every error ends the chunk.",
        "",
    ]
    spelled_names = set(own) | set(variants)
    for group, title, intro in GROUPS:
        members = [n for n, _ in rows if info[n][0] == group and n in spelled_names]
        if not members:
            continue
        lines += ["## " + title, "", intro, "",
                  "| Instruction | Spellings | Takes | Leaves | What it does |",
                  "|---|---|---|---|---|"]
        for n in members:
            _, takes, leaves, what = info[n]
            if n in unimplemented:
                mark = " **993**"
            elif group in CHUNK_ENDING_GROUPS or n in CHUNK_ENDING:
                mark = " **chunk**"
            else:
                mark = ""
            lines.append("| %s%s | %s | %s | %s | %s |" % (
                n, mark, cell(spelled(n, own, variants)), cell(takes), cell(leaves), cell(what)))
        lines.append("")
        if group == "control":
            lines += definitions_section(info, header_rows)
    rest = [n for n, _ in rows if n not in spelled_names]
    lines += ["## Entries no word compiles", "",
              "The machine's table holds these too; no spelling compiles them as "
              "instructions of their own.", "",
              "| Instruction | What it is |", "|---|---|"]
    for n in rest:
        lines.append("| %s | %s |" % (n, cell(info[n][3])))
    lines.append("")
    return "\n".join(lines)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--kalmet", required=True)
    g = p.add_mutually_exclusive_group()
    g.add_argument("--check", metavar="FILE")
    g.add_argument("--write", metavar="FILE")
    a = p.parse_args()
    rows = list_993.rows()
    info = read_info()
    header_rows = headers()
    wrong = problems(rows, info, header_rows)
    if wrong:
        print("\n".join(wrong), file=sys.stderr)
        return 1
    own, variants = spellings()
    unimplemented = set(list_993.found(os.path.abspath(a.kalmet)))
    text = document(rows, info, own, variants, unimplemented, header_rows)
    if a.write:
        os.makedirs(os.path.dirname(os.path.abspath(a.write)), exist_ok=True)
        with open(a.write, "w", encoding="utf-8") as f:
            f.write(text)
        return 0
    if not a.check:
        sys.stdout.write(text)
        return 0
    try:
        with open(a.check, encoding="utf-8") as f:
            held = f.read()
    except OSError as e:
        print("%s: %s" % (a.check, e.strerror), file=sys.stderr)
        return 1
    if held == text:
        print("%s is what the instruction table makes" % a.check)
        return 0
    import difflib
    diff = difflib.unified_diff(held.splitlines(), text.splitlines(), a.check, "made", lineterm="")
    print("%s differs from what the instruction table makes:\n%s\nRegenerate it: python3 "
          "tools/list_instructions.py --kalmet build/kalmet --write docs/instructions.md"
          % (a.check, "\n".join(diff)), file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
