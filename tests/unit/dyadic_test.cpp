// ADD and SUBTRACT through the dyadic frame: item rules of every kind pair
// in every operand form, conformability, block choice and copy-on-write,
// octonion and nested ownership, and serial against split runs.
#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/primitives.h"
#include "core/refderef.h"
#include "tests/unit/test_values.h"

namespace {

using dyadic_fn = void (*)(space **, space *, space *, int);

using tv::item_complex;
using tv::item_int;
using tv::item_real;
using tv::kinds_of;
using tv::nested;

// Number form, not the shared builders' cartesian one.
element item_quat(double a, double b, double c, double d) {
  // Zero-filled first, so attributes stay 0. describe prints them, and a leftover value would make
  // equal quaternions differ.
  element e{};
  e.kind = QUATERNION;
  e.representation = REPR_NUMBER;
  e.q[0] = a, e.q[1] = b, e.q[2] = c, e.q[3] = d;
  return e;
}
// Each octonion item gets its own block (count 1).
element item_octo(std::vector<double> v) {
  // Copying the returned element copies only the pointer in e.o. Whoever stores the item takes
  // over the single hold; storing it twice needs an addref or a second block.
  element e{};
  e.kind = OCTONION;
  e.representation = REPR_NUMBER;
  e.o = static_cast<double *>(newblock(8 * sizeof(double)));
  // Short lists are padded with +0: {1, 2, 3} becomes 1 2 3 0 0 0 0 0. Entries past the eighth are
  // ignored.
  for (size_t k = 0; k < 8; ++k) e.o[k] = k < v.size() ? v[k] : 0;
  return e;
}

element *shape_of(std::vector<i32> extents) {
  // Extents are kept as integer elements, not plain integers. The new block goes to the value
  // whose shape_pointer receives it.
  element *s = static_cast<element *>(newblock_n(extents.size(), sizeof(element)));
  for (size_t k = 0; k < extents.size(); ++k) s[k] = item_int(extents[k]);
  return s;
}

// A value of the given items; octonion blocks and nested values pass to it.
space value(std::vector<element> cells, std::vector<i32> extents) {
  space v{};
  v.rank = i32(extents.size());
  u32 n = u32(cells.size());
  v.elements = n;
  // The kind bits come from the cells themselves; the branches below only add the bits for the
  // form.
  v.flags = withcomplexed(kinds_of(cells), n);
  if (v.rank == 0) {
    v.flags |= ISSCALAR;
  } else {
    v.shape_pointer = shape_of(extents);
    v.depth = 1;
    v.last_index = n - 1;
    // One item outranks the rank here: extents {1, 1} give ISONEELEMENT alone, {1} gives
    // ISONEELEMENT and, from the next line, ISVECTOR too, {3} gives ISVECTOR and {2, 3} gives
    // ISARRAY.
    v.flags |= n == 1 ? ISONEELEMENT : v.rank == 1 ? ISVECTOR : ISARRAY;
    if (v.rank == 1 && n == 1) v.flags |= ISVECTOR;
  }
  element *e = static_cast<element *>(newblock_n(n, sizeof(element)));
  // A shallow copy: pointers to octonion blocks and nested values are carried over without an
  // addref, so the caller must not release them afterwards.
  for (u32 i = 0; i < n; ++i) e[i] = cells[i];
  v.data_pointer = e;
  return v;
}
space scalar(element e) { return value({e}, {}); }
space vec(std::vector<element> cells) {
  // The length is read in a statement of its own because cells is moved from in the next one,
  // after which its size can't be relied on.
  i32 n = i32(cells.size());
  return value(std::move(cells), {n});
}

// Exact comparison of two items: kind, form, attributes, bits of every
// component, recursively for nested items.
std::string describe(const element &e);
// Writes the rank and the items, but neither extents nor flags: a 2 by 3 and a 3 by 2 value with
// equal items read the same. Tests that care about form have to check it separately. It calls
// describe, which calls back here for nested items.
std::string describe_value(const space &v) {
  std::string s = "r" + std::to_string(v.rank) + "[";
  for (u32 i = 0; i < v.elements; ++i) s += describe(items(v)[i]) + " ";
  return s + "]";
}
std::string bits(double x) {
  u64 b;
  std::memcpy(&b, &x, 8);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g/%llx", x, (unsigned long long)b);
  return buf;
}
std::string describe(const element &e) {
  std::string s = "k" + std::to_string(e.kind) + " p" + std::to_string(e.representation) + " a" +
                  std::to_string(e.attributes) + " ";
  switch (e.kind) {
    case INTEGER: return s + std::to_string(e.i);
    case REAL: return s + bits(e.r);
    case COMPLEX: return s + bits(e.c[0]) + "," + bits(e.c[1]);
    case QUATERNION:
      return s + bits(e.q[0]) + "," + bits(e.q[1]) + "," + bits(e.q[2]) + "," + bits(e.q[3]);
    // The eight components are read through the pointer, so two octonions in different blocks
    // compare by content.
    case OCTONION: {
      for (int k = 0; k < 8; ++k) s += bits(e.o[k]) + ",";
      return s;
    }
    case SUBARRAY: return s + describe_value(*e.sub);
    // Other kinds, such as characters, show only kind, form and attributes; a change of their
    // content would not appear in the text.
    default: return s + "?";
  }
}

space add_record = [] {
  space r{};
  r.rank = OPERATOR;
  r.flags = ISOPERATOR;
  opcode_of(r) = OP_ADD;
  return r;
}();
// Copies add_record, which is already built: within one file, such objects are initialised in the
// order they are defined. Moving this above add_record would copy a zeroed record.
space subtract_record = [] {
  space r = add_record;
  opcode_of(r) = OP_SUBTRACT;
  return r;
}();

class Dyadic : public tv::WorkerTest {
 protected:

