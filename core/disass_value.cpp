// The exact forms of values in the re-readable text: which values a
// constant carries and which need an expression (empties, enclosed
// scalars, NaN signs, gathered vectors), the expressions themselves, and
// whether a value has a form at all.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/disass_value.h"
#include "core/instructions.h"
#include "core/support.h"
#include "front/fill.h"
#include "front/symtab.h"

namespace disassembly {

namespace {

constexpr i32 SMALLEST = -2147483647 - 1;

// A workspace or stack file is read back chunk by chunk, and a chunk holds
// at most CODEBLOCK records. Where the records written since the chunk
// began could pass CHUNK_RECORDS, the writer ends it between two items of
// a value gathered item by item: what it gathered waits on the stack for
// the next chunk. An item's expression (its constant and the words that
// mark it) is taken as ITEM_RECORDS, more than any writes.
constexpr u32 CHUNK_RECORDS = 1024;
constexpr u32 ITEM_RECORDS = 16;
// Values gathered in pieces of PIECE_ITEMS joined by CATENATE, so that the
// stack holds no more than a piece for each level of nesting.
constexpr u32 PIECE_ITEMS = 1024;

bool splitting = false;  // while a value of a workspace or stack file is written
u32 chunk_records = 0;

// Before one more item of a gathered value, or one more value of a file.
void room_for_item(FILE *out) {
  if (!splitting) return;
  if (chunk_records + ITEM_RECORDS > CHUNK_RECORDS) {
    std::fputs("\n.\n", out);
    chunk_records = 0;
  }
  chunk_records += ITEM_RECORDS;
}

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

bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// Whether x is a number, or a NaN that "nan" (and NEGATIVE) reads back as:
// the quiet one with no payload, of either sign.
bool written_nan(double x) {
  if (!std::isnan(x)) return true;
  return same_bits(std::fabs(x), std::fabs(std::numeric_limits<double>::quiet_NaN()));
}

// How a named item reads back by its name: as the named constant (its
// kind, representation and value), BINARY marking it, and NOT, which
// keeps an integer's name, complementing its bits.
enum named_form { NAME_NONE, NAME_BARE, NAME_BINARY, NAME_BINARY_NOT };

named_form form_of_name(const element &e) {
  bool negated = false;
  const named_value *nv = find_named_constant(e.name, &negated);
  if (!nv || nv->kind != e.kind) return NAME_NONE;
  if (e.attributes & ~(ATTR_NAMED | ATTR_PROBABLE)) return NAME_NONE;
  bool bare = e.representation == nv->representation, binary = e.representation == REPR_BINARY;
  if (e.kind == REAL) {
    if (!same_bits(e.r, negated ? -nv->value : nv->value)) return NAME_NONE;
    return bare ? NAME_BARE : binary ? NAME_BINARY : NAME_NONE;
  }
  i32 value = i32(nv->value);
  if (e.i == value) return bare ? NAME_BARE : binary ? NAME_BINARY : NAME_NONE;
  return binary && e.i == ~value ? NAME_BINARY_NOT : NAME_NONE;
}

// A real NaN with a payload of its own has no number, but NOT of a binary
// real complements its bits, and the complement of a NaN is a number:
// that number, BINARY NOT, then NUMBER where the item is a plain number.
bool complemented_nan(const element &e) {
  return e.kind == REAL && !written_nan(e.r) && !(e.attributes & ~ATTR_PROBABLE) &&
         (e.representation == REPR_BINARY || e.representation == REPR_NUMBER);
}

}  // namespace

// The word whose hidden parameter constant item e is (what the
// trigonometric and power words compile before their instruction), or
// null. BINARY keeps the mark and sets its representation.
const char *hidden_word(const element &e) {
  if (e.attributes != ATTR_HIDDEN) return nullptr;
  if (e.representation != REPR_PARAMETER && e.representation != REPR_BINARY) return nullptr;
  if (e.kind == INTEGER) {
    static constexpr const char *words[] = {"ATANH", "ACOSH", "ASINH", nullptr, "ATAN", "ACOS", "ASIN", nullptr,
                                            "SIN",   "COS",   "TAN",   nullptr, "SINH", "COSH", "TANH"};
    return e.i >= -7 && e.i <= 7 ? words[e.i + 7] : nullptr;
  }
  if (e.kind != REAL) return nullptr;
  if (same_bits(e.r, 2.0)) return "SQR";
  if (same_bits(e.r, 3.0)) return "CBR";
  if (same_bits(e.r, 0.5)) return "SQRT";
  if (same_bits(e.r, 1.0 / 3.0)) return "CBRT";
  return nullptr;
}

namespace {

// RECIPROCAL keeps the parameter representation: a real parameter item is
// the reciprocal of a named parameter's value (`times` 1), or that once
// more (2). The parameter's value, or 8 where it is neither.
i64 reciprocal_of_parameter(const element &e, int *times) {
  for (i64 n = -7; n <= 7; ++n) {
    double once = 1.0 / double(n);
    *times = same_bits(e.r, once) ? 1 : same_bits(e.r, 1.0 / once) ? 2 : 0;
    if (*times) return n;
  }
  return 8;
}

// Whether item e, a real, is a parameter that RECIPROCAL makes.
bool reciprocal_parameter(const element &e) {
  int times = 0;
  return e.kind == REAL && e.representation == REPR_PARAMETER && !(e.attributes & ~ATTR_PROBABLE) &&
         reciprocal_of_parameter(e, &times) != 8;
}

// An integer of the graded truth representation: FLOOR of the graded
// truth 0 or 1 makes one.
bool graded_integer(const element &e) {
  return e.kind == INTEGER && e.representation == REPR_LOGICAL && (e.i == 0 || e.i == 1) &&
         !(e.attributes & ~ATTR_PROBABLE);
}

// A crisp truth of another value than 0 or 1 (SIGNUM, TRUNCATE and the
// like keep the representation): TRUNCATE of the real truth, whose form
// is the number to the power of the truth 1.
bool crisp_integer(const element &e) {
  return e.kind == INTEGER && e.representation == REPR_BOOLEAN && e.i != 0 && e.i != 1 && e.i != SMALLEST &&
         !(e.attributes & ~ATTR_PROBABLE);
}

// Whether the integer rules write an unnamed integer so that it reads back
// with its representation: a number (cartesian or not), a bit pattern or
// a truth value.
bool plain_integer_form(const element &e) {
  if (e.attributes & ATTR_HIDDEN) return false;
  if (e.representation == REPR_BOOLEAN) return e.i == 0 || e.i == 1;
  if (e.representation == REPR_BINARY) return true;
  return !(e.representation & ~(REPR_NUMBER | REPR_CARTESIAN)) && e.representation;
}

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

}  // namespace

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

namespace {

// Whether an empty value is the one "#NIL" makes: one axis of length 0.
bool plainempty(const space &v) {
  return v.rank == 1 && (!v.shape_pointer || shape(v)[0].i == 0);
}

}  // namespace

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

// Whether the string form of a nested text starts, in a vector constant,
// with what the scanner reads there as one character: "'X'" (a byte
// written as itself, then a quote) or "'''" (a quote first).
bool string_read_as_character(const space &v) {
  // A text of one item is written in parentheses.
  if (!(v.flags & HASASCII) || v.flags & (BYITEM | ISEMPTY) || !v.data_pointer || v.rank < 1 ||
      v.elements < 2)
    return false;
  u32 n = v.elements;
  const element *cells = items(v);
  auto plain = [&](u32 i) {
    return cells[i].kind == ASCII && cells[i].representation != REPR_BINARY && !stringbinary(cells, i, n);
  };
  auto quote = [&](u32 i) { return i < n && plain(i) && cells[i].a == '\''; };
  if (quote(0)) return true;
  const element &e = cells[0];
  bool onebyte = plain(0) ? e.a != '\n' : e.kind == UNICODE && e.u < 16;
  return onebyte && quote(1);
}

namespace {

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
// value's depth; a scalar's, or a record's, is 0).
bool enclosed_expression(const space &v) {
  const space *in = enclosed_value(v);
  if (!in || v.rank != 1) return false;
  if (in->rank < 0 && in->rank != FUNCTION && in->rank != ADDRESS) return false;
  return v.depth == held_depth(*in);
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

bool vector_literal(const element &e, int level);

// Whether a nested value is the scalar that a string of one character is
// inside a vector constant, where the character is no character constant
// (a line feed, or a binary character): a nested item that no other
// constant or word makes (COLLECT makes any other scalar an item of its
// own).
bool nested_string_character(const space &v) {
  constexpr u32 SEEN = SHAPEFLAGS | STRUCTURED | CONDITIONAL | YES | KINDBITS;
  if (v.rank != 0 || v.depth != 0 || (v.flags & SEEN) != (ISSCALAR | HASASCII) || !v.data_pointer) return false;
  const element &e = items(v)[0];
  if (e.kind != ASCII || e.attributes & ~ATTR_PROBABLE) return false;
  return e.representation == REPR_BINARY || (e.representation == REPR_TEXT && e.a == '\n');
}

// Whether the marks of a hypercomplex item read back: the "r" of its
// constant, which LOGICAL and BOOLEAN take off and no word puts back, and
// no attribute that nothing writes.
bool hypercomplex_marks_read_back(const element &e) {
  if (e.attributes & ~(ATTR_PROBABLE | ATTR_NAMED | ATTR_DEGREES | ATTR_R)) return false;
  // A constant is a number or cartesian, and the words after it give the
  // polar form and the truth values; BINARY refuses these kinds.
  u16 r = e.representation;
  if (r != REPR_NUMBER && r != REPR_CARTESIAN && r != REPR_POLAR && r != REPR_LOGICAL && r != REPR_BOOLEAN)
    return false;
  int n = 0;
  const double *c = components(e, &n);
  for (int k = 0; k < n; ++k)
    if (!written_nan(c[k])) return false;
  return !(e.attributes & ATTR_R && (e.representation == REPR_LOGICAL || e.representation == REPR_BOOLEAN));
}

// Whether every item of v reads back as the same item of a vector constant.
bool every_item_literal(const space &v, int level) {
  u32 n = v.rank == 0 ? 1 : v.elements;
  const element *cells = items(v);
  for (u32 i = 0; i < n; ++i)
    if (!vector_literal(cells[i], level)) return false;
  return true;
}

// Whether item e, written by the item rules, reads back as the same item
// of a vector constant.
bool vector_literal(const element &e, int level) {
  bool named = e.attributes & ATTR_NAMED && e.name;
  switch (e.kind) {
    case INTEGER:
      if (named) return vector_constant_name(e.name) && form_of_name(e) == NAME_BARE;
      if (!plain_integer_form(e)) return false;
      return e.i != SMALLEST || e.representation & (REPR_BINARY | REPR_BOOLEAN);
    case REAL:
      if (named) return vector_constant_name(e.name) && form_of_name(e) == NAME_BARE;
      return !(e.representation & (REPR_LOGICAL | REPR_BINARY | REPR_BOOLEAN | REPR_PARAMETER)) &&
             !(e.attributes & ATTR_HIDDEN) && !negative_nan(e.r) && written_nan(e.r);
    case ASCII:
      // A bit literal in a vector constant is an integer item: a binary
      // character there has no constant of its own.
      return !(e.representation & REPR_BINARY) && e.a != 0 && e.a != '\n';
    case COMPLEX:
      if (named) return vector_constant_name(e.name);
      return plain_hypercomplex(e);
    case QUATERNION:
    case OCTONION:
      return plain_hypercomplex(e);
    case SUBARRAY:
      // A condition is no part of a vector constant's item, nor is a record
      // (a function, an address).
      if (named || !e.sub) return true;
      if (e.sub->rank < 0 || e.sub->flags & CONDITIONAL) return false;
      // A text whose string would start as a character is written as its
      // characters in parentheses.
      if (string_read_as_character(*e.sub)) return every_item_literal(*e.sub, level + 1);
      return literal_nested(*e.sub, level + 1);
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
    // A text of one item is written in parentheses, by the item rules; in
    // a vector constant its string of one character is that character, to
    // which no shape suffix belongs.
    if (v.rank == 1 && n == 1) return vector_literal(cells[0], level);
    if (v.rank > 1 && n == 1 && level > 0) return false;
    for (u32 i = 0; i < n; ++i)
      if (stringbinary(cells, i, n) && !(cells[i].representation & REPR_BINARY)) return false;
    return true;
  }
  return every_item_literal(v, level);
}

}  // namespace

// Whether a value on its own needs the expression form.
bool needs_expression(const space &v, int level) {
  // An empty value on its own has its form or none (SAVE refuses it).
  if (v.flags & ISEMPTY && v.rank >= 0) return false;
  if (enclosed_value(v)) return !enclosed_literal(v, level);
  if (v.rank == 0 && v.data_pointer && !(v.flags & STRUCTURED)) {
    const element &e = items(v)[0];
    // A named item is written by its name, but a truth constant that
    // BINARY marked needs the word after it.
    if (e.attributes & ATTR_NAMED && e.name)
      return (e.kind == INTEGER || e.kind == REAL) && e.representation & REPR_BINARY;
    if (e.kind == ASCII) return (e.a == 0 || e.a == '"') && !(e.representation & REPR_BINARY);
    return !vector_literal(e, level);
  }
  return v.rank >= 1 && !literal_nested(v, level);
}

// The condition a conditional value is pushed under, set before it.
void condition(FILE *out, const space &v) {
  if (!(v.flags & CONDITIONAL)) return;
  std::fputs(v.flags & YES ? " 1" : " 0", out);
  word(out, "CHECK");
}

bool pause_splitting() {
  bool was = splitting;
  splitting = false;
  return was;
}

void resume_splitting(bool was) { splitting = was; }

void chunk_ended() { chunk_records = 0; }

void room_for_value(FILE *out) {
  bool was = splitting;
  splitting = true;
  room_for_item(out);
  splitting = was;
}

namespace {

// An item as an expression that leaves it as a scalar: its constant and,
// where no constant carries its representation, the word that gives it.
void scalar_expression(FILE *out, const element &e, int level) {
  bool run = false;
  static const space none{};
  if (const char *w = hidden_word(e)) {
    // The word, its instruction not run: the constant stays.
    std::fputs(" 0", out);
    word(out, "CHECK");
    word(out, w);
    std::fputs(" ?Y", out);
    if (e.representation == REPR_BINARY) word(out, "BINARY");
    return;
  }
  switch (e.kind) {
    case ASCII:
      if ((e.a == 0 || e.a == '\n' || e.a == '"') && !(e.representation & REPR_BINARY)) {
        std::fprintf(out, " %d", e.a);
        word(out, "ENASCII");
      } else {
        item(out, e, none, level, 1, false, run);
      }
      return;
    case INTEGER:
      if (unnamed_parameter(e) && parameter_name(e.i)) {
        std::fprintf(out, " %s", parameter_name(e.i));
        word(out, "DEASCII");
        return;
      }
      if (e.attributes & ATTR_NAMED && e.name && e.representation & REPR_BINARY) {
        // A truth constant that BINARY marked keeps its name: the name,
        // then BINARY again (and NOT, which keeps it too).
        item(out, e, none, level, 1, false, run);
        word(out, "BINARY");
        if (form_of_name(e) == NAME_BINARY_NOT) word(out, "NOT");
        return;
      }
      if (graded_integer(e)) {
        std::fprintf(out, " %d.0", e.i);
        word(out, "LOGICAL");
        word(out, "FLOOR");
        return;
      }
      if (crisp_integer(e)) {
        std::fprintf(out, " %d.0 1", e.i);
        word(out, "LOGICAL");
        word(out, "POWER");
        word(out, "TRUNCATE");
        return;
      }
      if (!(e.attributes & ATTR_NAMED && e.name) && e.i == SMALLEST &&
          !(e.representation & (REPR_BINARY | REPR_BOOLEAN))) {
        std::fputs(" 0#", out);
        bits(out, static_cast<u32>(e.i), 32);
        word(out, "NUMBER");
        return;
      }
      break;
    case REAL:
      if (e.attributes & ATTR_NAMED && e.name && e.representation & REPR_BINARY) {
        // BINARY keeps a named constant's name.
        std::fprintf(out, " %s", e.name);
        word(out, "BINARY");
        return;
      }
      if (complemented_nan(e)) {
        u64 bits;
        std::memcpy(&bits, &e.r, sizeof bits);
        bits = ~bits;
        double complement;
        std::memcpy(&complement, &bits, sizeof complement);
        std::fputc(' ', out);
        realnumber(out, complement);
        word(out, "BINARY");
        word(out, "NOT");
        if (e.representation == REPR_NUMBER) word(out, "NUMBER");
        return;
      }
      if (reciprocal_parameter(e)) {
        int times = 0;
        std::fprintf(out, " %s", parameter_name(reciprocal_of_parameter(e, &times)));
        word(out, "DEASCII");
        while (times--) word(out, "RECIPROCAL");
        return;
      }
      if (!(e.attributes & ATTR_NAMED && e.name) && e.representation & REPR_BOOLEAN) {
        // BOOLEAN makes an integer of a real: a real boolean takes its form
        // from the truth value that 1 LOGICAL pushes, whose block POWER and
        // LOGARITHM write into: x to the power 1 is x, and the logarithm
        // of a NaN is that NaN, its sign kept.
        element number = e;
        number.representation = REPR_NUMBER;
        scalar_expression(out, number, level);
        std::fputs(" 1", out);
        word(out, "LOGICAL");
        word(out, std::isnan(e.r) ? "LOGARITHM" : "POWER");
        return;
      }
      if (!(e.attributes & ATTR_NAMED && e.name) &&
          (e.representation & (REPR_LOGICAL | REPR_BINARY) || negative_nan(e.r))) {
        std::fputc(' ', out);
        realnumber(out, negative_nan(e.r) ? -e.r : e.r);
        if (negative_nan(e.r)) word(out, "NEGATIVE");
        if (e.representation & REPR_LOGICAL) word(out, "LOGICAL");
        // BINARY keeps the value and marks it.
        if (e.representation & REPR_BINARY) word(out, "BINARY");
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
        if (flips & 1) word(out, "NEGATIVE");
        if (flips == 2 || flips == 1) word(out, "CONJUGATE");
        if (e.representation == REPR_LOGICAL) word(out, "LOGICAL");
        if (e.representation == REPR_BOOLEAN) word(out, "BOOLEAN");
        if (e.representation == REPR_POLAR) word(out, "POLAR");
        // DEG marks a hypercomplex item and keeps its parts.
        if (e.attributes & ATTR_DEGREES) word(out, "DEG");
        return;
      }
      break;
    case SUBARRAY:
      if (!(e.attributes & ATTR_NAMED && e.name) && e.sub && nested_string_character(*e.sub)) {
        // The first item of a constant that holds it, which FIRST leaves
        // as a scalar that holds it, which COLLECT makes the item.
        std::fputs(" (", out);
        disass_(out, "", e.sub, level + 1, 1, true);
        std::fputs(" 0 )", out);
        word(out, "FIRST");
        return;
      }
      if (!(e.attributes & ATTR_NAMED && e.name) && e.sub) {
        // A nested value with a condition is pushed under that condition.
        condition(out, *e.sub);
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
// item is gathered twice, as one value alone is not made a vector). In a
// file, a long one is gathered in pieces of two items at least, each
// joined to those before it.
void gathered(FILE *out, const space &v, int level) {
  const element *cells = items(v);
  u32 n = v.elements;
  word(out, "MARK");
  for (u32 i = 0; i < n; ++i) {
    if (splitting && i % PIECE_ITEMS == 0 && i > 0 && n - i >= 2) {
      word(out, "COLLECT");
      if (i > PIECE_ITEMS) word(out, "CATENATE");
      word(out, "MARK");
    }
    room_for_item(out);
    scalar_expression(out, cells[i], level);
    if ((i + 1) % 100 == 0) std::fflush(out);
    printed_item(out);
  }
  if (n == 1) scalar_expression(out, cells[0], level);
  word(out, "COLLECT");
  if (splitting && n > PIECE_ITEMS + 1) word(out, "CATENATE");
  std::fputs(" (", out);
  for (i32 k = 0; k < v.rank; ++k) std::fprintf(out, " %d", shape(v)[k].i);
  std::fputs(" )", out);
  word(out, "RESHAPE");
}


}  // namespace

// Any value on its own, as a constant where one reads back the same.
void expression(FILE *out, const space &v, int level) {
  if (level <= MAXLEVEL && needs_expression(v, level)) {
    if (const space *in = enclosed_value(v)) {
      // FIRST of a vector whose first item is the array gives the rank 0
      // form; SCALAR the enclosed one.
      if (picked_scalar(v)) word(out, "MARK");
      condition(out, *in);
      expression(out, *in, level + 1);
      if (picked_scalar(v)) {
        std::fputs(" 0", out);
        word(out, "COLLECT");
        word(out, "FIRST");
      } else {
        word(out, "SCALAR");
      }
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
      std::fputs(" )", out);
      word(out, "ENASCII");
      if (v.rank > 1) {
        std::fputs(" (", out);
        for (i32 k = 0; k < v.rank; ++k) std::fprintf(out, " %d", shape(v)[k].i);
        std::fputs(" )", out);
        word(out, "RESHAPE");
      }
    } else {
      gathered(out, v, level);
    }
    return;
  }
  disass_(out, "", &v, level, 1, false);
}

namespace {

// Whether a named item's name reads back as a constant: a system
// variable's name (#CT) reads back its value at that time instead.
bool constant_name(const element &e) {
  bool negated = false;
  return !(e.attributes & ATTR_NAMED && e.name) || find_named_constant(e.name, &negated);
}

const bucket *global_table(const scope_rec *seen) { return seen ? root_table(seen) : memory; }

// An address on the stack or in a binding reads back as the name alone,
// bound in the global table: the binding it reaches now must lie there.
bool address_read_back(const space &v, const scope_rec *seen) {
  if (v.rank != ADDRESS) return true;
  // A frame slot's address has no name to read back by.
  if (v.flags & ISLOCAL) return false;
  // One made by AT is written as its text: a string carries the name, but
  // for '"' and the start of a binary character.
  const char *name = static_cast<const char *>(v.shape_pointer);
  if (name && !v.operand && (std::strchr(name, '"') || std::strstr(name, "`0#"))) return false;
  if (!v.data_pointer) return true;
  bucket *home = binding_home(address_binding(seen, {}, v, false));
  return !home || home == global_table(seen);
}

}  // namespace

namespace {

// The constant a word such as SQRT or SIN compiles before its instruction:
// the printer writes nothing for it and the instruction by the word, which
// compiles both again. A word that a binding shadowed is written by its
// name, which compiles the binding alone.
bool word_constant(const space &r, const space &next) {
  if (r.rank != 0 || r.flags & CONDITIONAL || !r.data_pointer) return false;
  const element &e = items(r)[0];
  return e.attributes == ATTR_HIDDEN && e.representation == REPR_PARAMETER && (e.kind == INTEGER || e.kind == REAL) &&
         next.rank == OPERATOR && next.shape_pointer;
}

}  // namespace

// The constants of a function body are written one level deeper than the
// function; the functions in it are judged with its records.
bool rereadable_body_constants(const space *fn, int level, const scope_rec *seen) {
  if (level > MAXLEVEL) return false;
  const space *body = static_cast<const space *>(fn->data_pointer);
  if (!body) return true;
  for (const space *r = body + 1; !isend(*r); ++r)
    if (r->rank >= 0 && !word_constant(*r, r[1]) && !rereadable_(r, level + 1, seen)) return false;
  return true;
}

bool rereadable_(const space *v, int level, const scope_rec *seen) {
  if (level > MAXLEVEL) return false;
  // On its own (bound, or on the stack) a function may take the form that
  // gives it a context of its own.
  if (v->rank == FUNCTION) return function_reads_back(v, level, seen, level == 0);
  if (!address_read_back(*v, seen)) return false;
  if (v->rank >= 0 && v->flags & ISEMPTY) return emptyform(*v, false) != EMPTY_NONE;
  if (v->rank < 0 || !v->data_pointer) return true;
  // Only a constant carries a condition: a value written as an expression
  // would lose it.
  if (v->flags & CONDITIONAL && needs_expression(*v, level)) return false;
  if (enclosed_value(*v) && !enclosed_literal(*v, level) && !enclosed_expression(*v) &&
      !picked_scalar(*v))
    return false;
  // Only an enclosing scalar holds a scalar as a nested item: a constant
  // and COLLECT make any other item of a scalar the scalar's own item.
  bool enclosing = enclosed_value(*v) != nullptr;
  u32 n = v->rank == 0 ? 1 : v->elements;
  const element *cells = items(*v);
  for (u32 i = 0; i < n; ++i) {
    const element &e = cells[i];
    // A hidden parameter has the form of the word that compiles it, but
    // inside a body, where it stands before its instruction, it is the
    // word's (the function's judgement).
    if (e.attributes & ATTR_HIDDEN && (!hidden_word(e) || (v->rank == 0 && level > 0))) return false;
    bool named = e.attributes & ATTR_NAMED && e.name;
    switch (e.kind) {
      case SUBARRAY:
        if (e.attributes & ATTR_NAMED && e.name) break;
        // SCALAR of a hidden parameter holds it as the word leaves it.
        if (enclosing && e.sub && e.sub->rank == 0 && !(e.sub->flags & CONDITIONAL) && e.sub->data_pointer &&
            hidden_word(items(*e.sub)[0]))
          break;
        if (e.sub && !enclosing && nested_string_character(*e.sub)) break;
        if (!e.sub || (e.sub->rank == 0 && !enclosing) || !rereadable_(e.sub, level + 1, seen))
          return false;
        break;
      case OCTONION:
        if (!e.o || nan_flips(e) < 0 || (e.representation == REPR_LOGICAL && !graded_parts(e)) ||
            (e.representation == REPR_BOOLEAN && !crisp_parts(e)) || !hypercomplex_marks_read_back(e))
          return false;
        break;
      case COMPLEX:
        // No named constant is complex.
        if (named) return false;
        [[fallthrough]];
      case QUATERNION:
        if (nan_flips(e) < 0 || (e.representation == REPR_LOGICAL && !graded_parts(e)) ||
            (e.representation == REPR_BOOLEAN && !crisp_parts(e)))
          return false;
        if (!hypercomplex_marks_read_back(e)) return false;
        break;
      case REAL:
        // Only TIME makes a time, and it reads the clock. LOGICAL clamps
        // what it marks: a graded truth outside [0, 1] (EQUIVALENT makes
        // them) has no form.
        if (e.representation == REPR_TIME || !constant_name(e) || !(written_nan(e.r) || complemented_nan(e)))
          return false;
        if (e.representation & REPR_LOGICAL && (e.r < 0.0 || e.r > 1.0)) return false;
        // RECIPROCAL makes the parameters it makes, and nothing else does.
        if (e.representation & REPR_PARAMETER && !reciprocal_parameter(e) && !hidden_word(e)) return false;
        if (e.attributes & ~(ATTR_PROBABLE | ATTR_NAMED | ATTR_HIDDEN)) return false;
        if (named && form_of_name(e) == NAME_NONE) return false;
        break;
      case INTEGER:
        if ((unnamed_parameter(e) && !parameter_name(e.i)) || !constant_name(e)) return false;
        if (!named && !plain_integer_form(e) && !graded_integer(e) && !crisp_integer(e) && !hidden_word(e) &&
            !(unnamed_parameter(e) && !(e.attributes & ~ATTR_PROBABLE)))
          return false;
        if (e.attributes & ~(ATTR_PROBABLE | ATTR_NAMED | ATTR_HIDDEN)) return false;
        if (named && form_of_name(e) == NAME_NONE) return false;
        break;
      case ASCII:
        break;
      case UNICODE:
        // Its code reads back as a text of hexadecimal digits, and no
        // word makes a 16-bit character.
        return false;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace disassembly

bool save_unjudged = false;

bool rereadable(const space *v, const scope_rec *seen) {
  return save_unjudged || disassembly::rereadable_(v, 0, seen);
}

namespace {

// A function whose text was compiled in a table that is neither the global
// one nor its own (its maker's, a context's): read back as it stands its
// calls would push the global table, which hides the caller's tables from
// what it looks up. It is written as what a maker of its own makes: the
// maker's .names bind again what that table binds (unset ones unset, set
// ones to their values), so that its own table, which the function's calls
// push in that table's place, holds what that one holds (and a label),
// and the words found there are found again.
const disassembly::context_names *writing_in_context = nullptr;

// Functions made in one table are written in one maker, whose call leaves
// them on the stack in turn.
void in_context(FILE *out, space *const *vs, u32 n) {
  disassembly::context_names words{};
  disassembly::context_bindings(vs[0], keyword_scope, words);
  // A label makes the maker's own table where the table binds nothing:
  // a maker without one would make a function whose calls push the
  // global table. No call of the function looks a label of its maker up.
  std::fputs("\n NILADIC\n    ", out);
  std::fputs(disassembly::maker_label(vs, n), out);
  std::fputs("\n   ", out);
  // Each .name binds the maker's table as it is compiled: a word after it
  // of that name would read back as the binding.
  disassembly::context_names written{};
  writing_in_context = &written;
  for (u32 k = 0; k < words.n; ++k) {
    if (words.value[k]) disassembly::disass_(out, "", words.value[k], 1, 1, false);
    std::fputs(" @", out);
    disassembly::writename(out, ".", words.at[k]);
    disassembly::gather_context_name(words.at[k], &written);
    disassembly::word(out, words.value[k] ? "SET" : "DISCARD");
  }
  writing_in_context = &words;
  for (u32 k = 0; k < n; ++k) disassembly::disass_(out, "", vs[k], 0, 1, false);
  writing_in_context = nullptr;
  std::fputs(" ;", out);
}

struct prebinding {
  FILE *out;
  bool (*bound)(const char *name, void *data);
  void *data;
  // The names forgotten before the text, and whether each was set (its
  // value waits on the stack meanwhile).
  const char *unbound[16];
  bool held[16];
  u32 nunbound;
  // Where the texts of several functions that one maker makes may each
  // give a name: the names bound first, then those forgotten after, so far.
  bool several;
  const char *given[64];
  u32 ngiven;
};

bool given_before(prebinding &p, const char *name) {
  if (!p.several) return false;
  for (u32 k = 0; k < p.ngiven; ++k)
    if (std::strcmp(p.given[k], name) == 0) return true;
  if (p.ngiven < 64) p.given[p.ngiven++] = name;
  return false;
}

bool set_globally(const char *name, void *) {
  const bucket *e = memory ? checkhash(memory, name) : nullptr;
  return e && e->value && e->value->flags != 0;
}

// The names bound before the texts being written that the session binds
// nowhere: a word of the texts by such a name reads back as that binding.
// Past the room for them, any word may be one.
const char *prebound_word[64];
u32 nprebound_words = 0;
bool prebound_words_past_room = false;

// A name the function's text must find bound when it is read back, and
// that no binding written before it binds: bound by an address first.
void prebind(const char *name, void *at) {
  auto *p = static_cast<prebinding *>(at);
  if (p->bound(name, p->data)) return;
  if (nprebound_words < 64)
    prebound_word[nprebound_words++] = name;
  else
    prebound_words_past_room = true;
  if (given_before(*p, name)) return;
  std::fputs(" @", p->out);
  disassembly::writename(p->out, "", name);
  disassembly::word(p->out, "DISCARD");
}

// A name the text must not find, which the global table binds: forgotten
// in a chunk of its own before it, whatever the file has bound by then (a
// value written before kept on the stack meanwhile), and bound after it
// (unset where no value was written yet), as the global table binds it.
void unbind(const char *name, void *at) {
  auto *p = static_cast<prebinding *>(at);
  if (p->nunbound == 16) return;
  bool set = p->bound(name, p->data);
  std::fputs(" @", p->out);
  disassembly::writename(p->out, "", name);
  if (set) {
    disassembly::word(p->out, "GET");
    std::fputs(" @", p->out);
    disassembly::writename(p->out, "", name);
  }
  disassembly::word(p->out, "FORGET");
  std::fputs("\n.\n", p->out);
  p->unbound[p->nunbound] = name;
  p->held[p->nunbound++] = set;
}

void bind_again(prebinding &p) {
  for (u32 k = p.nunbound; k-- > 0;) {
    if (p.held[k]) disassembly::word(p.out, "SWAP");
    std::fputs(" @", p.out);
    disassembly::writename(p.out, "", p.unbound[k]);
    disassembly::word(p.out, p.held[k] ? "SET" : "DISCARD");
  }
}

// A name bound before the text only so that its compile finds it: the
// session binds it nowhere, and from here on neither does the file.
void forget_again(const char *name, void *at) {
  auto *p = static_cast<prebinding *>(at);
  if (given_before(*p, name)) return;
  std::fputs(" @", p->out);
  disassembly::writename(p->out, "", name);
  disassembly::word(p->out, "FORGET");
}

}  // namespace

namespace disassembly {

bool reproduced_word(const char *name) {
  if (prebound_words_past_room) return true;
  for (u32 k = 0; k < nprebound_words; ++k)
    if (std::strcmp(prebound_word[k], name) == 0) return true;
  if (!writing_in_context) return false;
  for (u32 k = 0; k < writing_in_context->n; ++k)
    if (std::strcmp(writing_in_context->at[k], name) == 0) return true;
  return false;
}

}  // namespace disassembly

// Functions (one, or several that one maker makes) with what their texts
// need bound and unbound around them.
void workspace_made_together(FILE *out, space *const *vs, u32 n, bool (*bound)(const char *name, void *data),
                             void *data) {
  bool own_names = !disassembly::chunk_open();
  if (own_names)
    for (u32 k = 0; k < n; ++k) disassembly::chunk_binds(vs[k]);
  writing_in_context = nullptr;  // as a print that a jump left behind may have
  scope_rec *was = keyword_scope;
  if (!keyword_scope) {
    // No workspace is being written (one a jump cut short no longer is).
    disassembly::writing_from(nullptr);
    keyword_scope = variables;
    disassembly::lent_keywords = true;
  }
  prebinding p{out, bound ? bound : set_globally, data, {}, {}, 0, n > 1, {}, 0};
  nprebound_words = 0;
  prebound_words_past_room = false;
  for (u32 k = 0; k < n; ++k) disassembly::unbound_for_text(vs[k], keyword_scope, unbind, &p);
  for (u32 k = 0; k < n; ++k) disassembly::prebound_names(vs[k], prebind, &p);
  bool in_context_form = n > 1 || disassembly::in_own_context(vs[0], keyword_scope);
  disassembly::print_start(out, vs[0]);
  if (in_context_form)
    in_context(out, vs, n);
  else
    disassembly::disass_(out, "", vs[0], 0, 1, false);
  disassembly::print_end(out);
  // Forgotten before the maker runs: its call leaves its table innermost.
  p.ngiven = 0;
  for (u32 k = 0; k < n; ++k) disassembly::forgotten_after(vs[k], forget_again, &p);
  nprebound_words = 0;
  prebound_words_past_room = false;
  if (in_context_form) disassembly::word(out, "EXECUTE");
  bind_again(p);
  keyword_scope = was;
  disassembly::lent_keywords = false;
  if (own_names) disassembly::chunk_ends();
}

void workspace_value(FILE *out, space *v, bool (*bound)(const char *name, void *data), void *data) {
  if (v->rank != FUNCTION) {
    // LOAD reads it back chunk by chunk: a long value goes in pieces.
    disassembly::resume_splitting(true);
    disass_value(out, v);
    disassembly::resume_splitting(false);
    return;
  }
  workspace_made_together(out, &v, 1, bound, data);
}

void disass_value(FILE *out, space *v) {
  // The text is read back among the session's bindings: an instruction
  // whose name one of them holds is written "::NAME".
  scope_rec *was = keyword_scope;
  if (!keyword_scope) {
    // No workspace is being written (one a jump cut short no longer is).
    disassembly::writing_from(nullptr);
    keyword_scope = variables;
    disassembly::lent_keywords = true;
  }
  bool own_names = !disassembly::chunk_open();
  if (own_names) disassembly::chunk_binds(v);
  disassembly::print_start(out, v);
  // A conditional value (an address too) is pushed only under the
  // condition it carries.
  if (v->rank >= 0 || v->rank == ADDRESS) disassembly::condition(out, *v);
  // A hidden parameter, which the printer shows as nothing, is the word
  // that compiles it.
  if (v->rank == 0 && v->data_pointer && disassembly::hidden_word(items(*v)[0]))
    disassembly::expression(out, *v, 0);
  else
    disassembly::disass_(out, "", v, 0, 1, false);
  disassembly::print_end(out);
  keyword_scope = was;
  disassembly::lent_keywords = false;
  if (own_names) disassembly::chunk_ends();
}
