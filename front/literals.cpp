// Literals: numbers, hypercomplex numbers, bit literals, binary characters,
// strings and named constants, as the scanner's rules compile them.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/exception.h"
#include "core/math.h"
#include "core/refderef.h"
#include "front/fill.h"

namespace {

constexpr double PI_LITERAL = 3.141592653589793;

// The last column says whether a leading minus is accepted: "-#PI" is found, while "-#LN2" and
// "-#SIN" are not. INTEGER rows hold whole numbers, so the cast to i32 in emit_named_constant
// loses nothing.
constexpr named_value NAMED[] = {
    {"#PI", REAL, REPR_NUMBER, 3.141592653589793, true},
    {"#pi", REAL, REPR_NUMBER, 3.141592653589793, true},
    {"#2PI", REAL, REPR_NUMBER, 6.283185307179586, true},
    {"#2pi", REAL, REPR_NUMBER, 6.283185307179586, true},
    {"#PI_2", REAL, REPR_NUMBER, 1.5707963267948966, true},
    {"#pi_2", REAL, REPR_NUMBER, 1.5707963267948966, true},
    {"#PI_4", REAL, REPR_NUMBER, 0.7853981633974483, true},
    {"#pi_4", REAL, REPR_NUMBER, 0.7853981633974483, true},
    {"#1_PI", REAL, REPR_NUMBER, 0.3183098861837907, true},
    {"#1_pi", REAL, REPR_NUMBER, 0.3183098861837907, true},
    {"#2_PI", REAL, REPR_NUMBER, 0.6366197723675814, true},
    {"#2_pi", REAL, REPR_NUMBER, 0.6366197723675814, true},
    {"#2_SQRTPI", REAL, REPR_NUMBER, 1.1283791670955126, true},
    {"#2_SQRTpi", REAL, REPR_NUMBER, 1.1283791670955126, true},
    {"#SQRT2", REAL, REPR_NUMBER, 1.4142135623730951, true},
    {"#SQRT3", REAL, REPR_NUMBER, 1.7320508075688772, true},
    {"#1_SQRT2", REAL, REPR_NUMBER, 0.7071067811865476, true},
    {"#SQRT1_2", REAL, REPR_NUMBER, 0.7071067811865476, true},
    {"#E", REAL, REPR_NUMBER, 2.718281828459045, true},
    {"#e", REAL, REPR_NUMBER, 2.718281828459045, true},
    {"#EULER", REAL, REPR_NUMBER, 2.718281828459045, true},
    {"#NAPIER", REAL, REPR_NUMBER, 2.718281828459045, true},
    {"#LOG2E", REAL, REPR_NUMBER, 1.4426950408889634, false},
    {"#LOG2e", REAL, REPR_NUMBER, 1.4426950408889634, false},
    {"#LOG10E", REAL, REPR_NUMBER, 0.4342944819032518, false},
    {"#LOG10e", REAL, REPR_NUMBER, 0.4342944819032518, false},
    {"#LN2", REAL, REPR_NUMBER, 0.6931471805599453, false},
    {"#LOGE2", REAL, REPR_NUMBER, 0.6931471805599453, false},
    {"#LOGe2", REAL, REPR_NUMBER, 0.6931471805599453, false},
    {"#LN10", REAL, REPR_NUMBER, 2.302585092994046, false},
    {"#LOGE10", REAL, REPR_NUMBER, 2.302585092994046, false},
    {"#LOGe10", REAL, REPR_NUMBER, 2.302585092994046, false},
    {"#ATANH", INTEGER, REPR_PARAMETER, -7, false},
    {"#ACOSH", INTEGER, REPR_PARAMETER, -6, false},
    {"#ASINH", INTEGER, REPR_PARAMETER, -5, false},
    {"#SQRTX2m1", INTEGER, REPR_PARAMETER, -4, false},
    {"#ATAN", INTEGER, REPR_PARAMETER, -3, false},
    {"#ACOS", INTEGER, REPR_PARAMETER, -2, false},
    {"#ASIN", INTEGER, REPR_PARAMETER, -1, false},
    {"#END", INTEGER, REPR_PARAMETER, 0, false},
    {"#SQRT1mX2", INTEGER, REPR_PARAMETER, 0, false},
    {"#SIN", INTEGER, REPR_PARAMETER, 1, false},
    {"#COS", INTEGER, REPR_PARAMETER, 2, false},
    {"#TAN", INTEGER, REPR_PARAMETER, 3, false},
    {"#SQRTX2p1", INTEGER, REPR_PARAMETER, 4, false},
    {"#SINH", INTEGER, REPR_PARAMETER, 5, false},
    {"#COSH", INTEGER, REPR_PARAMETER, 6, false},
    {"#TANH", INTEGER, REPR_PARAMETER, 7, false},
    {"F", INTEGER, REPR_BOOLEAN, 0, false},
    {"#F", INTEGER, REPR_BOOLEAN, 0, false},
    {"#FALSE", INTEGER, REPR_BOOLEAN, 0, false},
    {"T", INTEGER, REPR_BOOLEAN, 1, false},
    {"#T", INTEGER, REPR_BOOLEAN, 1, false},
    {"#TRUE", INTEGER, REPR_BOOLEAN, 1, false},
};

// A shape block of one integer entry.
element *shape1(i32 n) {
  element *s = static_cast<element *>(newblock(sizeof(element)));
  s->kind = INTEGER;
  s->representation = REPR_NUMBER;
  s->i = n;
  return s;
}

// A scalar constant at the write slot with the flags of its kind.
space *scalar_here(i32 kind, u16 representation) {
  // The slot is filled but write_slot does not move. The caller sets the value, reports errors
  // against this record, and then calls advance.
  space *s = write_slot;
  std::memset(s, 0, sizeof(space));
  s->flags = ISSCALAR | kindbit(kind);
  constant(s, kind);
  items(*s)->representation = representation;
  return s;
}

// The record just written at the write slot is complete.
void advance() {
  storage_check(write_slot);
  ++write_slot;
}

// Index of a marker letter: cartesian i..o, polar p..v give 1..7.
int marker_index(char c, bool polar) {
  const char *markers = polar ? "pqrstuv" : "ijklmno";
  const char *m = std::strchr(markers, c);
  // strchr also matches the terminating zero, which would yield 8, one past the last of the eight
  // parts in hyper_item. The test of c turns that case into 0, meaning no marker.
  return (m && c) ? static_cast<int>(m - markers) + 1 : 0;
}

}  // namespace