  // Runs fn on the two top values; returns the error code (0: none).
  int run(dyadic_fn fn, int work_mode = 0) {
    // Anything other than add is paired with the SUBTRACT record, so a third function would need
    // its own record here.
    space *pc = fn == add ? &add_record : &subtract_record;
    // sp is passed by address, since the function itself lowers the stack from two operands to one
    // result. After an error code other than 0, both operands are expected to be in place still.
    return tv::guarded([&] { fn(&sp, pc, quads, work_mode); });
  }

  // L fn R as one value's description.
  std::string result(dyadic_fn fn, space l, space r, int *error = nullptr) {
    // Left goes first, so it lies at sp[-1] and the right operand at sp. SUBTRACT would show a
    // swap at once.
    push(l);
    push(r);
    int e = run(fn);
    if (error) *error = e;
    // An error text such as "error 17" can't equal a description, so a comparison fails with the
    // code in view. The operands are not popped on this path.
    if (e) return "error " + std::to_string(e);
    // The text is made before the value is released, because describing reads the blocks that the
    // release may free.
    std::string s = describe_value(*sp);
    dereferencepoint(sp);
    *sp-- = space{};
    return s;
  }
};

// Items are held by value and used in several calls, each of which consumes its operands. That
// works only for kinds without a block, which is why octonions have a test of their own.
struct pair_case {
  const char *name;
  dyadic_fn fn;
  element l, r, want;
};

double pi = std::numbers::pi;

// One rule in every form: the pair gives `want` whether the left, the right
// or neither operand is the single one.
TEST_F(Dyadic, KindPairsInEveryForm) {
  // The NaN has a payload, and its expected result is computed as nan + 1 instead of being written
  // out, so the bit comparison also covers the payload.
  double inf = INFINITY, nan = std::nan("1");
  // Integer results reach from -2147483647 to 2147483647. -2^31 already counts as out of range, so
  // -2147483647 + -1 is expected as a real. In 5 - (2, 0) the second component is negated, giving
  // -0.0, where 0 - 0 would give +0.
  std::vector<pair_case> cases = {
      {"int+int", add, item_int(2), item_int(3), item_int(5)},
      {"int+int at the bound", add, item_int(2147483646), item_int(1), item_int(2147483647)},
      {"int+int past the bound", add, item_int(2147483647), item_int(1), item_real(2147483648.0)},
      {"int+int to -2^31", add, item_int(-2147483647), item_int(-1), item_real(-2147483648.0)},
      {"int+real", add, item_int(1), item_real(2.5), item_real(3.5)},
      {"real+int", add, item_real(2.5), item_int(1), item_real(3.5)},
      {"real+inf", add, item_real(1), item_real(inf), item_real(inf)},
      {"nan+real", add, item_real(nan), item_real(1), item_real(nan + 1)},
      {"int+complex keeps its form", add, item_int(1), item_complex(2, 3, REPR_CARTESIAN, 0x20),
       item_complex(3, 3, REPR_CARTESIAN, 0x20)},
      {"complex+complex", add, item_complex(1, 2), item_complex(3, 4), item_complex(4, 6)},
      {"polar+int", add, item_complex(2, 0, REPR_POLAR), item_int(1),
       item_complex(3, 0, REPR_POLAR)},
      // Polar items store components: only the form differs.
      {"cartesian+polar stays cartesian", add, item_complex(1, 0), item_complex(1, pi / 2, REPR_POLAR),
       item_complex(2, pi / 2)},
      {"int+quat", add, item_int(1), item_quat(1, 2, 3, 4), item_quat(2, 2, 3, 4)},
      {"complex+quat", add, item_complex(1, 1), item_quat(1, 2, 3, 4), item_quat(2, 3, 3, 4)},
      {"quat+quat", add, item_quat(1, 2, 3, 4), item_quat(1, 1, 1, 1), item_quat(2, 3, 4, 5)},
      {"quat+-0 keeps -0", add, item_quat(1, -0.0, 0, 0), item_int(1), item_quat(2, -0.0, 0, 0)},
      {"int-int", subtract, item_int(7), item_int(5), item_int(2)},
      {"int-int negative", subtract, item_int(5), item_int(7), item_int(-2)},
      {"int-int past the bound", subtract, item_int(2147483647), item_int(-1),
       item_real(2147483648.0)},
      {"int-int to -2^31", subtract, item_int(-2147483647), item_int(2), item_real(-2147483649.0)},
      {"real-int", subtract, item_real(2.5), item_int(1), item_real(1.5)},
      {"int-complex flips the sign", subtract, item_int(5), item_complex(2, 0),
       item_complex(3, -0.0)},
      {"complex-int", subtract, item_complex(2, 3), item_int(5), item_complex(-3, 3)},
      {"int-quat", subtract, item_int(1), item_quat(1, 2, 3, 4), item_quat(0, -2, -3, -4)},
      {"quat-int", subtract, item_quat(1, 2, 3, 4), item_int(1), item_quat(0, 2, 3, 4)},
      {"polar complex-quat uses stored numbers", subtract, item_complex(2, 0.5, REPR_POLAR),
       item_quat(1, 2, 3, 4), item_quat(1, -1.5, -3, -4)},
      {"0-polar", subtract, item_int(0), item_complex(1, pi / 2, REPR_POLAR),
       item_complex(-1, -pi / 2, REPR_POLAR)},
  };
  for (const pair_case &c : cases) {
    SCOPED_TRACE(c.name);
    // A single operand is extended over the two-item vector, so three of the four forms expect the
    // wanted item twice.
    std::string want1 = "r1[" + describe(c.want) + " " + describe(c.want) + " ]";
    std::string want0 = "r0[" + describe(c.want) + " ]";
    EXPECT_EQ(result(c.fn, scalar(c.l), scalar(c.r)), want0);
    EXPECT_EQ(result(c.fn, vec({c.l, c.l}), vec({c.r, c.r})), want1);
    EXPECT_EQ(result(c.fn, scalar(c.l), vec({c.r, c.r})), want1);
    EXPECT_EQ(result(c.fn, vec({c.l, c.l}), scalar(c.r)), want1);
  }
}

TEST_F(Dyadic, OctonionPairsInEveryForm) {
  struct octo_case {
    const char *name;
    dyadic_fn fn;
    element l;
    element r;
    std::vector<double> want;
  };
  // Form 0 pairs two scalars, 1 two vectors, 2 a scalar on the left with a vector, and 3 a vector
  // with a scalar on the right.
  for (int form = 0; form < 4; ++form) {
    // Built anew for each form, because the blocks of the cases are dropped at the end of the loop
    // body. In int-octo the padded components are negated: 1 - (1, 2, 0, ...) is (0, -2, -0, ...).
    std::vector<octo_case> cases = {
        {"int+octo", add, item_int(1), item_octo({1, 2, 3}), {2, 2, 3}},
        {"octo+quat", add, item_octo({1, 2, 3, 4, 5}), item_quat(1, 1, 1, 1), {2, 3, 4, 5, 5}},
        {"octo+octo", add, item_octo({1, 2}), item_octo({0, 0, 0, 0, 0, 0, 0, 1}),
         {1, 2, 0, 0, 0, 0, 0, 1}},
        {"int-octo", subtract, item_int(1), item_octo({1, 2}),
         {0, -2, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0}},
        {"octo-complex", subtract, item_octo({1, 2, 3}), item_complex(1, 1), {0, 1, 3}},
    };
    for (octo_case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + " form " + std::to_string(form));
      element want = item_octo(c.want);
      std::string w = describe(want);
      // Only the text of the wanted octonion is needed, so its block is released at once.
      dropref(want.o);
      // Each operand item needs its own block. vec with the same octonion twice would put two
      // owners on a block whose count is 1.
      auto copy = [](const element &e) {
        element x = e;
        if (e.kind == OCTONION) {
          x.o = static_cast<double *>(newblock(8 * sizeof(double)));
          std::memcpy(x.o, e.o, 64);
        }
        return x;
      };
      space l = form == 0 || form == 2 ? scalar(copy(c.l)) : vec({copy(c.l), copy(c.l)});
      space r = form == 0 || form == 3 ? scalar(copy(c.r)) : vec({copy(c.r), copy(c.r)});
      std::string got = result(c.fn, l, r);
      std::string want_s = form == 0 ? "r0[" + w + " ]" : "r1[" + w + " " + w + " ]";
      EXPECT_EQ(got, want_s);
      // The operands were made from copies, so the blocks of the case itself were never handed
      // over and still have to be released here.
      if (c.l.kind == OCTONION) dropref(c.l.o);
      if (c.r.kind == OCTONION) dropref(c.r.o);
    }
  }
}

