#!/usr/bin/env python3
"""Writes the scanner's rules file: the rules template with the keyword
rules of the keyword table put in place of its two marker lines.

usage: gen_keywords.py TEMPLATE.l KEYWORDS.tab OUTPUT.l
"""
import re
import sys

MARK_FIRST = "/* @keywords@ */"
MARK_LATE = "/* @late_keywords@ */"
FLAGS = ("INOUT", "GLOBALCHANGE", "ISPROBABLE", "GLOBAL")
SPELLING = re.compile(r'"((?:[^"\\]|\\x[0-9A-Fa-f]{2})*)"')


def rules(table_path):
    first, late = [], []
    for number, line in enumerate(open(table_path, encoding="latin-1"), 1):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        opcode = line.split()[0]
        spellings = SPELLING.findall(line)
        rest = SPELLING.sub(" ", line[len(opcode):]).split()
        if not spellings:
            sys.exit("%s:%d: no spelling" % (table_path, number))
        operand, flag, boundary, where, action, assign = "0", "0", True, first, None, False
        const, then = None, None
        for opt in rest:
            if opt == "noboundary":
                boundary = False
            elif opt == "late":
                where = late
            elif opt in FLAGS:
                flag = opt
            elif opt.startswith("operand="):
                value = opt[len("operand="):]
                operand = value if value.isdigit() else "OP_" + value
            elif opt.startswith("action="):
                action = opt[len("action="):]
            elif opt == "assign":
                assign = True
            elif opt.startswith("int=") or opt.startswith("real="):
                kind, value = opt.split("=", 1)
                const = ("INTEGER" if kind == "int" else "REAL", value)
            elif opt.startswith("then="):
                then = "OP_" + opt[len("then="):]
            else:
                sys.exit("%s:%d: unknown option %s" % (table_path, number, opt))
        if action:
            code = "%s(OP_%s);" % (action, opcode)
            if action == "kw_wrap":
                code += " BEGIN(SC_MASK);"
        elif const:
            code = "keyword_constant(%s, %s, OP_%s, %s, %s);" % (const[0], const[1], opcode, operand, flag)
        elif then:
            code = "keyword_then(OP_%s, %s);" % (opcode, then)
        elif assign:
            code = "keyword_assign(OP_%s);" % opcode
        else:
            code = "keyword(OP_%s, %s, %s);" % (opcode, operand, flag)
        for s in spellings:
            # {RUN} and {RUNQ} join the words of a multi-word spelling.
            parts = re.split(r"(\{RUNQ?\})", s)
            pattern = "".join(p if p.startswith("{") else '"%s"' % p for p in parts if p)
            pattern += "/{B}" if boundary else ""
            where.append("%-40s { %s }" % (pattern, code))
    return first, late


def main():
    template, table, output = sys.argv[1:4]
    first, late = rules(table)
    out = []
    for line in open(template, encoding="latin-1"):
        stripped = line.strip()
        if stripped == MARK_FIRST:
            out.extend(r + "\n" for r in first)
        elif stripped == MARK_LATE:
            out.extend(r + "\n" for r in late)
        else:
            out.append(line)
    with open(output, "w", encoding="latin-1") as f:
        f.writelines(out)


if __name__ == "__main__":
    main()
