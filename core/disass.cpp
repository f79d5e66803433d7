// The printer: any space as re-readable source text or as text for
// people, code records (names, instructions, function bodies) and the
// items of values. It only reads; polar items are converted into
// temporaries. Which form a value takes is core/disass_value.cpp's.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/disass_value.h"
#include "core/exception.h"
#include "core/instructions.h"
#include "core/math.h"
#include "core/refderef.h"
#include "core/support.h"
#include "front/fill.h"
#include "front/symtab.h"

namespace disassembly {

bool lent_keywords = false;

namespace {

// The own tables of the bodies being written, innermost first: a word
// that one of them binds reads back, inside that body, as the binding.
struct writing_body {
  const bucket *own;
  const writing_body *outer;
};
const writing_body *bodies_written = nullptr;

struct printer {
  FILE *out;
  int readable;
};

// The names the chunk being written binds as it is read back (the
// addresses and global names of its values and bodies), gathered before it
// is written: compiled in that chunk, a word of the writer among them
// would read back as that name.
context_names chunk_names{};
bool chunk_gathered = false;

// Items printed since the last look at a held interrupt.
u32 unlooked = 0;
constexpr u32 LOOK_EVERY = 1024;

// Set while a long print to standard output lets interrupted writes resume.
bool resuming = false;

// Whether printing v may take more writes than the one at its end: a
// nested value, more items than a flush holds, or a function.
bool long_print(const space *v) {
  if (v->rank < 0) return v->rank == FUNCTION;
  if (v->depth != 0 || v->flags & STRUCTURED) return true;
  return v->rank > 0 && v->elements > 100;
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

}  // namespace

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
  chunk_ends();
  resume_splitting(false);
  bodies_written = nullptr;
  resuming = false;
  take_pending_signal();
}

void chunk_binds(const space *v) {
  created_names(v, gather_context_name, &chunk_names);
  chunk_gathered = true;
}

void chunk_ends() {
  chunk_names = context_names{};
  chunk_gathered = false;
}

bool chunk_open() { return chunk_gathered; }

// A long print to standard output writes through an interrupt; what it
// left in the buffer is written before the plain handlers are back. A
// short one spares the two calls.
void print_start(FILE *out, const space *v) {
  // No body is being written: a print that a jump left behind has none.
  bodies_written = nullptr;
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

void bits(FILE *out, u32 v, int n) {
  for (int k = n - 1; k >= 0; --k) std::fputc((v >> k) & 1 ? '1' : '0', out);
}

namespace {

// Complex, quaternion or octonion item; n components at c.
void hypercomplex(FILE *out, const element &e, const double *c, int n, int readable,
                  bool invector) {
  // Inside a vector constant the scanner reads no polar literal: components.
  bool polar = e.representation == REPR_POLAR && !(readable && invector);
  // Fewest parts that still read back as this kind (i, j, l; p, q, s).
  int least = !readable ? 1 : n == 2 ? 2 : n == 4 ? 3 : 5;
  // A part left out reads back as +0: the re-readable form keeps a -0.
  auto dropped = [readable](double x) { return x == 0 && !(readable && std::signbit(x)); };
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
    while (last > least && dropped(m[last - 1])) --last;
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
    while (last > least && dropped(c[last - 1])) --last;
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

}  // namespace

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
        // A real boolean is an expression (disass_value.cpp): T and F are
        // integers.
        std::fputc(' ', out);
        realnumber(out, e.r);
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

namespace {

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
  // Nor does one whose string the scanner would start as a character.
  bool characters = readable && invector && string_read_as_character(v);
  if (v.flags & HASASCII && !(v.flags & BYITEM) && !onetext && !characters) {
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

// Whether some instruction is called `name`: SAVE asks it of every name it
// writes, so the names are looked up sorted, not one by one.
bool instruction_name(const char *name) {
  static const std::array<const char *, NINSTRUCTIONS> sorted = [] {
    std::array<const char *, NINSTRUCTIONS> names{};
    for (u32 op = 0; op < NINSTRUCTIONS; ++op) names[op] = Instructions[op];
    std::sort(names.begin(), names.end(), [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
    return names;
  }();
  auto at = std::lower_bound(sorted.begin(), sorted.end(), name,
                             [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
  return at != sorted.end() && std::strcmp(*at, name) == 0;
}

// Whether a name in a body reads back as that same name written bare: a
// word of letters, digits and "_" that starts with a letter and is no
// instruction's name.
bool barename(const char *name) {
  if (!name[0] || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (const char *p = name; *p; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_') return false;
  return !instruction_name(name);
}

}  // namespace

void writename(FILE *out, const char *sigil, const char *name) {
  if (barename(name))
    std::fprintf(out, "%s%s", sigil, name);
  else
    std::fprintf(out, "\x02%s%s%s\x03", sigil, !sigil[0] && std::strchr("_$.", name[0]) ? "_" : "", name);
}

namespace {

void conditional(FILE *out, const space &v) {
  if (v.flags & CONDITIONAL) std::fputs(v.flags & YES ? " IF_YES" : " IF_NO", out);
}

void namerecord(FILE *out, const space &v, int level, bool labelled, int readable) {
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
      conditional(out, v);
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
    if (readable && name && !tag && !(v.flags & ISLOCAL)) {
      // Made by AT, which binds its text's key in the global table: the
      // text, then AT (a compiled address is another record).
      std::fputs(" '", out);
      for (const char *p = name; *p; ++p) {
        if (*p == '\'') std::fputc('\'', out);
        std::fputc(*p, out);
      }
      std::fputc('\'', out);
      word(out, "AT");
    } else if (name) {
      std::fputs(" @", out);
      writename(out, sigil, name);
    } else
      std::fputs(" #NIL", out);
  } else {
    std::fputc('\n', out);
    indent(out, level);
    if (name && v.flags & CHAINWORD) {
      // A word that shadows an instruction by a meaning along the chain is
      // written as the word: read back where that meaning is bound again
      // (SAVE sees to it), it is the same record.
      std::fprintf(out, " %s", name);
    } else if (name) {
      // The blank of a prefixed name stands before its prefix.
      if (sigil[0]) std::fputc(' ', out);
      writename(out, sigil[0] ? sigil + 1 : sigil, name);
    } else
      std::fputs(" #NIL", out);
  }
  conditional(out, v);
}

bool bound_in_bodies(const char *name) {
  for (const writing_body *b = bodies_written; b; b = b->outer)
    if (b->own && checkhash(const_cast<bucket *>(b->own), name)) return true;
  return false;
}

bool bound_by_chunk(const char *name) {
  if (!chunk_gathered) return false;
  if (chunk_names.full) return true;
  for (u32 k = 0; k < chunk_names.n; ++k)
    if (std::strcmp(chunk_names.at[k], name) == 0) return true;
  return false;
}

// The writer's own words (SET, DISCARD, GET, ...) looked up once each in
// the scope that a workspace is written from, which nothing changes while
// it is written: a binding at a time, each lookup walked the whole chain,
// as deep as a SAVE inside a recursion is.
struct scope_words {
  const scope_rec *scope;
  const char *name[8];
  bool bound[8];
  u32 n;
};
scope_words writers_words{};

bool writers_word_bound(const char *name) {
  scope_words &w = writers_words;
  if (!w.scope || w.scope != keyword_scope) return checkmeaning(keyword_scope, name) != nullptr;
  for (u32 k = 0; k < w.n; ++k)
    if (std::strcmp(w.name[k], name) == 0) return w.bound[k];
  bool bound = checkmeaning(keyword_scope, name) != nullptr;
  if (w.n < 8) {
    w.name[w.n] = name;
    w.bound[w.n++] = bound;
  }
  return bound;
}

// Whether a word written bare would read back as a binding: one the
// session binds, a body being written binds, the context of the text
// binds, or the chunk itself binds before the word is compiled.
bool read_as_binding(const char *name, bool writers_word = false) {
  return (keyword_scope && (writers_word ? writers_word_bound(name) : checkmeaning(keyword_scope, name) != nullptr)) ||
         bound_in_bodies(name) || reproduced_word(name) || bound_by_chunk(name);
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
  bool bound = !labelled && name && read_as_binding(name);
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
  if (const space *body = static_cast<const space *>(v.data_pointer)) {
    writing_body self{definition_of(body).own, bodies_written};
    bodies_written = &self;
    bool split = pause_splitting();
    for (const space *r = body + 1; !isend(*r); ++r) disass_(out, "", r, level + 1, 1, false);
    resume_splitting(split);
    bodies_written = self.outer;
  }
  if (v.flags & ISOPERATOR) word(out, "OPERATOR");
  std::fputc('\n', out);
  indent(out, level);
}

}  // namespace

void word(FILE *out, const char *w) { std::fprintf(out, read_as_binding(w, true) ? " ::%s" : " %s", w); }

void writing_from(const scope_rec *scope) { writers_words = scope_words{scope, {}, {}, 0}; }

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
      namerecord(out, *v, level, labelled, readable);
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
    // A named constant that BINARY marked keeps its name: the word follows.
    bool marked_truth = readable && (e.kind == INTEGER || e.kind == REAL) && e.representation & REPR_BINARY;
    if (e.attributes & ATTR_NAMED && e.kind != QUATERNION && e.name && !marked_truth) {
      if (!(readable && invector) || vector_constant_name(e.name)) {
        std::fprintf(out, " %s", e.name);
        if (!labelled) conditional(out, *v);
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

}  // namespace disassembly

scope_rec *keyword_scope = nullptr;

void disass(FILE *out, const char *prefix, space *v, int level, int readable) {
  disassembly::print_start(out, v);
  disassembly::disass_(out, prefix, v, level, readable, false);
  disassembly::print_end(out);
}