TEST_F(Dyadic, MixedIntegerSumsAreComplexed) {
  // 1 + 1 stays the integer 2, while 2147483647 + 1 leaves the integer range and becomes real, so
  // a single call produces both kinds.
  push(vec({item_int(1), item_int(2147483647)}));
  push(scalar(item_int(1)));
  ASSERT_EQ(run(add), 0);
  EXPECT_EQ(sp->flags & (HASINTEGER | HASREAL | COMPLEXED), HASINTEGER | HASREAL | COMPLEXED);
  EXPECT_EQ(items(*sp)[0].kind, INTEGER);
  EXPECT_EQ(items(*sp)[1].kind, REAL);
}

TEST_F(Dyadic, NonConformableOperandsAreLeftAsTheyWere) {
  struct bad {
    const char *name;
    space l, r;
  };
  element ch{};
  ch.kind = ASCII;
  ch.a = 'a';
  space address{};
  address.rank = ADDRESS;
  address.flags = ISADDRESS;
  std::vector<bad> cases = {
      {"ranks differ", vec({item_int(1), item_int(2), item_int(3)}),
       value({item_int(1), item_int(2), item_int(3)}, {3, 1})},
      {"extents differ", value(std::vector<element>(6, item_int(1)), {2, 3}),
       value(std::vector<element>(6, item_int(1)), {3, 2})},
      {"lengths differ", vec({item_int(1), item_int(2)}), vec({item_int(1)}) },
      {"characters", vec({ch, ch}), scalar(item_int(1))},
      {"characters on the right", scalar(item_int(1)), vec({ch, ch})},
      {"an address", scalar(item_int(1)), address},
  };
  // vec marks a one-item vector with ISONEELEMENT. Overwriting the flags takes that mark away, so
  // length 1 has to match length 2 and can't.
  cases[2].r.flags = ISVECTOR | HASINTEGER;  // not single: a length mismatch
  for (dyadic_fn fn : {add, subtract}) {
    for (bad &c : cases) {
      SCOPED_TRACE(c.name);
      // Only the records are copied. The blocks stay with the cases and serve both functions,
      // which holds only as long as a refused call releases nothing.
      space l = c.l, r = c.r;
      push(l);
      push(r);
      std::string before = describe_value(*sp) + describe_value(sp[-1]);
      if (r.rank < 0) before = "";
      ASSERT_EQ(run(fn), 17);
      EXPECT_EQ(sp->data_pointer, r.data_pointer);
      EXPECT_EQ(sp[-1].data_pointer, l.data_pointer);
      if (r.rank >= 0) {
        EXPECT_EQ(describe_value(*sp) + describe_value(sp[-1]), before);
      }
      // A count of 1 shows that the refused call neither kept an extra hold nor gave one up.
      EXPECT_EQ(refcount(l.data_pointer), 1);
      // Keep the operands for the next function.
      sp -= 2;
    }
  }
  for (bad &c : cases) {
    dereferencepoint(&c.l);
    // The address record was given no blocks, so its negative rank keeps it out of the release.
    if (c.r.rank >= 0) dereferencepoint(&c.r);
  }
}