// The sign is stripped before the search and reported through negated even when the result is
// null. A null result means either an unknown spelling or a minus on a row that does not allow
// one.
const named_value *find_named_constant(const char *spelling, bool *negated) {
  *negated = spelling[0] == '-';
  const char *s = spelling + (*negated ? 1 : 0);
  for (const named_value &v : NAMED)
    if (std::strcmp(v.spelling, s) == 0) return (*negated && !v.minus) ? nullptr : &v;
  return nullptr;
}

void number_item(element *e, const char *text, bool integer_form) {
  double v = std::atof(text);
  e->name = nullptr;
  e->representation = REPR_NUMBER;
  e->attributes = 0;
  // The bound keeps the cast to i32 in range. It is symmetric, so -2147483648 becomes REAL, as
  // does 2147483648. NaN fails the comparison and is stored as REAL too.
  if (integer_form && std::fabs(v) <= 2147483647.0) {
    e->kind = INTEGER;
    e->i = static_cast<i32>(std::trunc(v));
  } else {
    e->kind = REAL;
    e->r = v;
  }
}

void hyper_item(element *e, const char *text, i32 kind, bool polar) {
  u16 representation = polar ? REPR_POLAR : REPR_CARTESIAN;
  u16 attributes = 0;
  const char *p = text;
  // The prefixes are optional but ordered: d before r in polar form, # before r in cartesian form.
  // A # changes only the recorded representation, not how the parts are read.
  if (polar) {
    if (*p == 'd') attributes |= ATTR_DEGREES, ++p;
    if (*p == 'r') attributes |= ATTR_R, ++p;
  } else {
    if (*p == '#') representation = REPR_NUMBER, ++p;
    if (*p == 'r') attributes |= ATTR_R, ++p;
  }
  // Each part is read whole (strtod), so the letters of Inf and NaN are
  // never taken for markers; the rule has checked the form.
  double parts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  char *end = nullptr;
  parts[0] = std::strtod(p, &end);
  p = end;
  // Parts may come in any order, and those not written stay zero. For cartesian "1i2k3", parts 0,
  // 1 and 3 become 1, 2 and 3. A marker without a number after it ends the loop with that part
  // zero.
  while (*p) {
    int k = marker_index(*p, polar);
    if (k == 0) break;
    parts[k] = std::strtod(p + 1, &end);
    if (end == p + 1) break;
    p = end;
  }
  int n = kind == COMPLEX ? 2 : kind == QUATERNION ? 4 : 8;
  if (polar) {
    // Part 0 is not an angle and is left unscaled. For "d2p90", part 1 becomes 90 / 180 * pi,
    // about 1.5708. This must precede the conversion below, which overwrites the parts in place.
    if (attributes & ATTR_DEGREES)
      for (int k = 1; k < n; ++k) parts[k] = parts[k] / 180 * PI_LITERAL;
    if (kind == COMPLEX)
      cartesiancomplex(parts, parts);
    else if (kind == QUATERNION)
      cartesianquat(parts, parts);
    else
      cartesianocto(parts, parts);
  }
  e->kind = kind;
  // The stored parts are the converted ones; representation and attributes only remember how the
  // literal was spelled.
  e->representation = representation;
  e->attributes = attributes;
  if (kind == QUATERNION) {
    for (int k = 0; k < 4; ++k) e->q[k] = parts[k];
  } else if (kind == COMPLEX) {
    e->name = nullptr;
    e->c[0] = parts[0];
    e->c[1] = parts[1];
  } else {
    // Eight doubles go into a block of their own, which the element refers to through o. The
    // pointer is null until that block has been obtained and filled.
    e->name = nullptr;
    e->o = nullptr;
    double *o = static_cast<double *>(newblock(8 * sizeof(double)));
    std::memcpy(o, parts, sizeof parts);
    e->o = o;
  }
}

