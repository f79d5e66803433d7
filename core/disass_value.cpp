// The exact forms of values in the re-readable text: which values a
// constant carries and which need an expression (empties, enclosed
// scalars, NaN signs, gathered vectors), the expressions themselves, and
// whether a value has a form at all.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/disass_value.h"
#include "core/instructions.h"
#include "core/support.h"
#include "front/fill.h"
#include "front/symtab.h"

namespace disassembly {

namespace {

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

bool vector_literal(const element &e, int level);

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
      if (named) return vector_constant_name(e.name) && !(e.representation & REPR_BINARY);
      if (e.representation == REPR_PARAMETER) return false;
      return e.i != SMALLEST || e.representation & (REPR_BINARY | REPR_BOOLEAN);
    case REAL:
      if (named) return vector_constant_name(e.name);
      return !(e.representation & (REPR_LOGICAL | REPR_BINARY | REPR_BOOLEAN)) && !negative_nan(e.r);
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
    if (e.attributes & ATTR_NAMED && e.name) return e.kind == INTEGER && e.representation & REPR_BINARY;
    if (e.kind == ASCII) return (e.a == 0 || e.a == '"') && !(e.representation & REPR_BINARY);
    return !vector_literal(e, level);
  }
  return v.rank >= 1 && !literal_nested(v, level);
}

namespace {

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
      if (!(e.attributes & ATTR_NAMED && e.name) && e.representation & REPR_BOOLEAN) {
        // BOOLEAN makes an integer of a real: a real boolean takes its form
        // from the truth value that 1 LOGICAL pushes, whose block POWER and
        // LOGARITHM write into: x to the power 1 is x, and the logarithm
        // of a NaN is that NaN, its sign kept.
        element number = e;
        number.representation = REPR_NUMBER;
        scalar_expression(out, number, level);
        std::fputs(std::isnan(e.r) ? " 1 LOGICAL LOGARITHM" : " 1 LOGICAL POWER", out);
        return;
      }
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


}  // namespace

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
  if (v.rank != ADDRESS || (v.flags & ISLOCAL) || !v.data_pointer) return true;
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
    if (e.attributes & ATTR_HIDDEN && v->rank == 0) return false;
    switch (e.kind) {
      case SUBARRAY:
        if (e.attributes & ATTR_NAMED && e.name) break;
        if (!e.sub || (e.sub->rank == 0 && !enclosing) || !rereadable_(e.sub, level + 1, seen))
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
        // Only TIME makes a time, and it reads the clock. LOGICAL clamps
        // what it marks: a graded truth outside [0, 1] (EQUIVALENT makes
        // them) has no form.
        if (e.representation == REPR_TIME || !constant_name(e)) return false;
        if (e.representation & REPR_LOGICAL && (e.r < 0.0 || e.r > 1.0)) return false;
        break;
      case INTEGER:
        if ((unnamed_parameter(e) && !parameter_name(e.i)) || !constant_name(e)) return false;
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

// A word of the text SAVE writes around a value, "::" first where the
// session binds it.
void keyword(FILE *out, const char *word) {
  bool bound = keyword_scope && checkmeaning(keyword_scope, word);
  std::fprintf(out, bound ? " ::%s" : " %s", word);
}

// A function whose text was compiled in a table that is neither the global
// one nor its own (its maker's, a context's): read back as it stands its
// calls would push the global table, which hides the caller's tables from
// what it looks up. It is written as what a maker of its own makes: the
// maker's .names bind again what that table binds (unset ones unset, set
// ones to their values), so that its own table, which the function's calls
// push in that table's place, holds what that one holds (and a label),
// and the words found there are found again.
const disassembly::context_names *writing_in_context = nullptr;

void in_context(FILE *out, space *v) {
  disassembly::context_names words{};
  disassembly::context_bindings(v, keyword_scope, words);
  // A label makes the maker's own table where the table binds nothing:
  // a maker without one would make a function whose calls push the
  // global table. No call of the function looks a label of its maker up.
  std::fputs("\n NILADIC\n    ", out);
  std::fputs(disassembly::maker_label(v), out);
  std::fputs("\n   ", out);
  for (u32 k = 0; k < words.n; ++k) {
    if (words.value[k]) disassembly::disass_(out, "", words.value[k], 1, 1, false);
    std::fputs(" @", out);
    disassembly::writename(out, ".", words.at[k]);
    keyword(out, words.value[k] ? "SET" : "DISCARD");
  }
  writing_in_context = &words;
  disassembly::disass_(out, "", v, 0, 1, false);
  writing_in_context = nullptr;
  std::fputs(" ;", out);
}

struct prebinding {
  FILE *out;
  bool (*bound)(const char *name, void *data);
  void *data;
  const char *discard;  // the word that drops the address, once looked up
  // The names forgotten before the text, and whether each was set (its
  // value waits on the stack meanwhile).
  const char *unbound[16];
  bool held[16];
  u32 nunbound;
};

bool set_globally(const char *name, void *) {
  const bucket *e = memory ? checkhash(memory, name) : nullptr;
  return e && e->value && e->value->flags != 0;
}

// A name the function's text must find bound when it is read back, and
// that no binding written before it binds: bound by an address first.
void prebind(const char *name, void *at) {
  auto *p = static_cast<prebinding *>(at);
  if (p->bound(name, p->data)) return;
  if (!p->discard) p->discard = keyword_scope && checkmeaning(keyword_scope, "DISCARD") ? " ::DISCARD" : " DISCARD";
  std::fputs(" @", p->out);
  disassembly::writename(p->out, "", name);
  std::fputs(p->discard, p->out);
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
    keyword(p->out, "GET");
    std::fputs(" @", p->out);
    disassembly::writename(p->out, "", name);
  }
  keyword(p->out, "FORGET");
  std::fputs("\n.\n", p->out);
  p->unbound[p->nunbound] = name;
  p->held[p->nunbound++] = set;
}