TEST_F(Dyadic, ScalarAndOneItemMatrix) {
  push(scalar(item_int(1)));
  push(value({item_int(2)}, {1, 1}));
  // Remembered to show that the result takes over the matrix's shape block, although its rank
  // drops to 1. Both extents are 1, so the first one fits a one-item vector.
  void *shape_block = sp->shape_pointer;
  ASSERT_EQ(run(add), 0);
  EXPECT_EQ(sp->rank, 1);
  EXPECT_TRUE(sp->flags & ISONEELEMENT);
  EXPECT_FALSE(sp->flags & ISSCALAR);
  EXPECT_EQ(sp->shape_pointer, shape_block);
  EXPECT_EQ(items(*sp)[0].i, 3);
  dereferencepoint(sp);
  *sp-- = space{};
  // The other way round the matrix keeps its rank.
  push(value({item_int(2)}, {1, 1}));
  push(scalar(item_int(1)));
  ASSERT_EQ(run(add), 0);
  EXPECT_EQ(sp->rank, 2);
  EXPECT_EQ(items(*sp)[0].i, 3);
}

// A block held elsewhere is never written; a block held once is reused.
TEST_F(Dyadic, CopyOnWriteAndInPlace) {
  space held = vec({item_int(1), item_int(2)});
  addref(held.data_pointer);  // a variable's hold
  addref(held.shape_pointer);
  push(held);
  push(scalar(item_int(10)));
  ASSERT_EQ(run(add), 0);
  // The data block has a count of 2 here, so the sum must go to a new block. The call then gives
  // up the stack's hold, which leaves the variable's hold as the only one.
  EXPECT_NE(sp->data_pointer, held.data_pointer);
  EXPECT_EQ(items(held)[0].i, 1);
  EXPECT_EQ(refcount(held.data_pointer), 1);
  EXPECT_EQ(items(*sp)[1].i, 12);
  dereferencepoint(&held);
  // Held once: the result overwrites it.
  space once = vec({item_int(1), item_int(2)});
  // Pushing copies the record without an addref, so the count stays 1 and once can still be used
  // to compare the pointer.
  push(once);
  push(scalar(item_int(10)));
  ASSERT_EQ(run(subtract), 0);
  EXPECT_EQ(sp->data_pointer, once.data_pointer);
  EXPECT_EQ(items(*sp)[0].i, -9);
  // The same block twice (count 2) is overwritten even with work_mode 1.
  dereferencepoint(sp);
  *sp-- = space{};
  space twice = vec({item_int(1), item_int(2)});
  addref(twice.data_pointer);
  addref(twice.shape_pointer);
  push(twice);
  push(twice);
  ASSERT_EQ(run(add, 1), 0);
  EXPECT_EQ(sp->data_pointer, twice.data_pointer);
  // Two stack slots held the block and one result is left, so exactly one hold must have been
  // given up, for the data and for the shape alike.
  EXPECT_EQ(refcount(twice.data_pointer), 1);
  EXPECT_EQ(refcount(twice.shape_pointer), 1);
  EXPECT_EQ(items(*sp)[1].i, 4);
}

