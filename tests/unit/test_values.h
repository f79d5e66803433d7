// Hand-built items, values and records shared by the unit tests, so each
// test file states only what differs in its own helpers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/machine.h"
#include "core/instructions.h"
#include "core/refderef.h"

namespace tv {

// ---- Items.

inline element item_int(i32 v, u16 rep = REPR_NUMBER, u16 att = 0) {
  element e{};
  e.kind = INTEGER;
  e.representation = rep;
  e.attributes = att;
  e.i = v;
  return e;
}
inline element item_real(double v, u16 rep = REPR_NUMBER, u16 att = 0) {
  element e{};
  e.kind = REAL;
  e.representation = rep;
  e.attributes = att;
  e.r = v;
  return e;
}
inline element item_char(unsigned char a, u16 rep = REPR_TEXT) {
  element e{};
  e.kind = ASCII;
  e.representation = rep;
  e.a = a;
  return e;
}
inline element item_complex(double a, double b, u16 rep = REPR_CARTESIAN, u16 att = 0) {
  element e{};
  e.kind = COMPLEX;
  e.representation = rep;
  e.attributes = att;
  e.c[0] = a;
  e.c[1] = b;
  return e;
}
inline element item_quat(double a, double b, double c, double d, u16 rep = REPR_CARTESIAN) {
  element e{};
  e.kind = QUATERNION;
  e.representation = rep;
  e.q[0] = a, e.q[1] = b, e.q[2] = c, e.q[3] = d;
  return e;
}
// Each octonion item gets its own block (count 1); missing components are 0.
inline element item_octo(std::vector<double> v, u16 rep = REPR_CARTESIAN) {
  element e{};
  e.kind = OCTONION;
  e.representation = rep;
  e.o = static_cast<double *>(newblock(8 * sizeof(double)));
  for (size_t k = 0; k < 8; ++k) e.o[k] = k < v.size() ? v[k] : 0;
  return e;
}
// A subarray item holding `v` in a one-space block, with no representation
// or attributes, as every nested item has.
inline element nested(space v) {
  element e{};
  e.kind = SUBARRAY;
  e.sub = static_cast<space *>(newblock(sizeof(space)));
  *e.sub = v;
  return e;
}

inline element item_unicode(u16 u) {
  element e{};
  e.kind = UNICODE;
  e.u = u;
  return e;
}
// A copy of an item with an octonion block of its own.
inline element copy_item(const element &e) {
  element x = e;
  if (e.kind == OCTONION) {
    x.o = static_cast<double *>(newblock(8 * sizeof(double)));
    std::memcpy(x.o, e.o, 8 * sizeof(double));
  }
  return x;
}

inline u32 kinds_of(const std::vector<element> &cells) {
  u32 f = 0;
  for (const element &e : cells) f |= kindbit(e.kind);
  return f;
}

// ---- Values.

// A scalar or vector of the given items; octonion blocks and nested values
// pass to it.
inline space value(std::vector<element> cells, bool scalar) {
  space v{};
  u32 n = u32(cells.size());
  v.elements = n;
  v.flags = withcomplexed(kinds_of(cells), n);
  if (scalar) {
    v.flags |= ISSCALAR;
  } else {
    element *s = static_cast<element *>(newblock(sizeof(element)));
    *s = item_int(i32(n));
    v.rank = 1;
    v.shape_pointer = s;
    v.depth = 1;
    v.last_index = n ? n - 1 : 0;
    v.flags |= n == 0 ? ISEMPTY : n == 1 ? ISONEELEMENT | ISVECTOR : ISVECTOR;
  }
  if (n) {
    element *e = static_cast<element *>(newblock_n(n, sizeof(element)));
    for (u32 i = 0; i < n; ++i) e[i] = cells[i];
    v.data_pointer = e;
  }
  return v;
}
// A value of the given extents (none: a scalar) whose flags are the kind
// bits and ISSCALAR, ISVECTOR, or ISONEELEMENT alone for one item.
inline space shaped(std::vector<element> cells, std::vector<i32> extents) {
  space v{};
  v.rank = i32(extents.size());
  u32 n = u32(cells.size());
  v.elements = n;
  v.flags = withcomplexed(kinds_of(cells), n);
  if (v.rank == 0) {
    v.flags |= ISSCALAR;
  } else {
    element *s = static_cast<element *>(newblock_n(extents.size(), sizeof(element)));
    for (size_t k = 0; k < extents.size(); ++k) s[k] = item_int(extents[k]);
    v.shape_pointer = s;
    v.depth = 1;
    v.last_index = n - 1;
    v.flags |= n == 1 ? ISONEELEMENT : ISVECTOR;
  }
  element *e = static_cast<element *>(newblock_n(n, sizeof(element)));
  for (u32 i = 0; i < n; ++i) e[i] = cells[i];
  v.data_pointer = e;
  return v;
}
inline space shaped_vec(std::vector<element> cells) {
  i32 n = i32(cells.size());
  return shaped(std::move(cells), {n});
}
inline space scalar(element e) { return value({e}, true); }
inline space vec(std::vector<element> cells) { return value(std::move(cells), false); }

// An integer scalar with its own data block.
inline space int_scalar(i32 v) {
  space s{};
  s.flags = ISSCALAR | HASINTEGER;
  s.elements = 1;
  element *e = static_cast<element *>(newblock(sizeof(element)));
  e->kind = INTEGER;
  e->representation = REPR_NUMBER;
  e->i = v;
  s.data_pointer = e;
  return s;
}
inline space real_scalar(double v) {
  space s = int_scalar(0);
  s.flags = ISSCALAR | HASREAL;
  items(s)->kind = REAL;
  items(s)->r = v;
  return s;
}

// ---- Records.

inline space record_of(u16 op) {
  space r{};
  r.rank = OPERATOR;
  r.flags = ISOPERATOR;
  opcode_of(r) = op;
  return r;
}

// The machine's globals as a fresh run has them, the stack empty.
inline void reset_machine() {
  sp = stack;
  stacktop = stack + STACKREGION - 1;
  endprocess = 0;
  A_Problem = 0;
  PrintOut = 0;
  opstime = 0;
}
inline void clear_stack() {
  while (sp > stack) dereferencepoint(sp--);
}

// Runs `records` at top level (END appended, kept in `code` until then);
// returns what went to standard error.
inline std::string run_top_level(std::vector<space> &code, std::vector<space> records, scope_rec *scope) {
  code = records;
  code.push_back(space{});
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  sp = machine(code.data(), scope, stack + 1, stack + 1, sp, quads, 0, 0);
  testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  cleanup(code.data());
  return err;
}

// ---- Text.

// Exact text of an item: kind, form, attributes and the bits of every
// component, recursively.
inline std::string describe(const element &e);
inline std::string describe_value(const space &v) {
  std::string s = "[";
  for (u32 i = 0; i < v.elements; ++i) s += describe(items(v)[i]) + (i + 1 < v.elements ? " " : "");
  return s + "]";
}
inline std::string num(double x) {
  char buf[40];
  if (x == 0 && std::signbit(x)) return "-0";
  if (std::isnan(x)) return "nan";
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}
inline std::string describe(const element &e) {
  std::string s = "k" + std::to_string(e.kind) + "p" + std::to_string(e.representation) + "a" +
                  std::to_string(e.attributes) + ":";
  switch (e.kind) {
    case ASCII: return s + std::to_string(e.a);
    case INTEGER: return s + std::to_string(e.i);
    case REAL: return s + num(e.r);
    case COMPLEX: return s + num(e.c[0]) + "," + num(e.c[1]);
    case QUATERNION: return s + num(e.q[0]) + "," + num(e.q[1]) + "," + num(e.q[2]) + "," + num(e.q[3]);
    case OCTONION: {
      for (int k = 0; k < 8; ++k) s += num(e.o[k]) + (k < 7 ? "," : "");
      return s;
    }
    case SUBARRAY: return s + describe_value(*e.sub);
    default: return s + "?";
  }
}

// The bits of a number (every NaN alike, as the sign and payload of a NaN
// that arithmetic makes are the machine's), and items and values told by
// them: kind, form, attributes, rank.
inline std::string bits(double x) {
  if (std::isnan(x)) return "nan";
  u64 b;
  std::memcpy(&b, &x, 8);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.17g/%llx", x, (unsigned long long)b);
  return buf;
}
inline std::string describe_bits(const element &e) {
  std::string s = "k" + std::to_string(e.kind) + " p" + std::to_string(e.representation) + " a" +
                  std::to_string(e.attributes) + " ";
  switch (e.kind) {
    case INTEGER: return s + std::to_string(e.i);
    case REAL: return s + bits(e.r);
    case COMPLEX: return s + bits(e.c[0]) + "," + bits(e.c[1]);
    case QUATERNION:
      return s + bits(e.q[0]) + "," + bits(e.q[1]) + "," + bits(e.q[2]) + "," + bits(e.q[3]);
    case ASCII: return s + std::to_string(e.a);
    default: return s + "?";
  }
}
inline std::string describe_value_bits(const space &v) {
  std::string s = "r" + std::to_string(v.rank) + "[";
  for (u32 i = 0; i < v.elements; ++i) s += describe_bits(items(v)[i]) + " ";
  return s + "]";
}

// The dyadic frame tests' exact forms: values built by shaped() and told
// by their bits.
namespace exact {
inline space scalar(element e) { return shaped({e}, {}); }
inline space vec(std::vector<element> cells) { return shaped_vec(std::move(cells)); }
inline std::string describe(const element &e) { return describe_bits(e); }
inline std::string describe_value(const space &v) { return describe_value_bits(v); }
}  // namespace exact

// A monadic member as the frame tests list them, found by name.
struct monadic_member {
  const char *name;
  u16 op;
  void (*fn)(space *, space *, space *, int);
};
template <size_t N>
const monadic_member &find_member(const monadic_member (&members)[N], const std::string &name) {
  for (const monadic_member &m : members)
    if (name == m.name) return m;
  throw std::runtime_error("no member " + name);
}

// ---- Guarded calls and fixtures.

// Runs f with a recovery point and stderr captured; 0, or the code of the
// error it reported and jumped on (-1 if the text has none).
template <class F>
int guarded(F &&f, std::string *err_text = nullptr, bool collect_on_error = false) {
  sigjmp_buf here;
  sigjmp_buf *previous = recovery_point;
  recovery_point = &here;
  volatile int jumped = 0;
  testing::internal::CaptureStderr();
  if (sigsetjmp(here, 1) == 0) {
    f();
    wait_for_coprocessors();
  } else {
    jumped = 1;
    if (collect_on_error) collect_coprocessors(false);
  }
  std::string err = testing::internal::GetCapturedStderr();
  recovery_point = previous;
  if (err_text) *err_text = err;
  if (!jumped) return 0;
  int n = 0;
  std::sscanf(err.c_str(), "\n%d", &n);
  return n ? n : -1;
}

// Four units started for the suite, the work split from four items on.
class FourUnitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    processors = started_processors = 4;
    MIN_PARALLEL = 4;
    makeslots(4);
    ASSERT_EQ(startworkers(), 4u);
  }
  static void TearDownTestSuite() {
    stopworkers();
    processors = started_processors = 1;
    MIN_PARALLEL = 1001;
  }
  void SetUp() override {
    processors = 4;
    MIN_PARALLEL = 4;
  }
};

