// The structural primitives called directly on hand-built values: items,
// kinds, exact flags, shapes, depths and reference counts, and the errors.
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
#include "core/instr_values.h"
#include "core/instructions.h"
#include "core/primitives.h"
#include "core/refderef.h"
#include "tests/unit/print_values.h"
#include "tests/unit/test_values.h"

using namespace pv;

namespace {

using call_fn = void (*)(space **, space *, space *);

// One item as text: kind letter, value, and representation when not the
// plain number form.
std::string item_text(const element &e) {
  // Only the character and Unicode forms use b. Reals go through d, and 17 significant digits are
  // enough to tell any two doubles apart, so a wanted text pins the exact result: 64.995 shows as
  // R64.995000000000005.
  char b[160];
  auto d = [](double x) {
    char t[40];
    std::snprintf(t, sizeof t, "%.17g", x);
    return std::string(t);
  };
  std::string s;
  switch (e.kind) {
    case ASCII: std::snprintf(b, sizeof b, "'%c'", e.a); s = b; break;
    case UNICODE: std::snprintf(b, sizeof b, "U%u", e.u); s = b; break;
    case INTEGER: s = "I" + std::to_string(e.i); break;
    case REAL: s = "R" + d(e.r); break;
    case COMPLEX: s = "C" + d(e.c[0]) + "," + d(e.c[1]); break;
    case QUATERNION: s = "Q" + d(e.q[0]) + "," + d(e.q[1]) + "," + d(e.q[2]) + "," + d(e.q[3]); break;
    case OCTONION:
      s = "O";
      for (int k = 0; k < 8; ++k) s += (k ? "," : "") + d(e.o[k]);
      break;
    // Nested items recurse without a depth bound, so this suits the shallow values of the tables
    // and not what deep() builds for the nesting limits. An item without a data block prints as
    // ().
    case SUBARRAY: {
      s = "(";
      const space &v = *e.sub;
      for (u32 k = 0; k < v.elements && v.data_pointer; ++k) s += (k ? " " : "") + item_text(items(v)[k]);
      s += ")";
      break;
    }
    default: s = "?" + std::to_string(e.kind);
  }
  // Relies on the numeric kinds lying together from INTEGER to OCTONION. The suffix tells apart
  // items that are equal in value: an interval gives I1/16 where a constant gives I1.
  if (e.kind >= INTEGER && e.kind <= OCTONION && e.representation != REPR_NUMBER)
    s += "/" + std::to_string(e.representation);
  return s;
}

// A null data pointer prints as no items whatever the element count says, so a half-emptied value
// can still be described.
std::string items_text(const space &v) {
  std::string s;
  for (u32 k = 0; k < v.elements && v.data_pointer; ++k) s += (k ? " " : "") + item_text(items(v)[k]);
  return s;
}

// At rank 0 or below a shape block that is still attached shows as [?], so a scalar that kept its
// old shape fails a comparison with []. Axes are read as integers, which holds once a primitive
// has converted them.
std::string shape_text(const space &v) {
  if (v.rank <= 0) return v.shape_pointer ? "[?]" : "[]";
  std::string s = "[";
  for (i32 k = 0; k < v.rank; ++k) s += (k ? " " : "") + std::to_string(shape(v)[k].i);
  return s + "]";
}

// Rank, shape, depth, flags and items of a value.
std::string describe(const space &v) {
  // Most tests compare this single line, such as "r1[2] d1 0x40400 : I1 I2", so a wrong flag or
  // depth fails as surely as a wrong item. Reference counts are not in it and have to be checked
  // on their own.
  char f[32];
  std::snprintf(f, sizeof f, "%#x", v.flags);
  return "r" + std::to_string(v.rank) + shape_text(v) + " d" + std::to_string(v.depth) + " " + f +
         " : " + items_text(v);
}

// Builds the instruction that a primitive gets as its program counter. A reduction finds the
// function to fold with in the operand, as in opname(OP_REDUCE, OP_ADD); the other primitives here
// are given 0.
space opname(u16 code, u16 operand = 0) {
  space r{};
  r.rank = OPERATOR;
  r.flags = ISOPERATOR;
  opcode_of(r) = code;
  r.operand = operand;
  return r;
}

// An integer vector of the given values.
space ivec(std::vector<i32> v) {
  std::vector<element> c;
  for (i32 x : v) c.push_back(I(x));
  return vec(c);
}

// A value nested `levels` deep around the integer 1.
space deep(int levels) {
  // Each pass hands the value built so far to a new one-item vector, so the outermost value owns
  // the whole chain and one release frees it. deep(0) is the plain vector I1 and deep(2) prints as
  // ((I1)).
  space v = vec({I(1)});
  for (int k = 0; k < levels; ++k) v = vec({S(v)});
  return v;
}

// Gives each test an empty value stack, index origin 1 and a tight comparison tolerance. Values
// are pushed with their holds, primitives work on the top, and whatever a test or a failed call
// leaves there is released in TearDown, so error tests need not clean up the stack. Values held in
// local variables are not covered and must be released by the test itself.
class Structural : public ::testing::Test {
 protected:
  void SetUp() override {
    processors = 1;
    // The stack is empty when sp equals stack. push increments first, so slot 0 never holds a
    // value.
    sp = stack;
    stacktop = stack + STACKREGION - 1;
    set_io(1);
    // The tolerant cases depend on this size: the doubles next to 3 differ from it by about
    // 4.4e-16, which lies within 1e-15.
    set_ct(1e-15);
  }
  void TearDown() override {
    wait_for_coprocessors();
    // Releases from the top down and clears each slot, so no stale pointer stays behind for the
    // next test.
    while (sp > stack) {
      dereferencepoint(sp);
      *sp-- = space{};
    }
    // The two system variables hold counted blocks of their own. Clearing them after the release
    // lets the next SetUp call dereferencepoint on an empty value instead of a freed one.
    for (int q : {QUAD_IO, QUAD_CT}) {
      dereferencepoint(&quads[q]);
      quads[q] = space{};
    }
  }
  static void set_io(i32 io) {
    // The old value is released first, so a test can change the origin again after SetUp has set
    // it.
    dereferencepoint(&quads[QUAD_IO]);
    quads[QUAD_IO] = sc(I(io));
  }
  static void set_ct(double ct) {
    dereferencepoint(&quads[QUAD_CT]);
    quads[QUAD_CT] = sc(R(ct));
  }
  // The stack takes over the caller's hold; no count is raised. A test that wants a second holder
  // copies the struct and calls referencepoint on the copy before it pushes.
  void push(space v) { *++sp = v; }
  space pop() {
    // The hold passes to the caller, and the cleared slot no longer refers to the blocks.
    space v = *sp;
    *sp-- = space{};
    return v;
  }

  // Gives 0 when f ran to its end and otherwise the number of the error that jumped out of it, in
  // which case the rest of f was skipped. Reports printed without a jump also reach err_text,
  // which reshaped() relies on.
  template <class F>
  int guarded(F &&f, std::string *err_text = nullptr) {
    return tv::guarded(std::forward<F>(f), err_text);
  }