TEST_F(Dyadic, NamedItemsLoseTheirMarkInPlace) {
  push(vec({item_int(1, REPR_BINARY, ATTR_NAMED), item_int(2, REPR_BINARY, ATTR_NAMED)}));
  push(scalar(item_int(1)));
  ASSERT_EQ(run(add), 0);
  EXPECT_EQ(items(*sp)[0].attributes, 0);
  // In place an integer sum keeps the item's representation...
  EXPECT_EQ(items(*sp)[0].representation, REPR_BINARY);
  dereferencepoint(sp);
  *sp-- = space{};
  // ...but not a truth form: the sum is a number.
  push(vec({item_int(1, REPR_BOOLEAN), item_int(0, REPR_LOGICAL)}));
  push(scalar(item_int(1)));
  ASSERT_EQ(run(add), 0);
  // The sums are 2 and 1. The second would still pass as a truth value, yet it too must become a
  // plain number.
  EXPECT_EQ(items(*sp)[0].representation, REPR_NUMBER);
  EXPECT_EQ(items(*sp)[1].representation, REPR_NUMBER);
}

TEST_F(Dyadic, OctonionBlocksWrittenOnlyWhenHeldOnce) {
  element a = item_octo({1}), b = item_octo({2});
  addref(b.o);  // b's block is shared with another value
  // The raw pointers are kept because the items may point to other blocks after the call.
  double *a_block = a.o, *b_block = b.o;
  push(vec({a, b}));
  push(scalar(item_int(1)));
  ASSERT_EQ(run(add), 0);
  EXPECT_EQ(items(*sp)[0].o, a_block);
  EXPECT_EQ(a_block[0], 2);
  EXPECT_NE(items(*sp)[1].o, b_block);
  EXPECT_EQ(b_block[0], 2);  // the other holder's octonion is unchanged
  // The count went from 2 to 1: the vector gave up its hold when its item moved to a new block,
  // and the hold taken above remains until the dropref below.
  EXPECT_EQ(refcount(b_block), 1);
  EXPECT_EQ(items(*sp)[1].o[0], 3);
  dropref(b_block);
  dereferencepoint(sp);
  *sp-- = space{};
  // An octonion scalar meeting an integer held once: a new octonion block.
  element o = item_octo({5});
  push(scalar(o));
  push(scalar(item_int(1)));
  ASSERT_EQ(run(subtract), 0);
  EXPECT_EQ(items(*sp)[0].kind, OCTONION);
  EXPECT_EQ(items(*sp)[0].o[0], 4);
}

