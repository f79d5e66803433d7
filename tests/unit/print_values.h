// Hand-built values and records for the printer and key-text tests.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/refderef.h"

namespace pv {

// The name of a table case's test: its index and its label, so that the
// list of tests is the same from build to build (the case's bytes hold
// pointers).
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case> &info) {
  // The label is reduced to letters, digits and single underscores. At index 3 the label "a + b"
  // gives "03_a_b", and an empty label gives "03".
  char index[16];
  std::snprintf(index, sizeof index, "%02zu_", info.index);
  std::string name = index;
  for (const char *p = info.param.what; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    // Because name already holds the index and its underscore, back() has a character to read
    // here, and a label that opens with punctuation adds no second underscore.
    if (std::isalnum(c))
      name += char(c);
    else if (name.back() != '_')
      name += '_';
  }
  if (name.back() == '_') name.pop_back();
  return name;
}

// The other item builders start from this zeroed item, so a field they don't set, such as the
// name, stays null or zero.
inline element el(i32 kind, u16 repr = REPR_NUMBER, u16 attr = 0) {
  element e;
  std::memset(&e, 0, sizeof e);
  e.kind = kind;
  e.representation = repr;
  e.attributes = attr;
  return e;
}
inline element I(i32 n, u16 repr = REPR_NUMBER, u16 attr = 0) {
  element e = el(INTEGER, repr, attr);
  e.i = n;
  return e;
}
inline element R(double x, u16 repr = REPR_NUMBER, u16 attr = 0) {
  element e = el(REAL, repr, attr);
  e.r = x;
  return e;
}
inline element A(unsigned char c, u16 repr = REPR_TEXT) {
  element e = el(ASCII, repr);
  e.a = c;
  return e;
}
inline element U(u16 c) {
  element e = el(UNICODE, REPR_TEXT);
  e.u = c;
  return e;
}
inline element C(double a, double b, u16 repr = REPR_CARTESIAN, u16 attr = 0) {
  element e = el(COMPLEX, repr, attr);
  e.c[0] = a;
  e.c[1] = b;
  return e;
}
inline element Q(double a, double b, double c, double d, u16 repr = REPR_CARTESIAN, u16 attr = 0) {
  element e = el(QUATERNION, repr, attr);
  e.q[0] = a;
  e.q[1] = b;
  e.q[2] = c;
  e.q[3] = d;
  return e;
}
inline element O(std::initializer_list<double> x, u16 repr = REPR_CARTESIAN, u16 attr = 0) {
  element e = el(OCTONION, repr, attr);
  // The block has room for eight components and starts zeroed, so a shorter list leaves the
  // remaining ones at 0.
  e.o = static_cast<double *>(newblock(8 * sizeof(double)));
  int k = 0;
  for (double v : x) e.o[k++] = v;
  return e;
}
// A named item; `name` must be a counted string for scalars (the walkers
// release it) and may be static text inside arrays.
inline element named(element e, const char *name) {
  // The pointer is stored as it is and no count is taken: a counted string passed in becomes the
  // item's to hold.
  e.attributes |= ATTR_NAMED;
  e.name = const_cast<char *>(name);
  return e;
}

inline i16 depthof(const element &e);

// This is a shallow copy that takes no counts. The new block takes over what v holds, so v must
// not be released as well.
inline space *block_of(const space &v) {
  space *p = static_cast<space *>(newblock(sizeof(space)));
  *p = v;
  return p;
}

inline element S(const space &v) {
  element e = el(SUBARRAY, REPR_TEXT);
  e.sub = block_of(v);
  return e;
}

inline i16 depthof(const element &e) { return e.kind == SUBARRAY ? e.sub->depth : 0; }