  // The primitive on the top value; the result is described and released.
  std::string on_top(call_fn fn, space pc, space v, int *error = nullptr) {
    // Takes over v. After an error the operand is still on the stack, so the caller can compare it
    // with its earlier description and then drop it, or leave it to TearDown.
    push(v);
    space *before = sp;
    int e = guarded([&] { fn(&sp, &pc, quads); });
    // A primitive with one operand replaces the top value in place. This is checked before the
    // error return, so it holds for failed calls too.
    EXPECT_EQ(sp, before) << "the stack pointer stays";
    // Written on success as well, so a caller that starts with -1 can prove that the call ended
    // with 0.
    if (error) *error = e;
    if (e) return "error " + std::to_string(e);
    std::string s = describe(*sp);
    dereferencepoint(sp);
    *sp-- = space{};
    return s;
  }
};

// ---------------------------------------------------------------- RESHAPE

class StructuralReshape : public Structural {
 protected:
  // v reshaped by s: the description, "error n" (reshape returns 1) or
  // "jump n" (out of storage, which must leave the value as it was).
  std::string reshaped(space v, space s) {
    // Order matters: the value goes below the shape, because reshape gets sp - 1 as the value and
    // sp as the shape.
    push(v);
    std::string before = describe(*sp);
    push(s);
    space pc = opname(OP_RESHAPE);
    // reshape fails in two ways. A bad shape is reported and returns 1, which leaves the error
    // number only in the printed text; lack of storage jumps and never sets rc.
    int rc = 0;
    std::string err;
    int jumped = guarded([&] { rc = reshape(sp - 1, sp, &pc); }, &err);
    // After a jump both operands are still held, so both slots are released here.
    if (jumped) {
      EXPECT_EQ(describe(sp[-1]), before) << "a jump leaves the value as it was";
      for (int k = 0; k < 2; ++k) {
        dereferencepoint(sp);
        *sp-- = space{};
      }
      return "jump " + std::to_string(jumped);
    }
    // The report starts with a line break and the number. If it has another form, n stays 0 and
    // "error 0" matches no wanted text. Both operands stay on the stack until TearDown.
    if (rc) {
      int n = 0;
      std::sscanf(err.c_str(), "\n%d", &n);
      return "error " + std::to_string(n);
    }
    // On success the shape's item block has become the value's shape, so the slot is dropped
    // without a release. Releasing it would give up a block that the value still uses.
    EXPECT_EQ(sp->data_pointer, nullptr) << "the shape's items now belong to the value";
    --sp;
    std::string d = describe(*sp);
    dereferencepoint(sp);
    *sp-- = space{};
    return d;
  }
};

// The operands are made by captureless lambdas, so each value comes into being only when its case
// runs and reshaped() can take it over. Values stored in the table itself would need a release of
// their own.
TEST_F(StructuralReshape, Table) {
  struct reshape_case {
    const char *name;
    space (*value)();
    space (*shp)();
    const char *want;
  } cases[] = {
      {"cycles", [] { return ivec({1, 2}); }, [] { return sc(I(5)); },
       "r1[5] d1 0x40400 : I1 I2 I1 I2 I1"},
      {"cuts", [] { return ivec({1, 2, 3, 4, 5, 6}); }, [] { return sc(I(2)); },
       "r1[2] d1 0x40400 : I1 I2"},
      {"one item", [] { return ivec({7, 8}); }, [] { return sc(I(1)); }, "r1[1] d1 0x60400 : I7"},
      {"matrix, first axis fastest", [] { return ivec({1, 2, 3, 4, 5, 6}); },
       [] { return ivec({3, 2}); }, "r2[3 2] d1 0x80400 : I1 I2 I3 I4 I5 I6"},
      {"scalar to vector", [] { return sc(I(9)); }, [] { return sc(I(3)); },
       "r1[3] d1 0x40400 : I9 I9 I9"},
      {"mixed kinds keep COMPLEXED", [] { return vec({I(1), R(2.5)}); }, [] { return sc(I(3)); },
       "r1[3] d1 0x40c40 : I1 R2.5 I1"},
      {"zero product", [] { return ivec({1, 2}); }, [] { return ivec({2, 0, 3}); },
       "r3[2 0 3] d1 0x280000 : "},
      {"zero count", [] { return ivec({1, 2}); }, [] { return sc(I(0)); }, "r1[0] d1 0x240000 : "},
      {"empty to nothing", [] { return emptyvec(); }, [] { return sc(I(0)); },
       "r1[0] d1 0x240000 : "},
      {"real axis", [] { return ivec({1}); }, [] { return sc(R(3.0)); }, "r1[3] d1 0x40400 : I1 I1 I1"},
      {"complex axis", [] { return ivec({1}); }, [] { return sc(C(3, 0)); },
       "r1[3] d1 0x40400 : I1 I1 I1"},
      {"quaternion axis", [] { return ivec({1}); }, [] { return sc(Q(3, 1, -1, 0)); },
       "r1[3] d1 0x40400 : I1 I1 I1"},
      {"octonion axis", [] { return ivec({1}); }, [] { return sc(O({2, 1, -1, 0, 0, 0, 0, 0})); },
       "r1[2] d1 0x40400 : I1 I1"},
      {"shape of rank 2", [] { return ivec({1}); }, [] { return val({I(1), I(1)}, {1, 2}); },
       "error 10"},
      {"something from nothing", [] { return emptyvec(); }, [] { return sc(I(4)); }, "error 11"},
      {"fraction", [] { return ivec({1}); }, [] { return sc(R(2.5)); }, "error 113"},
      {"negative", [] { return ivec({1}); }, [] { return ivec({2, -1}); }, "error 113"},
      {"unicode", [] { return ivec({1}); }, [] { return sc(U(3)); }, "error 113"},
      {"nested shape", [] { return ivec({1}); }, [] { return vec({S(ivec({2}))}); }, "error 1101"},
      {"characters", [] { return ivec({1}); }, [] { return text("ab"); }, "error 1102"},
      {"too large a product", [] { return ivec({1}); }, [] { return ivec({65536, 65536}); },
       "jump 27"},
      {"product beyond 2^31", [] { return ivec({1}); }, [] { return ivec({2, 1073741824}); },
       "jump 27"},
  };
  // Items are reused in a cycle or cut: I1 R2.5 reshaped to 3 gives I1 R2.5 I1. The two large
  // shapes probe the product of the axes: 65536 times 65536 is 2^32, which wraps to 0 in 32 bits
  // and would pass for an empty result, and 2 times 1073741824 is 2^31, one more than a signed
  // 32-bit count can hold.
  for (const reshape_case &c : cases) EXPECT_EQ(reshaped(c.value(), c.shp()), c.want) << c.name;
}

TEST_F(StructuralReshape, ErrorsLeaveBothOperands) {
  space v = ivec({1, 2});
  push(v);
  push(sc(R(2.5)));
  space pc = opname(OP_RESHAPE);
  int rc = 0;
  // guarded gives 0 because this error comes back as a return value, not as a jump. The shape must
  // still read R2.5 afterwards, so nothing may be truncated in place before the check has failed.
  EXPECT_EQ(guarded([&] { rc = reshape(sp - 1, sp, &pc); }), 0);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(describe(sp[-1]), "r1[2] d1 0x40400 : I1 I2");
  EXPECT_EQ(describe(sp[0]), "r0[] d0 0x10800 : R2.5");
}

TEST_F(StructuralReshape, SameCountKeepsTheBlock) {
  space v = ivec({1, 2, 3, 4, 5, 6});
  // The six items fit a 3 by 2 shape exactly, so no new block is needed. The same address with a
  // count of 1 shows that the block was neither copied nor held twice.
  void *cells = v.data_pointer;
  push(v);
  push(ivec({3, 2}));
  space pc = opname(OP_RESHAPE);
  ASSERT_EQ(reshape(sp - 1, sp, &pc), 0);
  --sp;
  EXPECT_EQ(sp->data_pointer, cells);
  EXPECT_EQ(refcount(cells), 1);
}

TEST_F(StructuralReshape, EmptyShapeMarksOrCopies) {
  space pc = opname(OP_RESHAPE);
  // Held once: unchanged, INOUT.
  push(ivec({1, 2}));
  push(emptyvec());
  // An empty shape leaves rank and items alone; the flags go from 0x40400 to 0x40420, which is
  // INOUT being added.
  ASSERT_EQ(reshape(sp - 1, sp, &pc), 0);
  --sp;
  EXPECT_EQ(describe(*sp), "r1[2] d1 0x40420 : I1 I2");
  // Shared: a private copy, no INOUT, the other holder untouched.
  space other = *sp;
  // Copying the struct does not raise the count. Without this call reshape would see a single
  // holder and keep the block.
  referencepoint(&other);
  push(emptyvec());
  ASSERT_EQ(reshape(sp - 1, sp, &pc), 0);
  --sp;
  space again = *sp;
  EXPECT_NE(again.data_pointer, other.data_pointer);
  // The value gave up its hold on the shared block when it got its own copy, so only other still
  // holds the old one.
  EXPECT_EQ(refcount(other.data_pointer), 1);
  EXPECT_EQ(again.flags & INOUT, INOUT) << "kept from the first call";
  dereferencepoint(&other);
}

TEST_F(StructuralReshape, SharedShapeItemsAreConvertedInACopy) {
  space shp = vec({R(2.0), R(3.0)});
  space other = shp;
  // Axes must end up as integers, and the shape's block normally becomes the value's shape. With a
  // second holder, converting R2 R3 in place would change that holder's data too.
  referencepoint(&other);
  push(ivec({1}));
  push(shp);
  space pc = opname(OP_RESHAPE);
  ASSERT_EQ(reshape(sp - 1, sp, &pc), 0);
  --sp;
  EXPECT_EQ(shape_text(*sp), "[2 3]");
  EXPECT_EQ(items_text(other), "R2 R3") << "the other holder keeps its reals";
  dereferencepoint(&other);
}

TEST_F(StructuralReshape, RepeatingAndCuttingNestedItemsKeepsCounts) {
  element e = S(ivec({7, 8}));
  // This pointer is kept so that the count of the shared nested item can be followed through each
  // step below.
  space *held = e.sub;
  std::vector<element> cells(5, e);
  space v = vec(cells);
  // All five cells point to the same nested item, but S made only one hold, which the first cell
  // accounts for. Adding four brings the count to 5, one for each cell.
  referencedataelems(items(v) + 1, 4);  // every holder holds it deeply
  push(v);
  push(sc(I(2)));
  space pc = opname(OP_RESHAPE);
  ASSERT_EQ(reshape(sp - 1, sp, &pc), 0);
  --sp;
  // Five holds less the three of the cells that were cut off.
  EXPECT_EQ(refcount(held), 2) << "three cut items released";
  push(sc(I(6)));
  ASSERT_EQ(reshape(sp - 1, sp, &pc), 0);
  --sp;
  // Two cells are left, so growing to six adds four holds: 2 + 4 = 6.
  EXPECT_EQ(refcount(held), 6) << "four repeated items hold it";
  // ISSTRUCTURE, as the constant of the same nested items has it.
  EXPECT_EQ(describe(*sp), "r1[6] d2 0x140080 : (I7 I8) (I7 I8) (I7 I8) (I7 I8) (I7 I8) (I7 I8)");
  // A shared block is copied: each copy takes its own holds.
  space other = *sp;
  referencepoint(&other);
  push(sc(I(3)));
  ASSERT_EQ(reshape(sp - 1, sp, &pc), 0);
  --sp;
  // The six cells of the old block, which other still holds, and the three cells of the new block
  // make 9. Releasing other takes back its six and leaves 3.
  EXPECT_EQ(refcount(held), 9);
  dereferencepoint(&other);
  EXPECT_EQ(refcount(held), 3);
}

// --------------------------------------------------------------- INTERVAL

class StructuralInterval : public Structural {
 protected:
  std::string run(space v, int *error = nullptr) { return on_top(interval, opname(OP_INTERVAL), v, error); }
};

TEST_F(StructuralInterval, RunsWithOriginOne) {
  // One item is a count, two are the ends of a run, three add a step. Runs stop at the last item
  // that does not pass the end: 1 10 4 gives 1 5 9, since 13 would be too far. A single character
  // runs up from the blank. The run that ends at 2147483647 matters because a 32-bit counter
  // stepped once more after the last item would overflow.
  struct interval_case {
    const char *name;
    space (*v)();
    const char *want;
  } cases[] = {
      {"count", [] { return sc(I(5)); }, "r1[5] d1 0x40400 : I1/16 I2/16 I3/16 I4/16 I5/16"},
      {"negative count", [] { return sc(I(-3)); }, "r1[3] d1 0x40400 : I-1/16 I-2/16 I-3/16"},
      {"one", [] { return sc(I(1)); }, "r1[1] d1 0x60400 : I1"},
      {"tolerant real above", [] { return sc(R(3.0000000000000004)); },
       "r1[3] d1 0x40400 : I1/16 I2/16 I3/16"},
      {"tolerant real below", [] { return sc(R(2.9999999999999996)); },
       "r1[3] d1 0x40400 : I1/16 I2/16 I3/16"},
      {"down", [] { return ivec({5, 1}); }, "r1[5] d1 0x40400 : I5/16 I4/16 I3/16 I2/16 I1/16"},
      {"equal ends", [] { return ivec({3, 3}); }, "r1[1] d1 0x60400 : I3"},
      {"step", [] { return ivec({1, 10, 3}); }, "r1[4] d1 0x40400 : I1/16 I4/16 I7/16 I10/16"},
      {"step short of the end", [] { return ivec({1, 10, 4}); }, "r1[3] d1 0x40400 : I1/16 I5/16 I9/16"},
      {"negative step", [] { return ivec({10, 1, -4}); }, "r1[3] d1 0x40400 : I10/16 I6/16 I2/16"},
      {"equal ends, positive step", [] { return ivec({5, 5, 1}); }, "r1[1] d1 0x60400 : I5"},
      {"real run", [] { return vec({R(1.5), I(4)}); }, "r1[3] d1 0x40800 : R1.5/16 R2.5/16 R3.5/16"},
      {"real step", [] { return vec({R(0.5), I(3), R(0.5)}); },
       "r1[6] d1 0x40800 : R0.5/16 R1/16 R1.5/16 R2/16 R2.5/16 R3/16"},
      {"real end", [] { return vec({I(1), R(2.5)}); }, "r1[2] d1 0x40800 : R1/16 R2/16"},
      {"widest integral run", [] { return ivec({2147483646, 2147483647}); },
       "r1[2] d1 0x40400 : I2147483646/16 I2147483647/16"},
      {"characters to e", [] { return text("e"); }, nullptr},
      {"characters up", [] { return text("ae"); }, "r1[5] d1 0x40100 : 'a' 'b' 'c' 'd' 'e'"},
      {"characters down", [] { return text("ea"); }, "r1[5] d1 0x40100 : 'e' 'd' 'c' 'b' 'a'"},
      {"one character", [] { return text("!"); }, "r1[2] d1 0x40100 : ' ' '!'"},
      {"empty operand", [] { return val({}, {2, 0}, ISEMPTY); }, "r0[] d0 0x10400 : I0"},
      {"real zero", [] { return sc(R(0.0)); }, "r1[0] d1 0x240000 : "},
  };
  for (const interval_case &c : cases) {
    std::string got = run(c.v());
    // A case without a wanted text is the long character run: from the blank (32) to 'e' (101) is
    // 101 - 32 + 1 = 70 items. Only the first 22 characters are compared, up to and including the
    // first blank item.
    if (c.want) EXPECT_EQ(got, c.want) << c.name;
    else EXPECT_EQ(got.substr(0, 22), "r1[70] d1 0x40100 : ' ") << c.name;
  }
}

TEST_F(StructuralInterval, OriginZero) {
  // A count starts at the origin in both directions, so 5 gives 0 to 4 and -3 gives 0 -1 -2. A
  // pair of ends names its items outright and is not shifted.
  set_io(0);
  EXPECT_EQ(run(sc(I(5))), "r1[5] d1 0x40400 : I0/16 I1/16 I2/16 I3/16 I4/16");
  EXPECT_EQ(run(sc(I(-3))), "r1[3] d1 0x40400 : I0/16 I-1/16 I-2/16");
  EXPECT_EQ(run(ivec({2, 4})), "r1[3] d1 0x40400 : I2/16 I3/16 I4/16") << "ranges ignore #IO";
}

TEST_F(StructuralInterval, OriginBeyondTheIntegerRange) {
  // A count of 2 from here would need 2147483648 as its second item, one past the largest 32-bit
  // integer.
  set_io(2147483647);
  int e = 0;
  run(sc(I(2)), &e);
  EXPECT_EQ(e, 146);
}

TEST_F(StructuralInterval, Errors) {
  // Close cases have different codes. A complex count of 50000 by 50000 has valid axes but 2.5e9
  // items, hence 146, while 3e9 is already too large as one axis, hence 153. The run from
  // -2147483647 to 2147483647 would have 4294967295 items. A NaN step compares false with
  // everything, so a plain test for the wrong sign would let it through.
  struct interval_error {
    const char *name;
    space (*v)();
    int code;
  } cases[] = {
      {"fraction", [] { return sc(R(2.5)); }, 153},
      {"too large a real", [] { return sc(R(1e10)); }, 153},
      {"NaN", [] { return sc(R(NAN)); }, 153},
      {"four items", [] { return ivec({1, 2, 3, 4}); }, 154},
      {"nested", [] { return vec({S(ivec({1, 2}))}); }, 154},
      {"three characters", [] { return text("abc"); }, 155},
      {"character and number", [] { return vec({A('a'), I(5)}); }, 156},
      {"number and complex", [] { return vec({I(1), C(2, 1)}); }, 157},
      {"control character", [] { return sc(A(10)); }, 158},
      {"zero step", [] { return ivec({1, 10, 0}); }, 158},
      {"step away from the end", [] { return ivec({1, 10, -1}); }, 158},
      {"step away, downwards", [] { return ivec({10, 1, 1}); }, 158},
      {"equal ends, negative step", [] { return ivec({5, 5, -1}); }, 158},
      {"real step away", [] { return vec({R(0.5), I(3), R(-0.5)}); }, 158},
      {"NaN step", [] { return vec({R(0.5), I(3), R(NAN)}); }, 158},
      {"too long", [] { return ivec({-2147483647, 2147483647}); }, 146},
      {"real end too far", [] { return vec({I(1), R(3e9)}); }, 146},
      {"unicode", [] { return sc(U(65)); }, 142},
      {"character after a number", [] { return vec({I(1), A('a')}); }, 142},
      {"complex grid too large", [] { return sc(C(50000, 50000)); }, 146},
      {"complex count too large", [] { return sc(C(3e9, 1)); }, 153},
  };
  for (const interval_error &c : cases) {
    space v = c.v();
    // Taken before the call because the pushed copy shares its blocks with v; a change in place
    // would show in both.
    std::string before = describe(v);
    int e = 0;
    run(v, &e);
    EXPECT_EQ(e, c.code) << c.name;
    EXPECT_EQ(describe(*sp), before) << c.name << ": the operand stays";
    // A failed run leaves its operand on the stack, so it is dropped here and the next case starts
    // from the same level.
    dereferencepoint(sp);
    *sp-- = space{};
  }
}

TEST_F(StructuralInterval, Grids) {
  // Each component gets an axis, and the first one varies fastest: 3 by 2 gives 1,1 2,1 3,1 and
  // then 1,2 onwards. Each axis has its own direction and step, so 0 to 1 by 0.5 in both parts
  // gives 3 times 3 items. When the trailing components are zero the result drops to a simpler
  // kind, down to a plain integer run.
  struct grid_case {
    const char *name;
    space (*v)();
    const char *want;
  } cases[] = {
      {"complex count", [] { return sc(C(3, 2)); },
       "r2[3 2] d1 0x81000 : C1,1/16 C2,1/16 C3,1/16 C1,2/16 C2,2/16 C3,2/16"},
      {"zero imaginary part falls back", [] { return sc(C(5, 0)); },
       "r1[5] d1 0x40400 : I1/16 I2/16 I3/16 I4/16 I5/16"},
      {"truncated real part", [] { return sc(C(5.7, 0)); },
       "r1[5] d1 0x40400 : I1/16 I2/16 I3/16 I4/16 I5/16"},
      {"quaternion with zero j and k", [] { return sc(Q(2, 2, 0, 0)); },
       "r2[2 2] d1 0x81000 : C1,1/16 C2,1/16 C1,2/16 C2,2/16"},
      {"one-item grid", [] { return sc(C(1, 1)); }, "r2[1 1] d1 0xa1000 : C1,1"},
      {"from and to", [] { return vec({C(1, 1), C(3, 2)}); },
       "r2[3 2] d1 0x81000 : C1,1/16 C2,1/16 C3,1/16 C1,2/16 C2,2/16 C3,2/16"},
      {"from and to, downwards", [] { return vec({C(3, 2), C(1, 1)}); },
       "r2[3 2] d1 0x81000 : C3,2/16 C2,2/16 C1,2/16 C3,1/16 C2,1/16 C1,1/16"},
      {"with a step", [] { return vec({C(0, 0), C(1, 1), C(0.5, 0.5)}); },
       "r2[3 3] d1 0x81000 : C0,0/16 C0.5,0/16 C1,0/16 C0,0.5/16 C0.5,0.5/16 C1,0.5/16 C0,1/16 "
       "C0.5,1/16 C1,1/16"},
      {"complex runs", [] { return vec({C(1, 0), C(5, 0)}); },
       "r1[5] d1 0x40400 : I1/16 I2/16 I3/16 I4/16 I5/16"},
  };
  for (const grid_case &c : cases) EXPECT_EQ(run(c.v()), c.want) << c.name;

  int e = 0;
  // A step of 0 in one component would never reach the end of that axis. In a grid this gives 146,
  // whereas a zero step in an integer run gives 158.
  run(vec({C(0, 0), C(1, 1), C(0.5, 0)}), &e);
  EXPECT_EQ(e, 146) << "a zero step component";
  dereferencepoint(sp);
  *sp-- = space{};
  run(vec({C(0, 0), C(1, 1), C(-0.5, 0.5)}), &e);
  EXPECT_EQ(e, 158) << "a step component away from the end";
  dereferencepoint(sp);
  *sp-- = space{};

  // Quaternion and octonion grids: shapes and the zero trailing components.
  push(sc(Q(2, 1, 3, 0)));
  // These two grids are called directly instead of through run(), which would release the result
  // before single items could be looked at.
  space pc = opname(OP_INTERVAL);
  ASSERT_EQ(guarded([&] { interval(&sp, &pc, quads); }), 0);
  EXPECT_EQ(shape_text(*sp), "[2 1 3]");
  EXPECT_EQ(sp->flags, u32(ISARRAY | HASQUATERNION));
  // The grid has 2 times 1 times 3 items, so index 5 is the last one and carries the end of each
  // axis. The zero fourth component makes no axis and stays 0 in the items.
  EXPECT_EQ(item_text(items(*sp)[5]), "Q2,1,3,0/16");
  dereferencepoint(sp);
  *sp-- = space{};
  push(sc(O({2, 1, 1, 1, 1, 0, 0, 0})));
  ASSERT_EQ(guarded([&] { interval(&sp, &pc, quads); }), 0);
  EXPECT_EQ(shape_text(*sp), "[2 1 1 1 1]");
  EXPECT_EQ(sp->flags, u32(ISARRAY | HASOCTONION));
  EXPECT_EQ(item_text(items(*sp)[1]), "O2,1,1,1,1,0,0,0/16");
  // An octonion item keeps its eight doubles in a counted block of its own. A count of 1 shows
  // that this block is not shared with the other item.
  EXPECT_EQ(refcount(items(*sp)[1].o), 1);
}

TEST_F(StructuralInterval, SharedOperandBlocksAreNotWritten) {
  space v = sc(I(3));
  space other = v;
  referencepoint(&other);
  // run() releases the result, so the count of 1 checked below means that interval gave up the
  // operand's hold and wrote its run into another block.
  EXPECT_EQ(run(v), "r1[3] d1 0x40400 : I1/16 I2/16 I3/16");
  EXPECT_EQ(items_text(other), "I3");
  EXPECT_EQ(refcount(other.data_pointer), 1);
  dereferencepoint(&other);
}

// ------------------------------------------------------------- reductions

class StructuralReduce : public Structural {
 protected:
  // The flag has to select the primitive and its opcode together; f travels in the operand of the
  // instruction.
  std::string fold(u16 f, space v, bool lastaxis = false, int *error = nullptr) {
    return on_top(lastaxis ? reducelastaxis : reduce, opname(lastaxis ? OP_REDUCELASTAXIS : OP_REDUCE, f),
                  v, error);
  }
};

TEST_F(StructuralReduce, VectorsAndMatrices) {
  // Folding goes from right to left: 1 2 3 4 under SUBTRACT is 1-(2-(3-4)) = -2, and 8 4 2 under
  // DIVIDE is 8/(4/2) = 4. The range is judged on the final result: 65536 times 65536 leaves it,
  // but the 0 in front brings the product back to I0. -2147483648 is given as a real even when it
  // stands alone. In the 2 by 3 matrix the first axis sums neighbours (1+2, 3+4, 5+6), the last
  // axis 1+3+5 and 2+4+6.
  struct fold_case {
    const char *name;
    u16 f;
    bool lastaxis;
    space (*v)();
    const char *want;
  } cases[] = {
      {"sum", OP_ADD, false, [] { return ivec({1, 2, 3}); }, "r0[] d0 0x10400 : I6"},
      {"difference right to left", OP_SUBTRACT, false, [] { return ivec({1, 2, 3, 4}); },
       "r0[] d0 0x10400 : I-2"},
      {"sum leaves the range", OP_ADD, false, [] { return ivec({2147483647, 1}); },
       "r0[] d0 0x10800 : R2147483648"},
      {"sum comes back", OP_ADD, false, [] { return ivec({2147483647, 1, -1}); },
       "r0[] d0 0x10400 : I2147483647"},
      {"lowest integer alone", OP_ADD, false, [] { return ivec({-2147483647 - 1}); },
       "r0[] d0 0x10800 : R-2147483648"},
      {"difference leaves the range", OP_SUBTRACT, false, [] { return ivec({2147483647, -1}); },
       "r0[] d0 0x10800 : R2147483648"},
      {"product comes back", OP_MULTIPLY, false, [] { return ivec({0, 65536, 65536}); },
       "r0[] d0 0x10400 : I0"},
      {"quotient is real", OP_DIVIDE, false, [] { return ivec({8, 4, 2}); }, "r0[] d0 0x10800 : R4"},
      {"reals", OP_ADD, false, [] { return vec({R(0.5), R(0.25)}); }, "r0[] d0 0x10800 : R0.75"},
      {"complex", OP_SUBTRACT, false, [] { return vec({C(5, 5), C(1, 2)}); },
       "r0[] d0 0x11000 : C4,3"},
      {"matrix, first axis", OP_ADD, false, [] { return val({I(1), I(2), I(3), I(4), I(5), I(6)}, {2, 3}); },
       "r1[3] d1 0x40400 : I3 I7 I11"},
      {"matrix, last axis", OP_ADD, true, [] { return val({I(1), I(2), I(3), I(4), I(5), I(6)}, {2, 3}); },
       "r1[2] d1 0x40400 : I9 I12"},
      {"difference, last axis", OP_SUBTRACT, true,
       [] { return val({I(1), I(20), I(3), I(40), I(5), I(60)}, {2, 3}); },
       "r1[2] d1 0x40400 : I3 I40"},
      {"some lines leave the range", OP_ADD, false,
       [] { return val({I(2147483647), I(1), I(1), I(1)}, {2, 2}); }, "r1[2] d1 0x40c40 : R2147483648 I2"},
      {"mixed kinds", OP_ADD, false, [] { return vec({I(1), R(2.5), R(-0.5)}); },
       "r0[] d0 0x10400 : I3"},
      {"complex that cancels", OP_ADD, false, [] { return vec({C(1, 2), C(1, -2), I(0)}); },
       "r0[] d0 0x10400 : I2"},
      {"mixed difference through SUBTRACT", OP_SUBTRACT, false, [] { return vec({I(10), R(2.5)}); },
       "r0[] d0 0x10800 : R7.5"},
      {"mixed sum beyond the range", OP_ADD, false, [] { return vec({I(2147483647), R(1.0)}); },
       "r0[] d0 0x10800 : R2147483648"},
      {"mixed lines", OP_ADD, false,
       [] { return val({I(1), I(2), R(0.5), I(1), C(1, 1), I(1)}, {2, 3}); },
       "r1[3] d1 0x41c40 : I3 R1.5 C2,1"},
      {"nested sum", OP_ADD, false, [] { return vec({S(ivec({1, 2})), S(ivec({3, 4})), I(5)}); },
       "r0[] d0 0x110080 : (I9 I11)"},
      {"nested difference", OP_SUBTRACT, false, [] { return vec({S(ivec({1, 2, 3})), I(1)}); },
       "r0[] d0 0x110080 : (I0 I1 I2)"},
      {"empty item skipped", OP_ADD, false, [] { return vec({S(emptyvec()), S(ivec({1, 2}))}); },
       "r0[] d0 0x110080 : (I1 I2)"},
      {"scalar unchanged", OP_ADD, false, [] { return sc(I(4)); }, "r0[] d0 0x10400 : I4"},
      {"empty unchanged", OP_ADD, false, [] { return emptyvec(); }, "r1[0] d0 0x240000 : "},
      {"MINIMUM takes characters", OP_MINIMUM, false, [] { return text("ba"); }, nullptr},
  };
  for (const fold_case &c : cases) {
    int e = 0;
    std::string got = fold(c.f, c.v(), c.lastaxis, &e);
    // The case without a wanted text checks only that MINIMUM does not refuse characters with 75,
    // as ADD does; its result is not pinned.
    if (c.want) EXPECT_EQ(got, c.want) << c.name;
    else EXPECT_NE(e, 75) << c.name;
  }
}

TEST_F(StructuralReduce, PolarItemsFoldByTheirComponents) {
  double h = std::numbers::pi / 2;
  // What ADD itself gives for the pair.
  push(sc(C(1, 0, REPR_POLAR)));
  push(sc(C(1, h, REPR_POLAR)));
  space pc = opname(OP_ADD);
  // The wanted text is taken from add itself, so the reduction has to agree with the primitive it
  // stands for. The last check then fixes the value: 1+1 and 0+pi/2, each component added on its
  // own.
  ASSERT_EQ(guarded([&] { add(&sp, &pc, quads, 0); }), 0);
  std::string pair = items_text(*sp);
  dereferencepoint(sp);
  *sp-- = space{};
  EXPECT_EQ(fold(OP_ADD, vec({C(1, 0, REPR_POLAR), C(1, h, REPR_POLAR)})), "r0[] d0 0x11000 : " + pair);
  // Polar items store components, so the sum adds them as they stand.
  EXPECT_EQ(pair, "C2,1.5707963267948966/64");
}

TEST_F(StructuralReduce, OctonionBlocksAreReleasedAndMade) {
  element a = O({1, 2, 0, 0, 0, 0, 0, 0}), b = O({3, 4, 0, 0, 0, 0, 0, 1});
  // Saved before the vector is handed over, so that the count of the first item's block can still
  // be read after the fold.
  double *ablock = a.o;
  space v = vec({a, b});
  space other = v;
  // With a second holder the reduction may drop its hold on the operand but must not free the
  // octonion blocks inside.
  referencepoint(&other);
  EXPECT_EQ(fold(OP_ADD, v), "r0[] d0 0x14000 : O4,6,0,0,0,0,0,1");
  EXPECT_EQ(refcount(ablock), 1) << "the other holder's hold only";
  dereferencepoint(&other);
}

TEST_F(StructuralReduce, ErrorsLeaveTheOperand) {
  // 79 refuses the function and 75 the kind of the items. In each case the operand must come out
  // with the same description, so the checks have to be made before anything is changed.
  struct fold_error {
    const char *name;
    u16 f;
    space (*v)();
    int code;
  } cases[] = {
      {"NAND", OP_NAND, [] { return ivec({1, 0}); }, 79},
      {"NOR", OP_NOR, [] { return ivec({1, 0}); }, 79},
      {"no function", 0, [] { return ivec({1, 0}); }, 79},
      {"not a dyadic function", OP_INTERVAL, [] { return ivec({1, 0}); }, 79},
      {"characters to ADD", OP_ADD, [] { return text("ab"); }, 75},
      {"characters to SUBTRACT", OP_SUBTRACT, [] { return vec({A('a'), I(1)}); }, 75},
      {"unicode to AND", OP_AND, [] { return vec({U(1), U(2)}); }, 75},
  };
  for (const fold_error &c : cases) {
    space v = c.v();
    std::string before = describe(v);
    int e = 0;
    fold(c.f, v, false, &e);
    EXPECT_EQ(e, c.code) << c.name;
    EXPECT_EQ(describe(*sp), before) << c.name;
    dereferencepoint(sp);
    *sp-- = space{};
  }
  // The item is an ordinary integer; the ISADDRESS flag alone is enough for ADD to be refused with
  // 145.
  space addr = vec({I(1)}, ISADDRESS);
  int e = 0;
  fold(OP_ADD, addr, false, &e);
  EXPECT_EQ(e, 145);
  dereferencepoint(sp);
  *sp-- = space{};
}

TEST_F(StructuralReduce, StepErrorsReleaseTheHalfBuiltResult) {
  // The second line fails (17) after the first made a nested item; the
  // sanitizer build finds what is not released.
  space v = val({S(ivec({1, 2})), S(ivec({3, 4})), S(ivec({1, 2})), S(ivec({1, 2, 3}))}, {2, 2});
  std::string err;
  push(v);
  // Called without on_top, which does not hand out the printed report. The two lines are (1 2)+(3
  // 4), which works, and (1 2)+(1 2 3), whose lengths differ.
  space pc = opname(OP_REDUCE, OP_ADD);
  EXPECT_EQ(guarded([&] { reduce(&sp, &pc, quads); }, &err), 17);
  EXPECT_NE(err.find("ADD"), std::string::npos) << "reported against ADD: " << err;
}

TEST_F(StructuralReduce, MixedSumRefusesOtherKinds) {
  space v = vec({I(1), S(ivec({1}))}, COMPLEXED);
  // The flags now deny the nested item that is really there, so the fold takes the path for mixed
  // numbers and meets a kind it cannot add. STRUCTURED is put back at the end, because the release
  // in TearDown goes by the flags.
  v.flags &= ~u32(STRUCTURED);
  int e = 0;
  fold(OP_ADD, v, false, &e);
  EXPECT_EQ(e, 991);
  // The value lies as it was; its nested item is released with it.
  sp->flags |= STRUCTURED;
}

// ------------------------------------------------------------ capsulation

class StructuralCapsule : public Structural {
 protected:
  std::string en(space v, int *e = nullptr) {
    // on_top takes primitives with three arguments, so here and in the three helpers below a
    // captureless lambda supplies the fourth as 0.
    return on_top([](space **s, space *p, space *q) { encapsulate(s, p, q, 0); }, opname(OP_ENCAPSULATE), v, e);
  }
  std::string de(space v) {
    return on_top([](space **s, space *p, space *q) { decapsulate(s, p, q, 0); }, opname(OP_DECAPSULATE), v);
  }
  std::string asc(space v) {
    return on_top([](space **s, space *p, space *q) { enascii(s, p, q, 0); }, opname(OP_ENASCII), v);
  }
  std::string deasc(space v) {
    return on_top([](space **s, space *p, space *q) { deascii(s, p, q, 0); }, opname(OP_DEASCII), v);
  }
};

TEST_F(StructuralCapsule, EncapsulateTwoToEightItems) {
  const char *want[] = {
      "r0[] d0 0x11000 : C1,2",
      "r0[] d0 0x12000 : Q1,2,3,0",
      "r0[] d0 0x12000 : Q1,2,3,4",
      "r0[] d0 0x14000 : O1,2,3,4,5,0,0,0",
      "r0[] d0 0x14000 : O1,2,3,4,5,6,0,0",
      "r0[] d0 0x14000 : O1,2,3,4,5,6,7,0",
      "r0[] d0 0x14000 : O1,2,3,4,5,6,7,8",
  };
  // The items fill the smallest kind that has room for them: 2 make a complex number, 3 or 4 a
  // quaternion, 5 to 8 an octonion, with zeros in the components left over.
  for (int n = 2; n <= 8; ++n) {
    std::vector<i32> v;
    for (int k = 1; k <= n; ++k) v.push_back(k);
    EXPECT_EQ(en(ivec(v)), want[n - 2]) << n << " items";
  }
  EXPECT_EQ(en(vec({R(0.5), I(2)})), "r0[] d0 0x11000 : C0.5,2");
}

TEST_F(StructuralCapsule, EncapsulateOtherForms) {
  // A single item has nothing to be joined with. A whole real becomes an integer scalar, while 3.5
  // stays a one-item vector.
  EXPECT_EQ(en(vec({R(3.0)})), "r0[] d0 0x10400 : I3");
  EXPECT_EQ(en(vec({R(3.5)})), "r1[1] d1 0x60800 : R3.5");
  EXPECT_EQ(en(text("ab")), "r1[2] d1 0x40100 : 'a' 'b'");
  EXPECT_EQ(en(vec({C(1, 2), C(3, 4)})), "r1[2] d1 0x41000 : C1,2/16 C3,4/16");
  EXPECT_EQ(en(sc(I(4))), "r0[] d0 0x10400 : I4");
  // Nested items are converted one by one, each into the kind its own length calls for.
  EXPECT_EQ(en(vec({S(ivec({1, 2})), S(ivec({3, 4, 5}))})), "r1[2] d1 0x43040 : C1,2 Q3,4,5,0");
  // Starts at -1 so that the 0 below can only come from the call itself.
  int e = -1;
  EXPECT_EQ(en(val({I(1), I(2), I(3), I(4)}, {2, 2}), &e), "r2[2 2] d1 0x80400 : I1 I2 I3 I4");
  EXPECT_EQ(e, 0) << "a warning, no jump";
}

TEST_F(StructuralCapsule, RoundTrips) {
  // Only trailing zeros are dropped: C1,0 gives the single R1, but the zero inside Q1,0,2,0 stays.
  // A number cut down to one component does not come back as the kind it was, which is why the
  // round trip below uses eight significant ones.
  EXPECT_EQ(de(sc(C(1, 0))), "r1[1] d1 0x60800 : R1");
  EXPECT_EQ(de(sc(Q(1, 0, 2, 0))), "r1[3] d1 0x40800 : R1 R0 R2");
  EXPECT_EQ(de(sc(I(7))), "r1[1] d1 0x60400 : I7");
  EXPECT_EQ(de(ivec({1, 2})), "r1[2] d2 0x140080 : (I1) (I2)");
  // ENCAPSULATE undoes DECAPSULATE for 2 to 8 significant components.
  space o = sc(O({1, 2, 3, 4, 5, 6, 7, 8}));
  push(o);
  space pc = opname(OP_DECAPSULATE);
  // Both calls work in place on the same slot, so the second gets the result of the first.
  ASSERT_EQ(guarded([&] {
              decapsulate(&sp, &pc, quads, 0);
              encapsulate(&sp, &pc, quads, 0);
            }),
            0);
  EXPECT_EQ(describe(*sp), "r0[] d0 0x14000 : O1,2,3,4,5,6,7,8");
  EXPECT_EQ(refcount(items(*sp)[0].o), 1);
}

TEST_F(StructuralCapsule, AsciiConversions) {
  // Numbers outside the character range, here -1 and 300, keep their kind, so the result is a
  // mixed vector.
  EXPECT_EQ(asc(ivec({65, 66, -1, 300})), "r1[4] d1 0x40540 : 'A' 'B' I-1 I300");
  EXPECT_EQ(deasc(text("AB")), "r1[2] d1 0x40400 : I65 I66");
  EXPECT_EQ(deasc(vec({S(text("AB")), A('C')})), "r1[2] d2 0x404c0 : (I65 I66) I67");
  // With this tolerance both reals lie close enough to 65, at a distance of 0.005, yet only the
  // one above it turns into a character.
  set_ct(0.01);
  EXPECT_EQ(asc(vec({R(65.005), R(64.995)})), "r1[2] d1 0x40940 : 'A' R64.995000000000005");
  // A shared block is copied before it is rewritten.
  space t = text("AB");
  space other = t;
  // Without the second hold the characters could be replaced by numbers in their own block, and
  // the check on other would have nothing to catch.
  referencepoint(&other);
  deasc(t);
  EXPECT_EQ(items_text(other), "'A' 'B'");
  dereferencepoint(&other);
}

TEST_F(StructuralCapsule, GroupIsRefused) {
  // group takes two operands. The refusal is a jump, so nothing is popped here and TearDown
  // releases what is left.
  push(ivec({1}));
  push(ivec({2}));
  space pc = opname(OP_GROUP);
  EXPECT_EQ(guarded([&] { group(&sp, &pc, quads, 0); }), 994);
}

// ----------------------------------------------------------- ENLIST, MATCH

class StructuralRecursive : public Structural {};

// Builds the packed result of match: the score in the upper 32 bits, the highest possible score in
// the lower. 5 out of 6 is 5 * 2^32 + 6 = 21474836486. The arguments must be 64 bits wide, or the
// shift by 32 would be undefined.
u64 pair(u64 s, u64 m) { return (s << 32) | m; }

TEST_F(StructuralRecursive, Match) {
  double inf = INFINITY;
  // In simple vectors a pair of items can earn 2 points, one of which is left when the kinds agree
  // and the values do not: 1 2 3 against 1 2 4 scores 5 of 6. The longer side sets the maximum, so
  // 1 2 3 against 1 2 scores 4 of 6. NaN has to match NaN although == says no, and equal
  // infinities need care because their difference is NaN.
  struct match_case {
    const char *name;
    space (*l)();
    space (*r)();
    u64 scores;
    int exact;
  } cases[] = {
      {"equal", [] { return ivec({1, 2, 3}); }, [] { return ivec({1, 2, 3}); }, pair(6, 6), 1},
      {"one differs", [] { return ivec({1, 2, 3}); }, [] { return ivec({1, 2, 4}); }, pair(5, 6), 0},
      {"shorter", [] { return ivec({1, 2, 3}); }, [] { return ivec({1, 2}); }, pair(4, 6), 0},
      {"kinds differ", [] { return ivec({1}); }, [] { return vec({R(1.0)}); }, pair(0, 2), 0},
      {"NaN", [] { return vec({R(NAN)}); }, [] { return vec({R(-NAN)}); }, pair(2, 2), 1},
      {"infinities", [] { return vec({R(INFINITY)}); }, [] { return vec({R(INFINITY)}); }, pair(2, 2), 1},
      {"+inf, -inf", [] { return vec({R(INFINITY)}); }, [] { return vec({R(-INFINITY)}); }, pair(1, 2), 0},
      {"-inf, +inf", [] { return vec({R(-INFINITY)}); }, [] { return vec({R(INFINITY)}); }, pair(1, 2), 0},
      {"complex NaN part", [] { return vec({C(1, NAN)}); }, [] { return vec({C(1, NAN)}); }, pair(2, 2), 1},
      {"text and unicode", [] { return text("ab"); }, [] { return vec({U('a'), U('b')}); }, pair(0, 4), 0},
      {"nested equal", [] { return vec({S(ivec({1, 2})), I(3)}); },
       [] { return vec({S(ivec({1, 2})), I(3)}); }, pair(6, 6), 1},
      {"nested against simple", [] { return vec({S(ivec({1, 2})), I(3)}); },
       [] { return ivec({1, 3}); }, pair(2, 8), 0},
      {"empty", [] { return emptyvec(); }, [] { return ivec({1}); }, pair(0, 2), 0},
  };
  (void)inf;
  for (const match_case &c : cases) {
    space l = c.l(), r = c.r();
    // Both functions only read their operands, so the same pair serves both calls. The values were
    // never on the stack and are released by hand.
    EXPECT_EQ(match(&l, &r), c.scores) << c.name;
    EXPECT_EQ(exactmatch(&l, &r), c.exact) << c.name;
    dereferencepoint(&l);
    dereferencepoint(&r);
  }
  // Nested values of different shapes do not match exactly.
  space l = vec({S(val({I(1), I(2)}, {1, 2}))}), r = vec({S(ivec({1, 2}))});
  EXPECT_EQ(exactmatch(&l, &r), 0);
  dereferencepoint(&l);
  dereferencepoint(&r);
}

TEST_F(StructuralRecursive, Enlist) {
  space v = vec({I(1), S(ivec({2, 3})), S(vec({S(ivec({4}))}))});
  space acc{};
  // Enlisting takes two passes: enlist1 counts the leaves and gathers their flags in acc, then
  // enlist2 writes them to a buffer that the caller has sized from that count. Here 1, (2 3) and
  // ((4)) give 4 leaves.
  u32 n = enlist1(&acc, &v, v.elements);
  ASSERT_EQ(n, 4u);
  EXPECT_EQ(acc.flags & HASINTEGER, HASINTEGER);
  std::vector<element> out(n);
  // The returned pointer is one past the last item written, so this shows that both passes agree
  // on the count.
  EXPECT_EQ(enlist2(out.data(), items(v), v.elements), out.data() + n);
  std::string s;
  for (const element &e : out) s += item_text(e) + " ";
  EXPECT_EQ(s, "I1 I2 I3 I4 ");
  dereferencepoint(&v);

  space empties = vec({S(emptyvec()), S(emptyvec())});
  // Two items but no leaves: what counts is what the nested vectors hold, not how many there are.
  EXPECT_EQ(enlist1(&acc, &empties, empties.elements), 0u);
  dereferencepoint(&empties);
}

TEST_F(StructuralRecursive, TooManyLeavesAreRefused) {
  // 65536 items that share one 65536-item vector: 2^32 leaves.
  element e = S(vec(std::vector<element>(65536, I(1))));
  push(vec(std::vector<element>(65536, e)));
  // The outer vector holds 65536 copies of one item, but S made a single hold. The counts of the
  // item and of its data and shape blocks are set by hand to the number of holders, so that the
  // release in TearDown frees them at the last one and not at the first.
  setcount(e.sub, 65536);
  setcount(e.sub->data_pointer, 65536);
  setcount(e.sub->shape_pointer, 65536);
  space acc{};
  // 2^32 leaves would wrap to 0 in the 32-bit count, and a buffer sized from that would be far too
  // small.
  EXPECT_EQ(guarded([&] { enlist1(&acc, sp, sp->elements); }), 27);
}

// Nesting deeper than the walks may recurse is refused, never a crash.
TEST_F(StructuralRecursive, TooDeepIsRefused) {
  space a = deep(MAXNESTING + 10), b = deep(MAXNESTING + 10);
  push(a);
  push(b);
  space acc{};
  // Each refusal leaves the operands where they are, so the same two values serve all the calls
  // below and are released in TearDown.
  EXPECT_EQ(guarded([&] { enlist1(&acc, sp, sp->elements); }), 994);
  EXPECT_EQ(guarded([&] { match(sp - 1, sp); }), 994);
  EXPECT_EQ(guarded([&] { exactmatch(sp - 1, sp); }), 994);
  space pc = opname(OP_ENCAPSULATE);
  EXPECT_EQ(guarded([&] { encapsulate(&sp, &pc, quads, 0); }), 994);
  EXPECT_EQ(guarded([&] { decapsulate(&sp, &pc, quads, 0); }), 994);
  EXPECT_EQ(guarded([&] { enascii(&sp, &pc, quads, 0); }), 994);
  EXPECT_EQ(guarded([&] { deascii(&sp, &pc, quads, 0); }), 994);
  // Just within the bound all of them work.
  space c = deep(MAXNESTING - 2), d = deep(MAXNESTING - 2);
  // However deep the nesting, the chain ends in the single integer 1, so there is exactly one
  // leaf.
  EXPECT_EQ(enlist1(&acc, &c, c.elements), 1u);
  EXPECT_EQ(exactmatch(&c, &d), 1);
  dereferencepoint(&c);
  dereferencepoint(&d);
}

}  // namespace
