// What a value is, bit for bit, as a text: two values are the same value
// when their texts are. The program fuzz target compares the bindings of a
// session with what its workspace text gives back, and the value round
// trips (tests/valuetrip) compare two sessions, each through this text.
#pragma once

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/globals.h"
#include "core/instr_values.h"
#include "core/records.h"
#include "core/support.h"

namespace value_bits {

// The flags that tell what a value is. The kinds of a nested value's own
// flags are a summary that its makers keep differently (a gathered value
// counts its items' kinds, a constant does not): its items are compared.
constexpr u32 VALUE_FLAGS = SHAPEFLAGS | STRUCTURED | CONDITIONAL | YES;

inline void add(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
inline void add(std::string &out, const char *format, ...) {
  char text[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  out += text;
}

inline void doubles(std::string &out, const double *d, int n) {
  for (int k = 0; k < n; ++k) {
    u64 bits;
    std::memcpy(&bits, &d[k], sizeof bits);
    add(out, " %016" PRIx64, bits);
  }
}

inline void value(std::string &out, const space *v, int level);

// An item: kind, representation, attributes, name, every double's sign
// and payload, nested values alike. Left out: the mark of a drawn item (no
// constant carries it), the name of T and F, which a constant gives and a
// comparison does not, and the cartesian mark that sums leave on integers
// (no constant carries it).
inline void item(std::string &out, const element &x, int level) {
  u16 ignored = ATTR_PROBABLE;
  if (x.kind == INTEGER && x.representation == REPR_BOOLEAN) ignored |= ATTR_NAMED;
  u16 representation = x.representation;
  if (x.kind == INTEGER && (representation | REPR_NUMBER | REPR_CARTESIAN) == (REPR_NUMBER | REPR_CARTESIAN) &&
      representation)
    representation = REPR_NUMBER;
  add(out, " <k%d p%x a%x", x.kind, representation, x.attributes & ~ignored);
  bool named = x.attributes & ~ignored & ATTR_NAMED && x.kind != QUATERNION;
  if (named) {
    out += x.name ? " n:" : " n-";
    if (x.name) out += x.name;
  }
  switch (x.kind) {
    case SUBARRAY:
      if (named && x.name) break;
      if (x.sub)
        value(out, x.sub, level + 1);
      else
        out += " null";
      break;
    case ASCII: add(out, " %u", x.a); break;
    case UNICODE: add(out, " %u", unsigned(x.u)); break;
    case INTEGER: add(out, " %d", x.i); break;
    case REAL: doubles(out, &x.r, 1); break;
    case COMPLEX: doubles(out, x.c, 2); break;
    case QUATERNION: doubles(out, x.q, 4); break;
    case OCTONION:
      if (x.o)
        doubles(out, x.o, 8);
      else
        out += " null";
      break;
    default: break;
  }
  out += '>';
}

// A value: rank, depth, count, the flags above (its kinds too where it
// holds no nested value), shape and items. A function is its rank alone:
// its text tells the rest; an address has its flags and scope tag too,
// which its text does not show.
inline void value(std::string &out, const space *v, int level) {
  if (level > MAXNESTING) return;
  add(out, " [r%d d%d e%u", v->rank, v->depth, v->elements);
  if (v->rank == ADDRESS) add(out, " f%x t%x", v->flags, unsigned(v->operand));
  if (v->rank >= 0) {
    u32 kept = v->flags & STRUCTURED ? VALUE_FLAGS : VALUE_FLAGS | KINDBITS;
    add(out, " f%x", v->flags & kept);
    if (v->rank > 0 && v->shape_pointer) {
      out += " s";
      for (i32 k = 0; k < v->rank; ++k) add(out, " %d", shape(*v)[k].i);
    }
    if (!v->data_pointer) {
      out += " nil";
    } else {
      u32 n = v->rank == 0 ? 1 : v->elements;
      for (u32 k = 0; k < n; ++k) item(out, items(*v)[k], level);
    }
  }
  out += ']';
}

inline std::string of(const space *v) {
  std::string out;
  value(out, v, 0);
  return out;
}

// The re-readable text of v, which the comparison takes beside its bits
// (a function is its text).
inline std::string text(space *v) {
  char *bytes = nullptr;
  size_t n = 0;
  FILE *f = open_memstream(&bytes, &n);
  if (!f) std::abort();
  PrintOut = 1;
  disass(f, "", v, 0, 1);
  PrintOut = 0;
  std::fclose(f);
  std::string s(bytes, n);
  std::free(bytes);
  return s;
}

}  // namespace value_bits