// Four started workers for the suite, serial runs by default, and an empty
// stack around every test.
class WorkerTest : public FourUnitTest {
 protected:
  void SetUp() override {
    processors = 1;
    MIN_PARALLEL = 1001;
    sp = stack;
  }
  void TearDown() override {
    wait_for_coprocessors();
    while (sp > stack) pop();
  }
  void push(space v) { *++sp = v; }
  void pop() {
    dereferencepoint(sp);
    *sp-- = space{};
  }

  // L and R pushed and `call` run (it gives 0 or an error code): the text
  // `text` gives the result, which is popped, or "error N", the operands
  // then left on the stack unless `drop_on_error`.
  template <class Call, class Text>
  std::string result_text(space l, space r, Call call, Text text, bool drop_on_error = false) {
    push(l);
    push(r);
    if (int e = call()) {
      if (drop_on_error) {
        pop();
        pop();
      }
      return "error " + std::to_string(e);
    }
    std::string s = text(*sp);
    pop();
    return s;
  }

  // Serial runs against runs split over four units, for every pair of the
  // `workloads` item makers and each form (two arrays; R single; L single):
  // make(which, n, left) gives n items, call() runs the function on the two
  // values pushed (0 or an error code), text(result) describes the result.
  // Both runs give the same text and flags.
  template <class Make, class Call, class Text>
  void split_matches_serial(const std::string &name, int workloads, Make make, Call call, Text text) {
    const u32 n = 1003;
    for (int lw = 0; lw < workloads; ++lw) {
      for (int rw = 0; rw < workloads; ++rw) {
        for (int form = 0; form < 3; ++form) {
          SCOPED_TRACE(name + " " + std::to_string(lw) + " " + std::to_string(rw) + " form " +
                       std::to_string(form));
          std::string out[2];
          u32 flags[2];
          for (int parallel = 0; parallel < 2; ++parallel) {
            processors = parallel ? 4 : 1;
            MIN_PARALLEL = parallel ? 4 : 1001;
            std::vector<element> l = make(lw, form == 2 ? 1 : n, true);
            std::vector<element> r = make(rw, form == 1 ? 1 : n, false);
            push(form == 2 ? scalar(l[0]) : vec(l));
            push(form == 1 ? scalar(r[0]) : vec(r));
            ASSERT_EQ(call(), 0);
            out[parallel] = text(*sp);
            flags[parallel] = sp->flags;
            pop();
          }
          EXPECT_EQ(out[0], out[1]);
          EXPECT_EQ(flags[0], flags[1]);
        }
      }
    }
  }
};

}  // namespace tv