TEST_F(Dyadic, NestedItemsKeepTheirOrderAndCounts) {
  // A function and not a value, since each use hands its blocks to the operand that contains it.
  auto inner = [] { return vec({item_int(2), item_int(3)}); };
  // 10 - (1 (2 3)) is (9 (8 7)); (1 (2 3)) - 1 is (0 (1 2)).
  EXPECT_EQ(result(subtract, scalar(item_int(10)), vec({item_int(1), nested(inner())})),
            result(add, vec({item_int(9), nested(vec({item_int(8), item_int(7)}))}),
                   scalar(item_int(0))));
  EXPECT_EQ(result(subtract, vec({item_int(1), nested(inner())}), scalar(item_int(1))),
            result(add, vec({item_int(0), nested(vec({item_int(1), item_int(2)}))}),
                   scalar(item_int(0))));
  // A nested value held by a variable keeps its items and its counts.
  space shared = vec({nested(inner()), nested(vec({nested(inner()), item_int(4)}))});
  // The description goes down through the nested values, so a write at any depth of the shared
  // operand would change it.
  std::string before = describe_value(shared);
  referencepoint(&shared);
  space *inner_block = items(shared)[1].sub;
  push(shared);
  // Item by item, 1 is extended over (2 3), and ((2 3) 4) meets (10 20): 10 goes over the inner (2
  // 3) to give (12 13), and 4 + 20 is 24.
  push(vec({item_int(1), nested(vec({item_int(10), item_int(20)}))}));
  ASSERT_EQ(run(add), 0);
  EXPECT_EQ(describe_value(shared), before);
  EXPECT_EQ(refcount(inner_block), 1);
  EXPECT_EQ(refcount(items(shared)[1].sub->data_pointer), 1);
  EXPECT_TRUE(sp->flags & STRUCTURED);
  element *got = items(*sp);
  ASSERT_EQ(got[1].kind, SUBARRAY);
  // (2 3)+1 and ((2 3) 4)+(10 20)
  EXPECT_EQ(items(*got[0].sub)[1].i, 4);
  EXPECT_EQ(items(*items(*got[1].sub)[0].sub)[1].i, 13);
  EXPECT_EQ(items(*got[1].sub)[1].i, 24);
  dereferencepoint(&shared);
  // A nested conformability error leaves both operands.
  push(vec({nested(inner()), item_int(1)}));
  // The outer lengths agree, 2 and 2. The mismatch of 2 against 3 shows only inside the first
  // item, after the work on the outer level may have begun.
  push(vec({nested(vec({item_int(1), item_int(2), item_int(3)})), item_int(1)}));
  std::string l = describe_value(sp[-1]), r = describe_value(*sp);
  EXPECT_EQ(run(add), 17);
  EXPECT_EQ(describe_value(sp[-1]), l);
  EXPECT_EQ(describe_value(*sp), r);
}