// A value of the given items and shape (no shape: a scalar), flags as the
// scanner sets them.
inline space val(std::vector<element> cells, std::vector<i32> shp = {-1}, u32 extra = 0) {
  // A shape of {-1} means a scalar and {-2} a vector as long as the items; other lists are the
  // dimensions themselves, whose product should match the item count. Six integers with shape {2,
  // 3} give rank 2, ISARRAY, depth 1, elements 6 and last_index 5.
  space v;
  std::memset(&v, 0, sizeof v);
  bool scalar = shp.size() == 1 && shp[0] == -1;
  if (shp.size() == 1 && shp[0] == -2) shp = {static_cast<i32>(cells.size())};
  v.rank = scalar ? 0 : static_cast<i32>(shp.size());
  u32 kinds = 0;
  i16 d = 0;
  for (const element &e : cells) {
    kinds |= kindbit(e.kind);
    if (depthof(e) > d) d = depthof(e);
  }
  v.flags = kinds;
  if (cells.size() > 1 && mixedkinds(kinds)) v.flags |= COMPLEXED;
  v.flags |= scalar ? ISSCALAR : v.rank == 1 ? ISVECTOR : ISARRAY;
  if (cells.size() == 1 && !scalar) v.flags |= ISONEELEMENT;
  v.flags |= extra;
  // An array is one deeper than its deepest item: a vector holding an integer and a nested vector
  // of depth 1 gets depth 2. A scalar stays at 0 even around a nested value.
  v.depth = scalar ? 0 : static_cast<i16>(d + 1);
  v.elements = static_cast<u32>(cells.size());
  // The count is unsigned, so an empty value keeps 0 here rather than wrapping round.
  v.last_index = v.elements ? v.elements - 1 : 0;
  if (!cells.empty()) {
    v.data_pointer = newblock(cells.size() * sizeof(element));
    // Items are copied byte for byte, so their names and nested blocks pass to the value without
    // new counts.
    std::memcpy(v.data_pointer, cells.data(), cells.size() * sizeof(element));
  }
  if (!scalar) {
    element *s = static_cast<element *>(newblock(shp.size() * sizeof(element) + 1));
    for (size_t k = 0; k < shp.size(); ++k) s[k] = I(shp[k]);
    v.shape_pointer = s;
  }
  return v;
}
inline space vec(std::vector<element> cells, u32 extra = 0) { return val(std::move(cells), {-2}, extra); }
inline space sc(element e, u32 extra = 0) { return val({e}, {-1}, extra); }
inline space text(const char *s) {
  std::vector<element> c;
  for (const char *p = s; *p; ++p) c.push_back(A(static_cast<unsigned char>(*p)));
  // One character makes a scalar; a one-item character vector has to come from vec.
  if (c.size() == 1) return sc(c[0]);
  return vec(c);
}
inline space emptyvec(u32 extra = 0, i16 depth = 0) {
  space v = val({}, {0}, ISEMPTY | extra);
  // val gives even an empty vector depth 1, so the requested depth is set afterwards.
  v.depth = depth;
  return v;
}
// The enclosed scalar a backquote makes: rank 1, ISSCALAR, depth 0.
inline space enclosed(const space &inner) {
  space v = val({S(inner)}, {1}, ISSCALAR | ISSTRUCTURE);
  // val sets these two flags for shape {1}; they are cleared, while the shape block stays.
  v.flags &= ~u32(ISVECTOR | ISONEELEMENT);
  v.depth = 0;
  return v;
}

// Records.
inline space rec(i32 rank, u32 flags, const char *name = nullptr) {
  space r;
  std::memset(&r, 0, sizeof r);
  r.rank = rank;
  r.flags = flags;
  // A record keeps its name in the shape slot, as a counted copy of its own.
  if (name) r.shape_pointer = stringdup(name);
  return r;
}
inline space op(u16 code, const char *name = nullptr, u16 operand = 0, u32 elements = 0) {
  space r = rec(OPERATOR, ISOPERATOR, name);
  opcode_of(r) = code;
  r.operand = operand;
  r.elements = elements;
  return r;
}
inline space nameref(i32 rank, u32 flags, u16 tag, const char *name) {
  space r = rec(rank, flags, name);
  r.operand = tag;
  return r;
}
inline space slotref(i32 rank, i32 slot) {
  space r = rec(rank, ISOPERATOR);
  element *e = static_cast<element *>(newblock(sizeof(element)));
  *e = I(slot);
  r.data_pointer = e;
  r.elements = 1;
  return r;
}
// A FUNCTION value whose body is the given records, FUNCTIONEND ";" and END.
inline space function(i16 arguments, u16 locals, std::vector<space> body, u32 extra = 0,
                      const char *name = nullptr) {
  space f = rec(FUNCTION, ISFUNCTION | extra, name);
  f.depth = arguments;
  f.operand = locals;
  body.push_back(op(243, ";"));
  // Two slots beyond the records: the header in front and a zeroed record as END. Two given
  // records plus the ";" make five slots.
  space *b = static_cast<space *>(newblock((body.size() + 2) * sizeof(space)));
  b[0] = f;
  // The returned value alone holds the name; a header sharing the pointer would have it released
  // twice on one count.
  b[0].shape_pointer = nullptr;
  for (size_t k = 0; k < body.size(); ++k) b[k + 1] = body[k];
  // Set after the header was copied, so the header's own data_pointer stays null.
  f.data_pointer = b;
  return f;
}

inline void release(space &v) {
  // A local address owns no block, so nothing is given back and the record stays as it was.
  if (v.rank == ADDRESS && v.flags & ISLOCAL) return;
  dereferencepoint(&v);
}

// Everything a stream received.
template <class F>
std::string capture(F &&write) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  write(f);
  // The stream settles buf and len when flushed or closed, so they are read only after this; write
  // must leave the stream open. Building the string from len keeps zero bytes in the output.
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

}  // namespace pv