void bind_again(prebinding &p) {
  for (u32 k = p.nunbound; k-- > 0;) {
    if (p.held[k]) keyword(p.out, "SWAP");
    std::fputs(" @", p.out);
    disassembly::writename(p.out, "", p.unbound[k]);
    keyword(p.out, p.held[k] ? "SET" : "DISCARD");
  }
}

// A name bound before the text only so that its compile finds it: the
// session binds it nowhere, and from here on neither does the file.
void forget_again(const char *name, void *at) {
  auto *p = static_cast<prebinding *>(at);
  std::fputs(" @", p->out);
  disassembly::writename(p->out, "", name);
  keyword(p->out, "FORGET");
}

}  // namespace

namespace disassembly {

bool reproduced_word(const char *name) {
  if (!writing_in_context) return false;
  for (u32 k = 0; k < writing_in_context->n; ++k)
    if (std::strcmp(writing_in_context->at[k], name) == 0) return true;
  return false;
}

}  // namespace disassembly

void workspace_value(FILE *out, space *v, bool (*bound)(const char *name, void *data), void *data) {
  if (v->rank != FUNCTION) {
    disass_value(out, v);
    return;
  }
  writing_in_context = nullptr;  // as a print that a jump left behind may have
  scope_rec *was = keyword_scope;
  if (!keyword_scope) {
    keyword_scope = variables;
    disassembly::lent_keywords = true;
  }
  prebinding p{out, bound ? bound : set_globally, data, nullptr, {}, {}, 0};
  disassembly::unbound_for_text(v, keyword_scope, unbind, &p);
  disassembly::prebound_names(v, prebind, &p);
  bool in_context_form = disassembly::in_own_context(v, keyword_scope);
  if (in_context_form) {
    disassembly::print_start(out, v);
    in_context(out, v);
    disassembly::print_end(out);
  } else {
    disassembly::print_start(out, v);
    disassembly::disass_(out, "", v, 0, 1, false);
    disassembly::print_end(out);
  }
  // Forgotten before the maker runs: its call leaves its table innermost.
  disassembly::forgotten_after(v, forget_again, &p);
  if (in_context_form) keyword(out, "EXECUTE");
  bind_again(p);
  keyword_scope = was;
  disassembly::lent_keywords = false;
}

void disass_value(FILE *out, space *v) {
  // The text is read back among the session's bindings: an instruction
  // whose name one of them holds is written "::NAME".
  scope_rec *was = keyword_scope;
  if (!keyword_scope) {
    keyword_scope = variables;
    disassembly::lent_keywords = true;
  }
  disassembly::print_start(out, v);
  // A conditional value is pushed only under the condition it carries.
  if (v->rank >= 0 && v->flags & CONDITIONAL) std::fputs(v->flags & YES ? " 1 CHECK" : " 0 CHECK", out);
  disassembly::disass_(out, "", v, 0, 1, false);
  disassembly::print_end(out);
  keyword_scope = was;
  disassembly::lent_keywords = false;
}