// Leading zeros count in written but not towards maxbits. "00000101" gives value 5 with written 8.
// When more than maxbits significant digits remain, the first maxbits are kept: nine ones with a
// limit of 8 give 255 and set too_long. Digits that are all zeros give 0.
u32 bit_value(const char *digits, u32 *written, bool *too_long, int maxbits) {
  size_t n = std::strlen(digits);
  size_t lead = 0;
  while (lead < n && digits[lead] == '0') ++lead;
  size_t used = n - lead;
  *too_long = used > size_t(maxbits);
  if (*too_long) used = size_t(maxbits);
  u32 v = 0;
  for (size_t k = 0; k < used; ++k) v = (v << 1) | (digits[lead + k] == '1' ? 1u : 0u);
  *written = n > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(n);
  return v;
}

void emit_number(const char *text, bool integer_form) {
  fixsign();
  space *s = scalar_here(INTEGER, REPR_NUMBER);
  element *e = items(*s);
  number_item(e, text, integer_form);
  // number_item may have chosen REAL, as for 3000000000, so the flags are rebuilt from the kind it
  // stored instead of the INTEGER assumed above.
  s->flags = ISSCALAR | kindbit(e->kind);
  advance();
}

void emit_hyper(const char *text, i32 kind, bool polar) {
  fixsign();
  space *s = scalar_here(kind, REPR_NUMBER);
  hyper_item(items(*s), text, kind, polar);
  advance();
}

void emit_bits(const char *text) {
  u32 written = 0;
  bool too_long = false;
  u32 v = bit_value(text + 2, &written, &too_long, 32);
  space *s;
  // The number of digits written decides the kind, not the value: "0#11111111" is a character of
  // value 255, while "0#011111111", with nine digits, is the integer 255. Thirty-two ones fill the
  // sign bit and give -1.
  if (written <= 8) {
    s = scalar_here(ASCII, REPR_BINARY);
    items(*s)->a = static_cast<unsigned char>(v);
  } else {
    s = scalar_here(INTEGER, REPR_BINARY);
    items(*s)->i = static_cast<i32>(v);
  }
  if (too_long) exception(809, nullptr, s);
  advance();
}

unsigned char binary_character(const char *text, space *record) {
  // text is `0#digits`: the digits stand between "`0#" and the last "`".
  size_t n = std::strlen(text);
  char *digits = static_cast<char *>(newblock(n));
  // Three characters of prefix and the closing mark make the 4: seven characters in `0#101` leave
  // three digits. The text must have at least four characters, since n - 4 is unsigned.
  std::memcpy(digits, text + 3, n - 4);
  u32 written = 0;
  bool too_long = false;
  u32 v = bit_value(digits, &written, &too_long, 8);
  dropref(digits);
  if (too_long) exception(810, nullptr, record);
  return static_cast<unsigned char>(v);
}