// A nested pair with no room left on the stack is refused with 806; the
// operands stay and the call's new block goes (the leak check sees it).
TEST_F(Dyadic, NestedPairWithoutStackRoomIs806) {
  push(vec({item_int(1), nested(vec({item_int(2), item_int(3)}))}));
  push(vec({item_int(4), nested(vec({item_int(5), item_int(6)}))}));
  std::string l = describe_value(sp[-1]), r = describe_value(*sp);
  space *top = stacktop;
  stacktop = sp + 1;
  int error = run(add);
  // Restored before the checks, so that later code has the full stack again. guarded returns the
  // error as a code, so this line is reached after a refusal as well.
  stacktop = top;
  EXPECT_EQ(error, 806);
  EXPECT_EQ(describe_value(sp[-1]), l);
  EXPECT_EQ(describe_value(*sp), r);
}

TEST_F(Dyadic, FlopCounts) {
  std::vector<element> v(10, item_complex(1, 2));
  push(vec(v));
  push(scalar(item_complex(1, 1)));
  ASSERT_EQ(run(add), 0);
  // Two operations for each of the 10 complex sums, plus one: 2 * 10 + 1 = 21. The counts checked
  // below are smaller, so each covers a single call and is no running total.
  EXPECT_EQ(flopos, 21u);
  push(vec(std::vector<element>(10, item_real(1))));
  ASSERT_EQ(run(subtract), 0);  // the complex vector minus the reals
  // Subtracting a real touches one component of each complex item: 10 + 1 = 11.
  EXPECT_EQ(flopos, 11u);
  dereferencepoint(sp);
  *sp-- = space{};
  push(vec(std::vector<element>(10, item_real(3))));
  push(vec(std::vector<element>(10, item_real(1))));
  ASSERT_EQ(run(subtract), 0);  // real differences count nothing
  EXPECT_EQ(flopos, 1u);
}

// The same operands computed serially and split over four units give the
// same items, kinds and flags.
TEST_F(Dyadic, SplitRunsMatchSerialRuns) {
  // Items depend only on the arguments, so repeated calls give equal operands in blocks of their
  // own. The factors 7 and -3 keep the left and right items different.
  auto make = [](int which, u32 n, bool left) {
    std::vector<element> cells;
    for (u32 i = 0; i < n; ++i) {
      i32 k = i32(i) * (left ? 7 : -3);
      switch (which) {
        // Every 97th integer lies just below the upper bound. k % 100 is at most 99, so the item
        // itself still fits. Where both sides have such an item, ADD overflows to real: at i = 0,
        // 2147483547 twice gives 4294967094. SUBTRACT stays integer there.
        case 0: cells.push_back(item_int(i % 97 == 0 ? 2147483547 + k % 100 : k)); break;
        case 1: cells.push_back(item_real(k * 0.5)); break;
        case 2: cells.push_back(item_complex(k, 1, i % 3 ? REPR_CARTESIAN : REPR_POLAR)); break;
        case 3: cells.push_back(item_octo({double(k), 1, 2})); break;
        case 4:  // mixed kinds
          cells.push_back(i % 4 == 0 ? item_int(k) : i % 4 == 1 ? item_real(k) : i % 4 == 2 ? item_quat(k, 1, 2, 3) : item_complex(k, 2));
          break;
        default:  // nested items now and then
          // Nested items come at i = 0, 50, 100 and so on, on both sides alike, so two operands of
          // this sort pair nested with nested, each of length 2.
          cells.push_back(i % 50 == 0 ? nested(vec({item_int(k), item_real(1)})) : item_int(k));
          break;
      }
    }
    return cells;
  };
  // The 6 is the number of item sorts that make knows, 0 to 5. A new sort needs both a case there
  // and a higher number here.
  for (dyadic_fn fn : {add, subtract})
    split_matches_serial(fn == add ? "ADD" : "SUBTRACT", 6, make, [&] { return run(fn); },
                         describe_value);
}

}  // namespace
