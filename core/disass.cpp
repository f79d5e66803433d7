// The value printer: any space as re-readable source text or as text for
// people. It only reads; polar items are converted into temporaries.
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/exception.h"
#include "core/instructions.h"
#include "core/math.h"
#include "core/refderef.h"
#include "core/support.h"
#include "front/fill.h"
#include "front/symtab.h"

namespace {

// Deeper nesting than this is shown as " ???" rather than risking the stack.
constexpr int MAXLEVEL = 3000;

struct printer {
  FILE *out;
  int readable;
};

// Items printed since the last look at a held interrupt.
u32 unlooked = 0;
constexpr u32 LOOK_EVERY = 1024;

// Set while disass_value lends keyword_scope the session's bindings.
bool lent_keywords = false;

// Set while a long print to standard output lets interrupted writes resume.
bool resuming = false;

// A print to standard output stops between two items for a held
// interrupt, so that a long value is not written to its end first. The
// report follows what was written; interrupted writes still resume until
// the next chunk puts the plain handlers back.
void printed_item(FILE *out) {
  if (++unlooked < LOOK_EVERY) return;
  unlooked = 0;
  if (!pending_signal || out != stdout || !print_interruptible()) return;
  if (lent_keywords) {
    keyword_scope = nullptr;
    lent_keywords = false;
  }
  resuming = false;
  take_pending_signal();
}

void indent(FILE *out, int n) {
  for (int k = 0; k < n; ++k) std::fputs("   ", out);
}

const char *opname(u32 op) { return op < NINSTRUCTIONS ? Instructions[op] : "???"; }

const char *namestr(const void *p) { return p ? static_cast<const char *>(p) : nullptr; }

// A number part without the leading blank. The re-readable form writes no
// sign on NaN: the scanner reads none (the sign comes through NEGATIVE).
void number(FILE *out, double x, int readable) {
  if (readable && std::isnan(x))
    std::fputs("nan", out);
  else
    std::fprintf(out, readable ? "%.17lg" : "%.10lg", x);
}

// A real item in the re-readable form: a whole value or a zero gets its
// fraction, so that it reads back as a real with its sign.
void realnumber(FILE *out, double x) {
  char text[40];
  if (std::isnan(x))
    std::snprintf(text, sizeof text, "nan");
  else
    std::snprintf(text, sizeof text, "%.17lg", x);
  std::fputs(text, out);
  if (!std::strpbrk(text, ".eEn")) std::fputs(".0", out);
}

constexpr i32 SMALLEST = -2147483647 - 1;

// The named parameter of each value from -7 to 7: DEASCII gives its value
// with the parameter representation and without the name.
const char *parameter_name(i64 n) {
  static constexpr const char *names[] = {"#ATANH", "#ACOSH", "#ASINH", "#SQRTX2m1", "#ATAN",
                                          "#ACOS",  "#ASIN",  "#END",   "#SIN",      "#COS",
                                          "#TAN",   "#SQRTX2p1", "#SINH", "#COSH",    "#TANH"};
  return n >= -7 && n <= 7 ? names[n + 7] : nullptr;
}

bool unnamed_parameter(const element &e) {
  return e.kind == INTEGER && e.representation == REPR_PARAMETER && !(e.attributes & ATTR_NAMED && e.name);
}

bool negative_nan(double x) { return std::isnan(x) && std::signbit(x); }

// The components of a complex, quaternion or octonion item, or null.
const double *components(const element &e, int *n) {
  *n = e.kind == COMPLEX ? 2 : e.kind == QUATERNION ? 4 : 8;
  return e.kind == COMPLEX ? e.c : e.kind == QUATERNION ? e.q : e.o;
}

bool has_negative_nan(const element &e) {
  int n = 0;
  const double *c = components(e, &n);
  if (!c) return false;
  for (int k = 0; k < n; ++k)
    if (negative_nan(c[k])) return true;
  return false;
}

// The parts of a hypercomplex item whose NaN signs the words set on parts
// read as NaN without a sign: bit 0 the real part (NEGATIVE CONJUGATE),
// bit 1 every other part (CONJUGATE), both NEGATIVE. -1 when the other
// parts hold NaN of both signs, which no word sets.
int nan_flips(const element &e) {
  int n = 0;
  const double *c = components(e, &n);
  if (!c) return 0;
  bool negative = false, positive = false;
  for (int k = 1; k < n; ++k)
    if (std::isnan(c[k])) (std::signbit(c[k]) ? negative : positive) = true;
  if (negative && positive) return -1;
  return (negative_nan(c[0]) ? 1 : 0) | (negative ? 2 : 0);
}

void bits(FILE *out, u32 v, int n) {
  for (int k = n - 1; k >= 0; --k) std::fputc((v >> k) & 1 ? '1' : '0', out);
}

// Whether a name reads back inside a vector constant as that named
// constant: one of the scanner's constants (a system variable's name such
// as #CT is none), less those it does not take there.
bool vector_constant_name(const char *name) {
  static constexpr const char *outside[] = {"#1_SQRT2", "#LOGE2", "#LOGe2", "#LOGE10",
                                            "#LOGe10",  "#END",   "#NIL"};
  for (const char *s : outside)
    if (std::strcmp(name, s) == 0) return false;
  bool negated = false;
  return find_named_constant(name, &negated) != nullptr;
}

void disass_(FILE *out, const char *prefix, const space *v, int level, int readable, bool invector);

// Complex, quaternion or octonion item; n components at c.
void hypercomplex(FILE *out, const element &e, const double *c, int n, int readable,
                  bool invector) {
  // Inside a vector constant the scanner reads no polar literal: components.
  bool polar = e.representation == REPR_POLAR && !(readable && invector);
  // Fewest parts that still read back as this kind (i, j, l; p, q, s).
  int least = !readable ? 1 : n == 2 ? 2 : n == 4 ? 3 : 5;
  std::fputc(' ', out);
  if (readable && e.representation == REPR_NUMBER) std::fputc('#', out);
  if (polar) {
    double m[8];
    if (n == 2)
      polarcomplex(m, c);
    else if (n == 4)
      polarquat(m, c);
    else
      polarocto(m, c);
    int last = n;
    while (last > least && m[last - 1] == 0) --last;
    bool degrees = (e.attributes & ATTR_DEGREES) && last > 1;
    // The scanner reads the polar prefixes as d, then r.
    if (readable && degrees) std::fputc('d', out);
    if (e.attributes & ATTR_R) std::fputc('r', out);
    if (!readable && degrees) std::fputc('d', out);
    number(out, m[0], readable);
    static constexpr char letters[] = "pqrstuv";
    for (int k = 1; k < last; ++k) {
      std::fputc(letters[k - 1], out);
      number(out, degrees ? m[k] / 3.141592653589793 * 180 : m[k], readable);
    }
  } else {
    if (e.attributes & ATTR_R) std::fputc('r', out);
    int last = n;
    while (last > least && c[last - 1] == 0) --last;
    number(out, c[0], readable);
    static constexpr char letters[] = "ijklmno";
    for (int k = 1; k < last; ++k) {
      std::fputc(letters[k - 1], out);
      number(out, c[k], readable);
    }
  }
}

// Integer rules, shared by integers and integral reals.
void integer(FILE *out, const element &e, i64 n, int readable, bool invector) {
  if (e.attributes & ATTR_NAMED && e.name && (!(readable && invector) || vector_constant_name(e.name)))
    std::fprintf(out, " %s", e.name);
  else if (readable && e.representation == REPR_BINARY) {
    std::fputs(" 0#", out);
    bits(out, static_cast<u32>(n), 32);
  } else if (e.representation == REPR_BOOLEAN)
    std::fputs(n ? " T" : " F", out);
  else
    std::fprintf(out, " %lld", static_cast<long long>(n));
}

// Whether a real item is written by the integer rules.
bool integral(double x, const space &v) {
  if (std::isnan(x) || std::floor(x) != x) return false;
  if ((v.rank == 0 || v.flags & ISSCALAR) && v.flags & HASREAL && std::fabs(x) <= 2147483647.0)
    return true;
  return v.flags & MIXED && std::fabs(x) < 2147483647.0;
}

// One item of value v. `run` is the character-run mark.
void item(FILE *out, const element &e, const space &v, int level, int readable, bool invector,
          bool &run) {
  switch (e.kind) {
    case SUBARRAY:
      if (e.attributes & ATTR_NAMED && e.name) {
        std::fprintf(out, " %s", e.name);
        run = false;
      } else if (!e.sub) {
        std::fputs(" ???", out);
      } else if (readable || e.sub->flags & HASASCII) {
        disass_(out, "", e.sub, level + 1, 1, true);
        run = (e.sub->flags & HASASCII) != 0;
      } else {
        disass_(out, " ", e.sub, level + 1, 0, true);
        std::fputc(' ', out);
        run = false;
      }
      return;
    case ASCII:
      if (readable) {
        if (e.representation == REPR_BINARY) {
          std::fputs(" 0#", out);
          bits(out, e.a, 8);
        } else if (e.a == '\'')
          std::fputs(" ''''", out);
        else
          std::fprintf(out, " '%c'", e.a);
      } else {
        if (!run) std::fputc(' ', out);
        std::fputc(e.a, out);
        run = true;
      }
      return;
    case UNICODE:
      if (readable)
        std::fprintf(out, " '%X'", e.u);
      else {
        if (!run) std::fputc(' ', out);
        std::fprintf(out, "%X", e.u);
        run = true;
      }
      return;
    case INTEGER:
      integer(out, e, e.i, readable, invector);
      run = false;
      return;
    case REAL:
      if (readable && !(e.attributes & ATTR_NAMED && e.name && (!invector || vector_constant_name(e.name)))) {
        if (e.representation == REPR_BOOLEAN && (e.r == 0 || e.r == 1)) {
          std::fputs(e.r ? " T" : " F", out);
        } else {
          std::fputc(' ', out);
          realnumber(out, e.r);
        }
      } else if (!readable && integral(e.r, v))
        integer(out, e, static_cast<i64>(e.r), readable, invector);
      else if (e.attributes & ATTR_NAMED && e.name &&
               (!(readable && invector) || vector_constant_name(e.name)))
        std::fprintf(out, " %s", e.name);
      else {
        std::fputc(' ', out);
        number(out, e.r, readable);
      }
      run = false;
      return;
    case COMPLEX:
      if (e.attributes & ATTR_NAMED && e.name &&
          (!(readable && invector) || vector_constant_name(e.name)))
        std::fprintf(out, " %s", e.name);
      else
        hypercomplex(out, e, e.c, 2, readable, invector);
      run = false;
      return;
    case QUATERNION:
      hypercomplex(out, e, e.q, 4, readable, invector);
      run = false;
      return;
    case OCTONION:
      if (e.o)
        hypercomplex(out, e, e.o, 8, readable, invector);
      else
        std::fputs(" ???", out);
      run = false;
      return;
    default:
      std::fputs(" ???", out);
      return;
  }
}

// Whether a string holds character i of a text only as a binary character:
// NUL and '"' cannot stand in a string, nor a backquote that would start a
// binary character.
bool stringbinary(const element *cells, u32 i, u32 n) {
  const element &e = cells[i];
  if (e.kind != ASCII) return false;
  bool starts_binary = e.a == '`' && i + 2 < n && cells[i + 1].kind == ASCII && cells[i + 1].a == '0' &&
                       cells[i + 2].kind == ASCII && cells[i + 2].a == '#';
  return e.a == 0 || e.a == '"' || starts_binary;
}

// One character of a text in the re-readable form.
void textchar(FILE *out, const element *cells, u32 i, u32 n) {
  const element &e = cells[i];
  if (e.kind == UNICODE) {
    std::fprintf(out, "%X", e.u);
    return;
  }
  if (e.kind != ASCII) return;
  unsigned char c = e.a;
  if (e.representation == REPR_BINARY || stringbinary(cells, i, n)) {
    std::fputs("`0#", out);
    bits(out, c, 8);
    std::fputc('`', out);
  } else if (c == '\'')
    std::fputs("''", out);
  else
    std::fputc(c, out);
}

// Line breaks of the inspection form after item i (from 1): one per axis
// product that divides i. Products of later axes are multiples of earlier
// ones, so the first that fails ends the test.
void breaks(FILE *out, const space &v, u64 i) {
  const element *sh = shape(v);
  if (!sh || v.rank < 1) return;
  u64 p = 1;
  for (i32 k = 0; k < v.rank; ++k) {
    p *= static_cast<u64>(sh[k].i < 0 ? 0 : sh[k].i);
    if (p == 0 || i % p) return;
    std::fputc('\n', out);
  }
}

void suffixes(FILE *out, const space &v) {
  if (!(v.flags & ISSCALAR) && v.rank > 1 && v.shape_pointer) {
    std::fputs(" [", out);
    for (i32 k = 0; k < v.rank; ++k) std::fprintf(out, " %d", shape(v)[k].i);
    std::fputs(" ]", out);
  }
  if (v.flags & CONDITIONAL) std::fputs(v.flags & YES ? " IF_YES" : " IF_NO", out);
}

// The items of v, with the inspection form's line breaks; returns the
// character-run mark after the last item.
bool itemrun(FILE *out, const space &v, u32 n, int level, int readable, bool invector) {
  const element *cells = items(v);
  bool run = false;
  for (u32 i = 0; i < n; ++i) {
    item(out, cells[i], v, level, readable, invector, run);
    if ((i + 1) % 100 == 0) std::fflush(out);
    if (!readable && i + 1 < n) breaks(out, v, i + 1);
    printed_item(out);
  }
  return run;
}

void value(FILE *out, const space &v, int level, int readable, bool invector) {
  bool labelled = !readable && level == 0;
  u32 n = v.rank == 0 ? 1 : v.elements;
  const element *cells = items(v);
  // A text of one item reads back as a vector only in parentheses.
  bool onetext = readable && v.rank == 1 && n == 1;
  if (v.flags & HASASCII && !(v.flags & BYITEM) && !onetext) {
    if (readable) {
      std::fputs(" '", out);
      for (u32 i = 0; i < n; ++i) {
        textchar(out, cells, i, n);
        if ((i + 1) % 100 == 0) std::fflush(out);
        printed_item(out);
      }
      std::fputc('\'', out);
    } else {
      if (!labelled) std::fputc(' ', out);
      for (u32 i = 0; i < n; ++i) {
        if (cells[i].kind == ASCII)
          std::fputc(cells[i].a, out);
        else if (cells[i].kind == UNICODE)
          std::fprintf(out, "%X", cells[i].u);
        if ((i + 1) % 100 == 0) std::fflush(out);
        if (i + 1 < n) breaks(out, v, i + 1);
        printed_item(out);
      }
    }
    if (!labelled) suffixes(out, v);
  } else if (v.flags & ISSCALAR && v.flags & STRUCTURED) {
    std::fputs(" `(", out);
    const element &e = cells[0];
    const space *in = e.kind == SUBARRAY && !(e.attributes & ATTR_NAMED) ? e.sub : nullptr;
    bool nested_array = in && in->rank >= 1 && in->data_pointer && !(in->flags & ISEMPTY) &&
                        !(in->flags & ISSCALAR);
    if (readable && nested_array) {
      // "`(" opens the nested vector itself: write its items, then its
      // shape after the closing ")`", all at full precision.
      bool run = itemrun(out, *in, in->elements, level, 1, true);
      std::fputs(run ? "  )`" : " )`", out);
      suffixes(out, *in);
      if (v.flags & CONDITIONAL) std::fputs(v.flags & YES ? " IF_YES" : " IF_NO", out);
    } else {
      // Inspection items at level -1 put the nested value at level 0; the
      // re-readable form keeps its full precision.
      itemrun(out, v, n, -1, readable, readable);
      std::fputs(" )`", out);
      suffixes(out, v);
    }
  } else {
    // The re-readable form parenthesises every array, so that a stack file
    // never spills a vector's items into separate values.
    bool parens = !labelled && (v.depth != 0 || (readable && v.rank >= 1));
    if (parens) std::fputs(" (", out);
    bool run = itemrun(out, v, n, level, readable, invector || v.rank >= 1);
    if (parens) std::fputs(run ? "  )" : " )", out);
    if (!labelled) suffixes(out, v);
  }
  std::fflush(out);
}

// Whether a name in a body reads back as that same name written bare: a
// word of letters, digits and "_" that starts with a letter and is no
// instruction's name.
bool barename(const char *name) {
  if (!name[0] || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (const char *p = name; *p; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_') return false;
  for (u32 op = 0; op < NINSTRUCTIONS; ++op)
    if (std::strcmp(Instructions[op], name) == 0) return false;
  return true;
}

// A name with its scope prefix, quoted where it would not read back bare.
void writename(FILE *out, const char *sigil, const char *name) {
  if (barename(name))
    std::fprintf(out, "%s%s", sigil, name);
  else
    std::fprintf(out, "\x02%s%s%s\x03", sigil, !sigil[0] && std::strchr("_$.", name[0]) ? "_" : "", name);
}

void conditional(FILE *out, const space &v) {
  if (v.flags & CONDITIONAL) std::fputs(v.flags & YES ? " IF_YES" : " IF_NO", out);
}

void namerecord(FILE *out, const space &v, int level, bool labelled) {
  u16 tag = v.operand;
  const char *name = namestr(v.shape_pointer);
  if (v.rank == LOCALVARIABLE || v.rank == LOCALADDRESS) {
    long n = (v.data_pointer ? items(v)[0].i : 0) + 1L;
    if (v.rank == LOCALVARIABLE)
      std::fprintf(out, labelled ? " . STACK VARIABLE:\t&%ld" : " &%ld", n);
    else
      std::fprintf(out, labelled ? " . STACK ADDRESS:\t&%ld" : " @&%ld", n);
    if (!labelled) conditional(out, v);
    return;
  }
  if (v.rank == LABEL) {
    if (labelled)
      std::fprintf(out, " . LABEL:\t\t%s", name ? name : "");
    else {
      std::fputc('\n', out);
      indent(out, level);
      std::fprintf(out, " @%s", name ? name : "");
    }
    return;
  }
  const char *global = v.flags & ISOPERATOR ? " . GLOBAL" : " .";
  const char *asigil = tag == TAG_SAIG ? "_" : tag == TAG_SAIL ? "$" : tag == TAG_SLIL ? "." : "";
  const char *vsigil = tag == TAG_SAIG   ? " _"
                       : tag == TAG_SAIL ? " $"
                       : tag == TAG_SLIL ? " ."
                                         : "";
  const char *sigil = v.rank == ADDRESS ? asigil : vsigil;
  if (labelled) {
    if (tag == TAG_SGIG)
      std::fputs(global, out);
    else if (tag == TAG_SAIG)
      std::fprintf(out, " . SAIG%s", global);
    else if (tag == TAG_SAIL)
      std::fputs(" . SAIL", out);
    else if (tag == TAG_SLIL)
      std::fputs(" . LOCAL", out);
    std::fputs(v.rank == ADDRESS ? " ADDRESS:\t" : " VARIABLE:\t", out);
    // A frame-slot address and the unset local placeholder carry no name.
    if (name)
      std::fprintf(out, "%s%s", sigil, name);
    else
      std::fputs(v.rank == ADDRESS ? "(frame slot)" : "(unset)", out);
    return;
  }
  if (v.rank == ADDRESS) {
    if (name) {
      std::fputs(" @", out);
      writename(out, sigil, name);
    } else
      std::fputs(" #NIL", out);
  } else {
    std::fputc('\n', out);
    indent(out, level);
    if (name) {
      // The blank of a prefixed name stands before its prefix.
      if (sigil[0]) std::fputc(' ', out);
      writename(out, sigil[0] ? sigil + 1 : sigil, name);
    } else
      std::fputs(" #NIL", out);
  }
  conditional(out, v);
}

void operatorrecord(FILE *out, const space &v, int level, bool labelled) {
  u16 op = opcode_of(v);
  const char *name = namestr(v.shape_pointer);
  const char *shown = name ? name : opname(op);
  switch (op) {
    case OP_JUMP:
    case OP_CHECK:
      if (labelled)
        std::fprintf(out, " . OPERATOR:\t\t%s", shown);
      else {
        std::fprintf(out, " %s\n", shown);
        indent(out, level);
      }
      return;
    case OP_NOOP:
      if (v.data_pointer) {
        const char *text = static_cast<const char *>(v.data_pointer);
        if (labelled)
          std::fprintf(out, " . LOCAL LABEL:\t%s", text);
        else {
          std::fputs("\n ", out);
          if (level > 1) indent(out, level - 1);
          std::fprintf(out, " %s", text);
        }
        return;
      }
      if (name) {
        if (v.operand == OP_CONTEXT)
          std::fprintf(out, labelled ? " . COMMENT:\t\t%s" : " \"%s\"\n", name);
        else
          std::fprintf(out, labelled ? " . OPERATOR:\t\t%s" : " %s\n", name);
        return;
      }
      break;
    case OP_PRINT:
      if (labelled) {
        std::fprintf(out, " . OPERATOR:\t\t%s\n", shown);
        return;
      }
      break;
    case OP_OUTERPRODUCT:
    case OP_SCAN:
    case OP_SCANAXIS:
    case OP_SCANLASTAXIS:
    case OP_REDUCE:
    case OP_REDUCEAXIS:
    case OP_REDUCELASTAXIS:
    case OP_REDUCENWISE:
    case OP_REDUCENWISEAXIS:
    case OP_REDUCENWISELASTAXIS:
      if (labelled) std::fprintf(out, " . OPERATOR:\t\t%s", opname(v.operand));
      break;
    case OP_IF_YES:
    case OP_IF_NO:
      if (v.operand == MARK_WRAPPED_FUNCTION) break;
      if (labelled) {
        if (v.elements)
          std::fprintf(out, " . OPERATOR:\t\t%s %s", opname(v.elements), opname(v.operand));
        else
          std::fprintf(out, " . OPERATOR:\t\t%s", opname(v.operand));
        break;
      }
      if (name)
        std::fprintf(out, " %s", name);
      else {
        if (v.elements) std::fprintf(out, " %s", opname(v.elements));
        std::fprintf(out, " %s", opname(v.operand));
      }
      return;
    default:
      break;
  }
  // A word that the workspace binds would read back as that binding.
  bool bound = !labelled && name && keyword_scope && checkmeaning(keyword_scope, name);
  std::fprintf(out, labelled ? " . OPERATOR:\t\t%s" : bound ? " ::%s" : " %s", shown);
}

void functionrecord(FILE *out, const space &v, int level) {
  std::fputc('\n', out);
  indent(out, level);
  if (v.depth < 0) {
    const char *name = namestr(v.shape_pointer);
    std::fprintf(out, " %s", name ? name : ":");
  } else {
    if (v.operand) std::fprintf(out, " VARS %d", v.operand);
    switch (v.depth) {
      case 0: std::fputs(" NILADIC", out); break;
      case 1: std::fputs(" MONADIC", out); break;
      case 2: std::fputs(" DYADIC", out); break;
      case 3: std::fputs(" TRIADIC", out); break;
      default: std::fprintf(out, " ARGS %d FUNCTION", v.depth); break;
    }
    std::fputc('\n', out);
    indent(out, level + 1);
  }
  if (const space *body = static_cast<const space *>(v.data_pointer))
    for (const space *r = body + 1; !isend(*r); ++r) disass_(out, "", r, level + 1, 1, false);
  if (v.flags & ISOPERATOR) std::fputs(" OPERATOR", out);
  std::fputc('\n', out);
  indent(out, level);
}

// Whether an empty value is the one "#NIL" makes: one axis of length 0.
bool plainempty(const space &v) {
  return v.rank == 1 && (!v.shape_pointer || shape(v)[0].i == 0);
}

// The forms of an empty value and what each reads back as: "#NIL" (depth
// 0, no kind, not inside a vector), "()" (integers) and "''" (characters)
// of depth 1, and "()" with its shape suffix (depth 1, no kind: the suffix
// reshapes, which leaves no kind). An empty value of any other kind or
// depth has no form.
enum empty_form { EMPTY_NONE, EMPTY_NIL, EMPTY_PLAIN, EMPTY_SHAPED };

empty_form emptyform(const space &v, bool invector) {
  u32 kinds = v.flags & (KINDBITS_FILE | STRUCTURED);
  bool plain = plainempty(v);
  if (v.depth == 0 && plain && !kinds) return invector ? EMPTY_NONE : EMPTY_NIL;
  if (v.depth != 1 || v.rank < 1) return EMPTY_NONE;
  if (plain && (kinds == HASINTEGER || kinds == HASASCII)) return EMPTY_PLAIN;
  return kinds || !v.shape_pointer ? EMPTY_NONE : EMPTY_SHAPED;
}

void emptyvalue(FILE *out, const space &v) {
  std::fputs(v.flags & HASASCII ? " ''" : " ()", out);
  if (v.rank >= 1 && v.shape_pointer && emptyform(v, true) == EMPTY_SHAPED) {
    std::fputs(" [", out);
    for (i32 k = 0; k < v.rank; ++k) std::fprintf(out, " %d", shape(v)[k].i);
    std::fputs(" ]", out);
  }
}

bool literal_nested(const space &v, int level);

// The value an enclosed scalar holds, or null.
const space *enclosed_value(const space &v) {
  if (!(v.flags & ISSCALAR && v.flags & STRUCTURED) || !v.data_pointer) return nullptr;
  const element &e = items(v)[0];
  return e.kind == SUBARRAY && !(e.attributes & ATTR_NAMED) ? e.sub : nullptr;
}

// Whether the enclosing constant "`( ... )`" reads back as v: it holds a
// vector or array of constant items and has depth 0.
bool enclosed_literal(const space &v, int level) {
  const space *in = enclosed_value(v);
  return in && v.rank == 1 && v.depth == 0 && in->rank >= 1 && in->data_pointer &&
         !(in->flags & (ISEMPTY | ISSCALAR | CONDITIONAL)) && literal_nested(*in, level + 1);
}

// Whether SCALAR of the value it holds reads back as v (it keeps that
// value's depth).
bool enclosed_expression(const space &v) {
  const space *in = enclosed_value(v);
  return in && v.rank == 1 && in->rank >= 0 && v.depth == (in->rank == 0 ? 0 : in->depth);
}

// Whether v is the scalar FIRST makes of a nested array: rank 0, one
// deeper than the array.
bool picked_scalar(const space &v) {
  const space *in = enclosed_value(v);
  return in && v.rank == 0 && in->rank > 0 && v.depth == in->depth + 1;
}

// Whether every item is a character of the text representation.
bool plaintext(const space &v) {
  u32 n = v.rank == 0 ? 1 : v.elements;
  const element *cells = items(v);
  for (u32 i = 0; i < n; ++i)
    if (cells[i].kind != ASCII || cells[i].representation & REPR_BINARY) return false;
  return true;
}

// Whether a hypercomplex constant carries all of item e: no polar, logical,
// boolean or degrees mark, no NaN with its sign (the words that set them
// follow).
bool plain_hypercomplex(const element &e) {
  return e.representation != REPR_POLAR && e.representation != REPR_LOGICAL &&
         e.representation != REPR_BOOLEAN && !(e.attributes & ATTR_DEGREES) && !has_negative_nan(e);
}

// Whether BOOLEAN leaves the parts of item e as they are, with no draw:
// each is 0 or 1.
bool crisp_parts(const element &e) {
  int n = 0;
  const double *c = components(e, &n);
  if (!c) return false;
  for (int k = 0; k < n; ++k)
    if (!(c[k] == 1.0 || (c[k] == 0.0 && !std::signbit(c[k])))) return false;
  return true;
}

// Whether LOGICAL leaves the parts of item e as they are: each lies in
// [0, 1] or is NaN.
bool graded_parts(const element &e) {
  int n = 0;
  const double *c = components(e, &n);
  if (!c) return false;
  for (int k = 0; k < n; ++k)
    if (c[k] < 0.0 || c[k] > 1.0) return false;
  return true;
}

// Whether item e, written by the item rules, reads back as the same item
// of a vector constant.
bool vector_literal(const element &e, int level) {
  bool named = e.attributes & ATTR_NAMED && e.name;
  switch (e.kind) {
    case INTEGER:
      if (named) return vector_constant_name(e.name) && !(e.representation & REPR_BINARY);
      if (e.representation == REPR_PARAMETER) return false;
      return e.i != SMALLEST || e.representation & (REPR_BINARY | REPR_BOOLEAN);
    case REAL:
      if (named) return vector_constant_name(e.name);
      return !(e.representation & (REPR_LOGICAL | REPR_BINARY)) && !negative_nan(e.r);
    case ASCII:
      return e.representation & REPR_BINARY || (e.a != 0 && e.a != '\n');
    case COMPLEX:
      if (named) return vector_constant_name(e.name);
      return plain_hypercomplex(e);
    case QUATERNION:
    case OCTONION:
      return plain_hypercomplex(e);
    case SUBARRAY:
      // A condition is no part of a vector constant's item, nor is a record
      // (a function, an address).
      return named || !e.sub ||
             (e.sub->rank >= 0 && !(e.sub->flags & CONDITIONAL) && literal_nested(*e.sub, level + 1));
    default:
      return true;
  }
}

// Whether v reads back the same when written as a constant (nested in a
// vector constant, or on its own).
bool literal_nested(const space &v, int level) {
  if (v.flags & ISEMPTY && v.rank >= 0) return level == 0 || emptyform(v, true) != EMPTY_NONE;
  if (!v.data_pointer || v.rank < 0 || level > MAXLEVEL) return true;
  // The enclosing constant stands only on its own, never inside a vector.
  if (enclosed_value(v)) return false;
  u32 n = v.rank == 0 ? 1 : v.elements;
  const element *cells = items(v);
  if (v.flags & HASASCII && !(v.flags & BYITEM)) {
    for (u32 i = 0; i < n; ++i)
      if (stringbinary(cells, i, n) && !(cells[i].representation & REPR_BINARY)) return false;
    return true;
  }
  for (u32 i = 0; i < n; ++i)
    if (!vector_literal(cells[i], level)) return false;
  return true;
}

// Whether a value on its own needs the expression form.
bool needs_expression(const space &v, int level) {
  // An empty value on its own has its form or none (SAVE refuses it).
  if (v.flags & ISEMPTY && v.rank >= 0) return false;
  if (enclosed_value(v)) return !enclosed_literal(v, level);
  if (v.rank == 0 && v.data_pointer && !(v.flags & STRUCTURED)) {
    const element &e = items(v)[0];
    // A named item is written by its name, but a truth constant that
    // BINARY marked needs the word after it.
    if (e.attributes & ATTR_NAMED && e.name) return e.kind == INTEGER && e.representation & REPR_BINARY;
    if (e.kind == ASCII) return (e.a == 0 || e.a == '"') && !(e.representation & REPR_BINARY);
    return !vector_literal(e, level);
  }
  return v.rank >= 1 && !literal_nested(v, level);
}

void expression(FILE *out, const space &v, int level);

// An item as an expression that leaves it as a scalar: its constant and,
// where no constant carries its representation, the word that gives it.
void scalar_expression(FILE *out, const element &e, int level) {
  bool run = false;
  static const space none{};
  switch (e.kind) {
    case ASCII:
      if ((e.a == 0 || e.a == '\n' || e.a == '"') && !(e.representation & REPR_BINARY))
        std::fprintf(out, " %d ENASCII", e.a);
      else
        item(out, e, none, level, 1, false, run);
      return;
    case INTEGER:
      if (unnamed_parameter(e) && parameter_name(e.i)) {
        std::fprintf(out, " %s DEASCII", parameter_name(e.i));
        return;
      }
      if (e.attributes & ATTR_NAMED && e.name && e.representation & REPR_BINARY) {
        // A truth constant that BINARY marked keeps its name: the name,
        // then BINARY again.
        item(out, e, none, level, 1, false, run);
        std::fputs(" BINARY", out);
        return;
      }
      if (!(e.attributes & ATTR_NAMED && e.name) && e.i == SMALLEST &&
          !(e.representation & (REPR_BINARY | REPR_BOOLEAN))) {
        std::fputs(" 0#", out);
        bits(out, static_cast<u32>(e.i), 32);
        std::fputs(" NUMBER", out);
        return;
      }
      break;
    case REAL:
      if (!(e.attributes & ATTR_NAMED && e.name) &&
          (e.representation & (REPR_LOGICAL | REPR_BINARY) || negative_nan(e.r))) {
        std::fputc(' ', out);
        realnumber(out, negative_nan(e.r) ? -e.r : e.r);
        if (negative_nan(e.r)) std::fputs(" NEGATIVE", out);
        if (e.representation & REPR_LOGICAL) std::fputs(" LOGICAL", out);
        // BINARY keeps the value and marks it.
        if (e.representation & REPR_BINARY) std::fputs(" BINARY", out);
        return;
      }
      break;
    case COMPLEX:
    case QUATERNION:
    case OCTONION:
      if (!(e.kind == COMPLEX && e.attributes & ATTR_NAMED && e.name) &&
          !plain_hypercomplex(e)) {
        // The stored components, then the representation: a polar constant
        // would be converted and not read back the same doubles. The parts
        // with a NaN of negative sign are written negated, then negated
        // back by the words that negate them.
        int flips = nan_flips(e);
        element copy = e;
        double o[8];
        int n = 0;
        const double *c = components(e, &n);
        double *to = copy.kind == COMPLEX ? copy.c : copy.kind == QUATERNION ? copy.q : o;
        if (copy.kind == OCTONION) copy.o = o;
        for (int k = 0; k < n; ++k) to[k] = flips & (k == 0 ? 1 : 2) ? -c[k] : c[k];
        item(out, copy, none, level, 1, true, run);
        if (flips == 3) std::fputs(" NEGATIVE", out);
        if (flips == 2) std::fputs(" CONJUGATE", out);
        if (flips == 1) std::fputs(" NEGATIVE CONJUGATE", out);
        if (e.representation == REPR_LOGICAL) std::fputs(" LOGICAL", out);
        if (e.representation == REPR_BOOLEAN) std::fputs(" BOOLEAN", out);
        if (e.representation == REPR_POLAR) std::fputs(" POLAR", out);
        // DEG marks a hypercomplex item and keeps its parts.
        if (e.attributes & ATTR_DEGREES) std::fputs(" DEG", out);
        return;
      }
      break;
    case SUBARRAY:
      if (!(e.attributes & ATTR_NAMED && e.name) && e.sub) {
        // A nested value with a condition is pushed under that condition.
        if (e.sub->flags & CONDITIONAL) std::fputs(e.sub->flags & YES ? " 1 CHECK" : " 0 CHECK", out);
        expression(out, *e.sub, level + 1);
        return;
      }
      break;
    default:
      break;
  }
  item(out, e, none, level, 1, false, run);
}

// A value that no constant carries: its items gathered and reshaped (one
// item is gathered twice, as one value alone is not made a vector).
void gathered(FILE *out, const space &v, int level) {
  const element *cells = items(v);
  std::fputs(" MARK", out);
  for (u32 i = 0; i < v.elements; ++i) {
    scalar_expression(out, cells[i], level);
    if ((i + 1) % 100 == 0) std::fflush(out);
    printed_item(out);
  }
  if (v.elements == 1) scalar_expression(out, cells[0], level);
  std::fputs(" COLLECT (", out);
  for (i32 k = 0; k < v.rank; ++k) std::fprintf(out, " %d", shape(v)[k].i);
  std::fputs(" ) RESHAPE", out);
}

// Any value on its own, as a constant where one reads back the same.
void expression(FILE *out, const space &v, int level) {
  if (level <= MAXLEVEL && needs_expression(v, level)) {
    if (const space *in = enclosed_value(v)) {
      // FIRST of a vector whose first item is the array gives the rank 0
      // form; SCALAR the enclosed one.
      if (picked_scalar(v)) std::fputs(" MARK", out);
      if (in->flags & CONDITIONAL) std::fputs(in->flags & YES ? " 1 CHECK" : " 0 CHECK", out);
      expression(out, *in, level + 1);
      std::fputs(picked_scalar(v) ? " 0 COLLECT FIRST" : " SCALAR", out);
    } else if (v.rank == 0) {
      scalar_expression(out, items(v)[0], level);
    } else if (v.flags & HASASCII && !(v.flags & BYITEM) && plaintext(v)) {
      // A text the string form cannot carry: its codes.
      const element *cells = items(v);
      std::fputs(" (", out);
      for (u32 i = 0; i < v.elements; ++i) {
        std::fprintf(out, " %d", cells[i].a);
        if ((i + 1) % 100 == 0) std::fflush(out);
        printed_item(out);
      }
      std::fputs(" ) ENASCII", out);
      if (v.rank > 1) {
        std::fputs(" (", out);
        for (i32 k = 0; k < v.rank; ++k) std::fprintf(out, " %d", shape(v)[k].i);
        std::fputs(" ) RESHAPE", out);
      }
    } else {
      gathered(out, v, level);
    }
    return;
  }
  disass_(out, "", &v, level, 1, false);
}

void disass_(FILE *out, const char *prefix, const space *v, int level, int readable, bool invector) {
  std::fputs(prefix, out);
  bool labelled = !readable && level == 0;
  if (level > MAXLEVEL) {
    std::fputs(" ???", out);
    return;
  }
  if (v->flags & ISEMPTY) {
    if (labelled)
      std::fputs(".\n", out);
    else if (readable && emptyform(*v, invector) != EMPTY_NIL) {
      // "#NIL" is no item of a vector constant, and it carries no kind, depth
      // or shape: the empty text or vector with the shape suffix does.
      emptyvalue(out, *v);
      conditional(out, *v);
    } else {
      if (level > 0) indent(out, level);
      // After the "1 CHECK" of a condition, a blank ends the CHECK.
      if (readable && v->flags & CONDITIONAL) std::fputc(' ', out);
      std::fputs("#NIL", out);
      if (readable) conditional(out, *v);
      std::fputc('\n', out);
    }
    return;
  }
  switch (v->rank) {
    case LOCALVARIABLE:
    case LOCALADDRESS:
    case ADDRESS:
    case VARIABLE:
    case LABEL:
      namerecord(out, *v, level, labelled);
      return;
    case OPERATOR:
      operatorrecord(out, *v, level, labelled);
      return;
    case FUNCTION:
      functionrecord(out, *v, level);
      return;
    case UNUSED:
      std::fputs(" . Unused name!\n", out);
      return;
    case INVALID:
      std::fputs(" . Unused symbol!\n", out);
      return;
    default:
      break;
  }
  if (!v->data_pointer) {
    std::fputs(labelled ? " ." : " #NIL", out);
    return;
  }
  if (v->rank == 0) {
    const element &e = items(*v)[0];
    if (e.attributes & ATTR_HIDDEN) return;
    bool marked_truth = readable && e.kind == INTEGER && e.representation & REPR_BINARY;
    if (e.attributes & ATTR_NAMED && e.kind != QUATERNION && e.name && !marked_truth) {
      if (!(readable && invector) || vector_constant_name(e.name)) {
        std::fprintf(out, " %s", e.name);
        return;
      }
    }
  }
  if (readable && !invector && level <= MAXLEVEL && needs_expression(*v, level)) {
    expression(out, *v, level);
    return;
  }
  value(out, *v, level, readable, invector);
}

}  // namespace

scope_rec *keyword_scope = nullptr;

namespace {

bool rereadable_(const space *v, int level);

// The constants of a function body (and of the functions in it) are
// written one level deeper than the function.
bool rereadable_body(const space *v, int level) {
  if (level > MAXLEVEL) return false;
  const space *body = static_cast<const space *>(v->data_pointer);
  if (!body) return true;
  for (const space *r = body + 1; !isend(*r); ++r)
    if ((r->rank >= 0 || r->rank == FUNCTION) && !rereadable_(r, level + 1)) return false;
  return true;
}

// Whether a named item's name reads back as a constant: a system
// variable's name (#CT) reads back its value at that time instead.
bool constant_name(const element &e) {
  bool negated = false;
  return !(e.attributes & ATTR_NAMED && e.name) || find_named_constant(e.name, &negated);
}

bool rereadable_(const space *v, int level) {
  if (level > MAXLEVEL) return false;
  if (v->rank == FUNCTION) return v->depth < 0 || rereadable_body(v, level);
  if (v->rank >= 0 && v->flags & ISEMPTY) return emptyform(*v, false) != EMPTY_NONE;
  if (v->rank < 0 || !v->data_pointer) return true;
  // Only a constant carries a condition: a value written as an expression
  // would lose it.
  if (v->flags & CONDITIONAL && needs_expression(*v, level)) return false;
  if (enclosed_value(*v) && !enclosed_literal(*v, level) && !enclosed_expression(*v) &&
      !picked_scalar(*v))
    return false;
  u32 n = v->rank == 0 ? 1 : v->elements;
  const element *cells = items(*v);
  for (u32 i = 0; i < n; ++i) {
    const element &e = cells[i];
    if (e.attributes & ATTR_HIDDEN && v->rank == 0) return false;
    switch (e.kind) {
      case SUBARRAY:
        if (!(e.attributes & ATTR_NAMED && e.name) && (!e.sub || !rereadable_(e.sub, level + 1)))
          return false;
        break;
      case OCTONION:
        if (!e.o || nan_flips(e) < 0 || (e.representation == REPR_LOGICAL && !graded_parts(e)) ||
            (e.representation == REPR_BOOLEAN && !crisp_parts(e)))
          return false;
        break;
      case COMPLEX:
        if (!constant_name(e)) return false;
        [[fallthrough]];
      case QUATERNION:
        if (nan_flips(e) < 0 || (e.representation == REPR_LOGICAL && !graded_parts(e)) ||
            (e.representation == REPR_BOOLEAN && !crisp_parts(e)))
          return false;
        break;
      case REAL:
        // Only TIME makes a time, and it reads the clock.
        if (e.representation == REPR_TIME || !constant_name(e)) return false;
        break;
      case INTEGER:
        if ((unnamed_parameter(e) && !parameter_name(e.i)) || !constant_name(e)) return false;
        break;
      case ASCII:
      case UNICODE:
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

bool rereadable(const space *v) { return rereadable_(v, 0); }

namespace {

// Whether printing v may take more writes than the one at its end: a
// nested value, more items than a flush holds, or a function.
bool long_print(const space *v) {
  if (v->rank < 0) return v->rank == FUNCTION;
  if (v->depth != 0 || v->flags & STRUCTURED) return true;
  return v->rank > 0 && v->elements > 100;
}

// A long print to standard output writes through an interrupt; what it
// left in the buffer is written before the plain handlers are back. A
// short one spares the two calls.
void print_start(FILE *out, const space *v) {
  if (out != stdout || !long_print(v)) return;
  resuming = true;
  signals_for_print(true);
}

void print_end(FILE *out) {
  if (out != stdout || !resuming) return;
  resuming = false;
  std::fflush(out);
  signals_for_print(false);
}

}  // namespace

void disass(FILE *out, const char *prefix, space *v, int level, int readable) {
  print_start(out, v);
  disass_(out, prefix, v, level, readable, false);
  print_end(out);
}

void disass_value(FILE *out, space *v) {
  // The text is read back among the session's bindings: an instruction
  // whose name one of them holds is written "::NAME".
  scope_rec *was = keyword_scope;
  if (!keyword_scope) {
    keyword_scope = variables;
    lent_keywords = true;
  }
  print_start(out, v);
  // A conditional value is pushed only under the condition it carries.
  if (v->rank >= 0 && v->flags & CONDITIONAL) std::fputs(v->flags & YES ? " 1 CHECK" : " 0 CHECK", out);
  disass_(out, "", v, 0, 1, false);
  print_end(out);
  keyword_scope = was;
  lent_keywords = false;
}