void emit_binary_character(const char *text) {
  space *s = scalar_here(ASCII, REPR_BINARY);
  items(*s)->a = binary_character(text, s);
  advance();
}

void emit_named_constant(const char *text) {
  bool negated = false;
  // The result is used unchecked, so text must be a spelling that find_named_constant accepts. No
  // INTEGER row allows a minus, which is why only the REAL branch below looks at negated.
  const named_value *nv = find_named_constant(text, &negated);
  space *s = write_slot;
  std::memset(s, 0, sizeof(space));
  s->flags = ISSCALAR | kindbit(nv->kind);
  named_constant(s, nv->kind, nv->representation, ATTR_NAMED, text);
  element *e = items(*s);
  if (nv->kind == REAL)
    e->r = negated ? -nv->value : nv->value;
  else
    e->i = static_cast<i32>(nv->value);
  advance();
}

void emit_nil() {
  space *s = write_slot;
  std::memset(s, 0, sizeof(space));
  // A vector with a shape entry of 0; the element count and the item pointer stay zero from the
  // memset.
  s->rank = 1;
  s->flags = ISVECTOR | ISEMPTY;
  s->shape_pointer = shape1(0);
  advance();
}

void string_open(space *s) {
  std::memset(s, 0, sizeof(space));
  s->rank = 1;
  s->flags = ISVECTOR;
  s->shape_pointer = shape1(0);
  s->depth = 1;
  s->first_index = 0;
  // One less than the element count, modulo 2^32, so that the first append_item wraps it to 0.
  // Until the string is closed, last_index stays elements - 1 and the shape entry equals elements.
  s->last_index = u32(-1);
}

// The returned pointer holds only until the next append, which may move the block. The caller
// fills in the new element, as string_append does.
element *append_item(space *s) {
  u32 had = s->elements;
  // At 0xFFFFFFFF elements the count would wrap to 0, so this is refused before anything in the
  // record changes.
  if (had + 1 == 0) exceptionjump(27);
  // The items' block doubles when it is full (once per item, a long string
  // or vector constant cost the square of its length to copy); its close
  // fits it to the items.
  if (blocksize(s->data_pointer) < u64(had + 1) * sizeof(element))
    s->data_pointer = Reallocate(s->data_pointer, u64(had ? 2 * u64(had) : 1) * sizeof(element));
  // Shape entry, last_index and elements advance together. Capacity goes 1, 2, 4, 8: the fourth
  // item fits the block made for the third, and the fifth doubles it.
  shape(*s)[0].i += 1;
  s->last_index += 1;
  s->elements = had + 1;
  return items(*s) + had;
}

// Gives back the spare room left by doubling: five items in a block for eight end in a block for
// five. Without items there is no block and nothing happens.
void fit_items(space *s) {
  u64 bytes = u64(s->elements) * sizeof(element);
  if (s->data_pointer && blocksize(s->data_pointer) != bytes)
    s->data_pointer = Reallocate(s->data_pointer, bytes);
}

void string_append(space *s, unsigned char c, u16 representation) {
  element *e = append_item(s);
  e->kind = ASCII;
  e->representation = representation;
  e->attributes = 0;
  e->name = nullptr;
  e->a = c;
  s->flags |= HASASCII;
}

void string_close(space *s) {
  fit_items(s);
  s->flags |= HASASCII;
  // No characters leave an empty vector, whose last_index must be brought back from its wrapped
  // start value. A single character becomes a scalar: the shape block is released and the vector
  // flag and depth go, while the item block stays. Longer strings remain vectors.
  if (s->elements == 0) {
    s->flags |= ISEMPTY;
    s->last_index = 0;
  } else if (s->elements == 1) {
    dropref(s->shape_pointer);
    s->shape_pointer = nullptr;
    s->rank = 0;
    s->flags = (s->flags & ~u32(ISVECTOR)) | ISSCALAR;
    s->depth = 0;
    s->last_index = 0;
  }
}

// Unlike string_close, this drops the shape block and rank for a string of whatever length, and
// leaves elements, last_index, depth and the ISVECTOR flag as they were.
void string_close_for_shape(space *s) {
  fit_items(s);
  s->flags |= HASASCII;
  dropref(s->shape_pointer);
  s->shape_pointer = nullptr;
  s->rank = 0;
}
