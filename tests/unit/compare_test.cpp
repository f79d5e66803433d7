// The comparisons LESS, NOTGREATER, NOTLESS and GREATER, and the
// equivalences EQUIVALENT and NOTEQUIVALENT: the shared
// tolerant tests and signed magnitudes, every kind pair in every operand
// form, the refusal codes, octonion ownership in place, the counts of
// operations, and serial against split runs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/instructions.h"
#include "core/primitives.h"
#include "core/refderef.h"
#include "dyadic/compare.h"
#include "tests/unit/test_values.h"

namespace {

using dyadic_fn = void (*)(space **, space *, space *, int);
using tv::item_char;
using tv::item_complex;
using tv::item_int;
using tv::item_octo;
using tv::item_quat;
using tv::item_real;
using tv::item_unicode;
using tv::nested;
using tv::scalar;
using tv::vec;

// NaN differs even from itself, so a NaN result is checked with std::isnan rather than EXPECT_EQ.
// The trailing underscore keeps the constant apart from the C library's nan function.
const double inf = INFINITY, nan_ = std::nan("1");


// One function under test: a label for the traces, the entry point, and the operation code that
// Compare::run puts into the record passed as pc.
struct function {
  const char *name;
  dyadic_fn fn;
  u16 op;
};
// The order is part of the tests: the want strings in KindPairsInEveryForm are read by this index,
// and other tests pick functions[0], [1], [2] and [3] directly. Entries 1 and 2 are the two that
// hold for equal items.
const function functions[4] = {{"LESS", less, OP_LESS},
                               {"NOTGREATER", notgreater, OP_NOTGREATER},
                               {"NOTLESS", notless, OP_NOTLESS},
                               {"GREATER", greater, OP_GREATER}};
// The equivalences stay out of the table because loops over it expect boolean integers, while
// these two can give graded reals.
const function equivalent_f = {"EQUIVALENT", equivalent, OP_EQUIVALENT};
const function notequivalent_f = {"NOTEQUIVALENT", notequivalent, OP_NOTEQUIVALENT};

// ---- The shared tests, on their own.

TEST(CompareRules, TolerantTests) {
  // `below` is the verdict of a < b by more than ct, `not_above` that of a <= b allowing for ct.
  // Neither is the negation of the other with its operands swapped once a NaN is involved, so both
  // are stated.
  struct row {
    double a, b, ct;
    bool below, not_above;
  };
  // With ct 0.5, 1 against 1.5 differs by exactly ct and counts as equal: not below, yet not
  // above. 1 against 1.75 differs by 0.75, so it is below. With 1.75 on the left both tests fail.
  const row rows[] = {
      {1, 2, 0, true, true},          {2, 1, 0, false, false},
      {1, 1, 0, false, true},         {-0.0, 0.0, 0, false, true},
      {1, 1.5, 0.5, false, true},     {1, 1.75, 0.5, true, true},   // strict at CT
      {1.5, 1, 0.5, false, true},     {1.75, 1, 0.5, false, false},
      {1, 2, -1, true, true},         {2, 1, -1, false, false},     // negative CT: exact
      {1, 2, nan_, true, true},       {2, 1, nan_, false, false},   // NaN CT: exact
      {1, 1, nan_, false, true},
      {nan_, 1, 0, false, false},     {1, nan_, 0, false, false},
      {nan_, nan_, 0, false, false},  {inf, inf, 0, false, true},   // equal infinities
      {-inf, -inf, 0, false, true},   {-inf, inf, 0, true, true},
      {inf, -inf, 0, false, false},   {1, inf, 1e300, true, true},
      {1e300, inf, inf, false, true}, {inf, 1, inf, false, true},  // infinite CT
  };
  for (const row &r : rows) {
    SCOPED_TRACE(std::to_string(r.a) + " " + std::to_string(r.b) + " ct " + std::to_string(r.ct));
    EXPECT_EQ(tolerant_below(r.a, r.b, r.ct), r.below);
    EXPECT_EQ(tolerant_not_above(r.a, r.b, r.ct), r.not_above);
    // The four functions are these two tests, the other way round for two.
    EXPECT_EQ(tolerant_compare<compare_op::less>(r.a, r.b, r.ct), r.below);
    // GREATER of (b, a) must be LESS of (a, b), so the operands are swapped and the same
    // expectation serves. A NaN row gives false for all four, which shows that NOTLESS cannot be
    // written as the negation of LESS.
    EXPECT_EQ(tolerant_compare<compare_op::greater>(r.b, r.a, r.ct), r.below);
    EXPECT_EQ(tolerant_compare<compare_op::notgreater>(r.a, r.b, r.ct), r.not_above);
    EXPECT_EQ(tolerant_compare<compare_op::notless>(r.b, r.a, r.ct), r.not_above);
  }
}

// The magnitude takes the sign of the first component that is not zero: (-3, 4) gives -5 and (0,
// -2) gives -2. A negative zero does not count as a sign, so (-0.0, 2) gives 2.
TEST(CompareRules, SignedMagnitudes) {
  // Reference values: python3, math.sqrt.
  EXPECT_EQ(signed_magnitude<COMPLEX>(item_complex(3, 4)), 5);
  EXPECT_EQ(signed_magnitude<COMPLEX>(item_complex(-3, 4)), -5);
  EXPECT_EQ(signed_magnitude<COMPLEX>(item_complex(0, -2)), -2);
  EXPECT_EQ(signed_magnitude<COMPLEX>(item_complex(-0.0, 2)), 2);
  EXPECT_EQ(signed_magnitude<COMPLEX>(item_complex(0, 0)), 0);
  EXPECT_EQ(signed_magnitude<COMPLEX>(item_complex(1e200, 0)), 1e200);  // the square overflows
  EXPECT_EQ(signed_magnitude<COMPLEX>(item_complex(-1e200, 0)), -1e200);
  EXPECT_EQ(signed_magnitude<COMPLEX>(item_complex(1e-200, 0)), 1e-200);  // and underflows
  // EXPECT_EQ could not pass here, since a NaN never equals a NaN.
  EXPECT_TRUE(std::isnan(signed_magnitude<COMPLEX>(item_complex(1, nan_))));
  EXPECT_EQ(signed_magnitude<COMPLEX>(item_complex(inf, 1)), inf);
  // The first two components are zero, so the third, -1, decides the sign: minus the square root
  // of 1 + 25.
  EXPECT_EQ(signed_magnitude<QUATERNION>(item_quat(0, 0, -1, 5)), -5.0990195135927845);
  EXPECT_EQ(signed_magnitude<QUATERNION>(item_quat(1, 2, 3, 4)), 5.477225575051661);
  EXPECT_EQ(signed_magnitude<QUATERNION>(item_quat(-0.0, 0, 0, 0)), 0);
  EXPECT_TRUE(std::isnan(signed_magnitude<QUATERNION>(item_quat(0, nan_, 0, 0))));
  // Seven zeros come before the -2, so the sign must be searched for through the last component.
  element o = item_octo({0, 0, 0, 0, 0, 0, 0, -2});
  EXPECT_EQ(signed_magnitude<OCTONION>(o), -2);
  // The item reaches its components through a pointer, so this changes the same item. Component 0
  // is now positive and decides the sign: the square root of 1 + 4, no longer negative.
  o.o[0] = 1;
  EXPECT_EQ(signed_magnitude<OCTONION>(o), 2.23606797749979);
  // No array ever took this item, so the test itself gives up the block's reference.
  dropref(o.o);
  // The smallest 32-bit integer has no positive counterpart in 32 bits, so its magnitude has to be
  // formed as a double. It is written as a difference because 2147483648 is not an int literal.
  EXPECT_EQ(signed_magnitude<INTEGER>(item_int(-2147483647 - 1)), -2147483648.0);
}

// ---- Through the frame.

void set_ct(space v) {
  // The old value's reference is given up before the slot is overwritten, since its pointer is
  // gone afterwards. The slot then takes over the reference that v brings.
  dereferencepoint(&quads[QUAD_CT]);
  quads[QUAD_CT] = v;
}

// Fixture for the tests that go through the stack: it keeps a known comparison tolerance in
// quads[QUAD_CT] and offers run for a bare error code and verdicts for a checked result string.
class Compare : public tv::WorkerTest {
 protected:
  // The slot outlives the suite, so its block is released and the slot emptied, leaving no stale
  // pointer for whatever reads or replaces it next.
  static void TearDownTestSuite() {
    tv::WorkerTest::TearDownTestSuite();
    dereferencepoint(&quads[QUAD_CT]);
    quads[QUAD_CT] = space{};
  }
  // Each test starts from 1e-15 again, so a tolerance set by one test does not carry over into the
  // next.
  void SetUp() override {
    tv::WorkerTest::SetUp();
    set_ct(tv::real_scalar(1e-15));
  }

  // Calls f on the two topmost stack entries and returns the error code, 0 for success. On success
  // one result stands in place of the two operands; on a refusal both are still there, and the
  // caller has to pop them.
  int run(const function &f, int work_mode = 0) {
    space pc = tv::record_of(f.op);
    return tv::guarded([&] { f.fn(&sp, &pc, quads, work_mode); });
  }

  // The verdicts of L f R, as "0"/"1" per item, after checking that every
  // item is a boolean integer; "eN" for error N.
  std::string verdicts(const function &f, space l, space r) {
    // The left operand goes first, so the right one is on top: during the call sp is R and sp[-1]
    // is L.
    push(l);
    push(r);
    int e = run(f);
    // A refused call leaves both operands on the stack, so two pops are needed to restore its
    // depth; a successful call needs only the one at the end.
    if (e) {
      pop();
      pop();
      return "e" + std::to_string(e);
    }
    std::string s;
    for (u32 i = 0; i < sp->elements; ++i) {
      const element &it = items(*sp)[i];
      // A nested result is written in parentheses, one level deep. Each digit is '0' plus the
      // item's integer, which reads properly only for the values 0 and 1.
      if (it.kind == SUBARRAY) {
        s += "(";
        for (u32 k = 0; k < it.sub->elements; ++k) s += char('0' + items(*it.sub)[k].i);
        s += ")";
        continue;
      }
      EXPECT_EQ(it.kind, INTEGER);
      EXPECT_EQ(it.representation, REPR_BOOLEAN);
      EXPECT_EQ(it.attributes, 0);
      s += char('0' + it.i);
    }
    // The result holds integers only, so no kind flag of a real, complex, quaternion or octonion
    // operand may survive in it.
    EXPECT_EQ(sp->flags & (COMPLEXED | HASREAL | HASCOMPLEX | HASOCTONION | HASQUATERNION), 0u);
    pop();
    return s;
  }
};

// Gives an item that can be handed to the stack while the original stays usable. An octonion's
// components lie in a counted block that goes with the array holding it, so a plain copy would
// share the block without a reference of its own. Other kinds are copied as they are; for a nested
// item that would be just the pointer.
element copy_item(const element &e) {
  element x = e;
  if (e.kind == OCTONION) {
    x.o = static_cast<double *>(newblock(8 * sizeof(double)));
    for (int k = 0; k < 8; ++k) x.o[k] = e.o[k];
  }
  return x;
}

// Every kind pair gives one verdict per function, whichever operand is
// single and whether both are; `want` holds LESS, NOTGREATER, NOTLESS,
// GREATER in that order.
TEST_F(Compare, KindPairsInEveryForm) {
  // `want` is a string of four digits, one for each entry of functions, in the table's order.
  struct pair_case {
    const char *name;
    element l, r;
    const char *want;
  };
  // Equal pairs read 0110, since only NOTGREATER and NOTLESS hold; a smaller left item reads 1100,
  // a larger one 0011, and a NaN 0000. Items beyond the reals compare by signed magnitude: complex
  // (3, 4) against 5 is an equal pair, and quaternion (0, 0, -1, 5) lies below -5.
  std::vector<pair_case> cases = {
      {"int int", item_int(3), item_int(5), "1100"},
      {"int int equal", item_int(4), item_int(4), "0110"},
      {"int int range", item_int(-2147483647 - 1), item_int(2147483647), "1100"},
      {"int real", item_int(1), item_real(1.0000000000000004), "0110"},  // within 1e-15
      {"real int", item_real(1.000000000000002), item_int(1), "0011"},
      {"real real", item_real(-0.0), item_real(0.0), "0110"},
      {"nan left", item_real(nan_), item_int(1), "0000"},
      {"nan right", item_int(1), item_real(nan_), "0000"},
      {"inf inf", item_real(inf), item_real(inf), "0110"},
      {"-inf inf", item_real(-inf), item_real(inf), "1100"},
      {"int inf", item_int(1), item_real(inf), "1100"},
      {"ascii", item_char('a'), item_char('b'), "1100"},
      {"ascii above 127", item_char(200), item_char(65), "0011"},
      {"complex int", item_complex(3, 4), item_int(5), "0110"},
      {"int complex", item_int(4), item_complex(3, 4), "1100"},
      {"complex negative", item_complex(-3, 4), item_int(0), "1100"},
      {"complex imaginary sign", item_complex(0, -2), item_complex(0, 1), "1100"},
      {"complex zero", item_complex(0, 0), item_real(0.5), "1100"},
      {"complex overflow", item_complex(1e200, 0), item_complex(2e200, 0), "1100"},
      {"complex nan", item_complex(1, nan_), item_int(5), "0000"},
      {"polar complex stored components", item_complex(3, 4, REPR_POLAR), item_real(5), "0110"},
      {"quat real", item_quat(0, 0, -1, 5), item_int(-5), "1100"},
      {"int quat", item_int(5), item_quat(0, 0, -1, 5), "0011"},
      {"quat quat", item_quat(1, 2, 3, 4), item_quat(0, 0, 0, 0), "0011"},
      {"quat complex", item_quat(0, 3, 4, 0), item_complex(3, 4), "0110"},
      {"quat nan", item_quat(0, 0, nan_, 0), item_int(0), "0000"},
      {"octo octo", item_octo({0, 0, 0, 0, 0, 0, 0, 2}), item_octo({1}), "0011"},
      {"octo negative", item_octo({0, 0, 0, 0, 0, 0, 0, -2}), item_octo({1}), "1100"},
      {"octo quat", item_octo({0, 3, 4}), item_quat(5, 0, 0, 0), "0110"},
      {"complex octo", item_complex(3, 4), item_octo({6}), "1100"},
      {"octo nan", item_octo({1, 0, 0, 0, 0, 0, 0, nan_}), item_int(1), "0000"},
  };
  for (pair_case &c : cases) {
    for (int fi = 0; fi < 4; ++fi) {
      const function &f = functions[fi];
      SCOPED_TRACE(std::string(c.name) + " " + f.name);
      // One digit is the verdict for a single pair; w + w is expected when the pair is repeated in
      // a vector of two.
      std::string w(1, c.want[fi]);
      // Every call consumes its operands, so each form gets fresh copies of the case's items.
      EXPECT_EQ(verdicts(f, scalar(copy_item(c.l)), scalar(copy_item(c.r))), w);
      EXPECT_EQ(verdicts(f, vec({copy_item(c.l), copy_item(c.l)}), vec({copy_item(c.r), copy_item(c.r)})),
                w + w);
      EXPECT_EQ(verdicts(f, scalar(copy_item(c.l)), vec({copy_item(c.r), copy_item(c.r)})), w + w);
      EXPECT_EQ(verdicts(f, vec({copy_item(c.l), copy_item(c.l)}), scalar(copy_item(c.r))), w + w);
      // Mixed operands take the per-item path and must agree.
      EXPECT_EQ(verdicts(f, vec({copy_item(c.l), item_int(0)}), vec({copy_item(c.r), item_real(0)})),
                w + (fi == 1 || fi == 2 ? "1" : "0"));
    }
    // Only copies went to the stack, so the blocks made for the case list are still held here and
    // are released after its last use.
    if (c.l.kind == OCTONION) dropref(c.l.o);
    if (c.r.kind == OCTONION) dropref(c.r.o);
  }
}

TEST_F(Compare, Tolerance) {
  const function &less_f = functions[0], &ng = functions[1];
  // A tolerance of 5 would make 1 and 2 equal, but two integers are compared exactly, so LESS
  // still holds. As soon as one side is real or complex the tolerance applies and LESS fails.
  set_ct(tv::real_scalar(5.0));
  EXPECT_EQ(verdicts(less_f, scalar(item_int(1)), scalar(item_int(2))), "1");  // exact
  EXPECT_EQ(verdicts(less_f, scalar(item_real(1)), scalar(item_int(2))), "0");
  EXPECT_EQ(verdicts(less_f, scalar(item_int(1)), scalar(item_complex(2, 0))), "0");
  // The tolerance is now 1, stored as an integer. 1 against 2 differs by exactly 1 and is equal; 1
  // against 2.5 differs by 1.5 and is below.
  set_ct(tv::int_scalar(1));  // read by its kind
  EXPECT_EQ(verdicts(less_f, vec({item_real(1), item_real(1)}), vec({item_real(2), item_real(2.5)})), "01");
  EXPECT_EQ(verdicts(ng, vec({item_real(2), item_real(2.5)}), scalar(item_int(1))), "10");
  // A negative tolerance means an exact comparison, so even the double next above 1 is greater
  // than 1, while 1.5 is still not greater than itself.
  set_ct(tv::real_scalar(-1));
  EXPECT_EQ(verdicts(ng, scalar(item_real(1.0000000000000002)), scalar(item_int(1))), "0");
  EXPECT_EQ(verdicts(ng, scalar(item_real(1.5)), scalar(item_real(1.5))), "1");
  // A NaN tolerance also means exact. Used unguarded, it would make every test against it false,
  // and the first line here would give 0.
  set_ct(tv::real_scalar(nan_));
  EXPECT_EQ(verdicts(less_f, scalar(item_real(1)), scalar(item_real(1.0000000000000002))), "1");
  EXPECT_EQ(verdicts(ng, scalar(item_real(1.0000000000000002)), scalar(item_real(1))), "0");
}

// The code of a refused pair depends on which item is examined first.
TEST_F(Compare, RefusalCodes) {
  // A pair of operands that must be refused with error `want`. Where lscalar or rscalar is set,
  // only the first item of that side is used, as a single.
  struct refusal {
    const char *name;
    std::vector<element> l, r;
    bool lscalar, rscalar;
    int want;
  };
  // None of these kinds owns a block, so the same elements can be put into many arrays without
  // copy_item.
  element A = item_char('a'), U = item_unicode(0x100), N = item_int(1), R = item_real(2.5);
  // The order shows in the code: with both operands arrays, U against N gives 162 and N against U
  // gives 994. A change in the order in which items are examined therefore shows up here even
  // though the pair is still refused.
  std::vector<refusal> cases = {
      // One kind per operand: the array operand (R with both arrays) first.
      {"A U arrays", {A, A}, {U, U}, false, false, 994},
      {"U A arrays", {U, U}, {A, A}, false, false, 994},
      {"U N arrays", {U, U}, {N, N}, false, false, 162},
      {"N U arrays", {N, N}, {U, U}, false, false, 994},
      {"A U right single", {A, A}, {U}, false, true, 162},
      {"U A right single", {U, U}, {A}, false, true, 994},
      {"U N right single", {U, U}, {N}, false, true, 994},
      {"N U right single", {N, N}, {U}, false, true, 162},
      {"A U left single", {A}, {U, U}, true, false, 994},
      {"U A left single", {U}, {A, A}, true, false, 162},
      {"U N left single", {U}, {N, N}, true, false, 162},
      {"N U left single", {N}, {U, U}, true, false, 994},
      {"A N arrays", {A, A}, {N, N}, false, false, 162},
      {"N A left single", {N}, {A, A}, true, false, 162},
      // Mixed operands: the single item first; with both arrays the left
      // item, unless only the left operand is mixed.
      {"mixed U N right single", {U, R}, {N}, false, true, 162},
      {"mixed U left single", {U}, {N, R}, true, false, 994},
      {"mixed U N both mixed", {U, R}, {N, R}, false, false, 994},
      {"mixed N U both mixed", {N, R}, {U, R}, false, false, 162},
      {"mixed U N only left mixed", {U, R}, {N, N}, false, false, 162},
      {"mixed N U only left mixed", {N, R}, {U, U}, false, false, 994},
      {"mixed U N only right mixed", {U, U}, {N, R}, false, false, 994},
      {"mixed A U both mixed", {A, R}, {U, R}, false, false, 994},
      {"mixed U A both mixed", {U, R}, {A, R}, false, false, 994},
      {"mixed A N", {N, A}, {N}, false, true, 162},
  };
  for (refusal &c : cases) {
    // The refusal does not depend on the comparison, so all four functions must give the same
    // code.
    for (const function &f : functions) {
      SCOPED_TRACE(std::string(c.name) + " " + f.name);
      space l = c.lscalar ? scalar(c.l[0]) : vec(c.l);
      space r = c.rscalar ? scalar(c.r[0]) : vec(c.r);
      push(l);
      push(r);
      EXPECT_EQ(run(f), c.want);
      // Nothing was written: both operands are as they were.
      EXPECT_EQ(sp->data_pointer, r.data_pointer);
      // The left operand lies one below the top. Its first item still having its old kind shows
      // that no result was written over it before the refusal.
      EXPECT_EQ(items(sp[-1])[0].kind, c.l[0].kind);
      pop();
      pop();
    }
  }
}

TEST_F(Compare, ResultFlags) {
  space l = vec({item_int(1), item_real(2.5)});
  // This mark is set on one operand only and must still reach the result. The mixture of integer
  // and real must not, because every item of the result is an integer.
  l.flags |= ISPROBABLE;
  push(l);
  push(scalar(item_int(2)));
  // ASSERT rather than EXPECT: after an error sp would still be the right operand, and the checks
  // below would examine that instead of a result.
  ASSERT_EQ(run(functions[0]), 0);
  EXPECT_EQ(sp->flags & (HASINTEGER | HASREAL | COMPLEXED | ISPROBABLE), HASINTEGER | ISPROBABLE);
  EXPECT_TRUE(sp->flags & ISVECTOR);
  pop();
  // Nested items: STRUCTURED and HASINTEGER.
  push(vec({nested(vec({item_int(1), item_int(2), item_int(3)})), item_int(5)}));
  push(scalar(item_int(2)));
  ASSERT_EQ(run(functions[0]), 0);
  EXPECT_EQ(sp->flags & (HASINTEGER | STRUCTURED | COMPLEXED), HASINTEGER | STRUCTURED);
  EXPECT_EQ(items(*sp)[0].kind, SUBARRAY);
  // The single 2 is compared with each item inside the nested array as well: 1 < 2 gives 1 and 2 <
  // 2 gives 0. The 5 beside it gives 0.
  EXPECT_EQ(items(*items(*sp)[0].sub)[0].i, 1);
  EXPECT_EQ(items(*items(*sp)[0].sub)[1].i, 0);
  EXPECT_EQ(items(*sp)[1].i, 0);
}

// A result written over an octonion array gives up each item's block.
TEST_F(Compare, OctonionBlocksInPlace) {
  element a = item_octo({1}), b = item_octo({2});
  addref(b.o);  // b's block is held elsewhere too
  // The pointer is kept apart because the result overwrites the item that holds it.
  double *b_block = b.o;
  space v = vec({a, b});
  push(v);
  push(scalar(item_real(1.5)));
  ASSERT_EQ(run(functions[0]), 0);
  EXPECT_EQ(sp->data_pointer, v.data_pointer);  // held once: written in place
  // The count was 2, one for the array and one for the test. Just the test's reference is left, so
  // the array's was given up once, neither skipped nor repeated.
  EXPECT_EQ(refcount(b_block), 1);
  EXPECT_EQ(items(*sp)[0].i, 1);
  EXPECT_EQ(items(*sp)[1].i, 0);
  // Writing the integer must also leave no old pointer in the name field.
  EXPECT_EQ(items(*sp)[1].name, nullptr);
  pop();
  dropref(b_block);
  // The same array as both operands (one block, two holders): a new
  // destination, and each holder's references go with it.
  element c = item_octo({3});
  addref(c.o);  // held elsewhere too
  double *c_block = c.o;
  space w = vec({c, item_octo({4})});
  // Both pushes put the same block on the stack, and each entry gives up a reference when it goes,
  // so a second one is needed.
  referencepoint(&w);
  push(w);
  push(w);
  ASSERT_EQ(run(functions[1]), 0);
  // The block has two holders, so it may not be overwritten while the other operand is still to be
  // read from it.
  EXPECT_NE(sp->data_pointer, w.data_pointer);
  // Both holders are gone, and with them the array's reference to c's block; what remains is the
  // reference taken above.
  EXPECT_EQ(refcount(c_block), 1);
  EXPECT_EQ(items(*sp)[0].i, 1);  // each item is not greater than itself
  EXPECT_EQ(items(*sp)[1].i, 1);
  pop();
  dropref(c_block);
  // A new destination block leaves what a remaining holder holds alone.
  element d = item_octo({3});
  double *d_block = d.o;
  // The second item is a deep copy, so each item of the array has a block of its own.
  space held = vec({d, copy_item(d)});
  // Stands for a holder outside the stack: the call uses up one reference and this one keeps the
  // array alive for the checks that follow.
  referencepoint(&held);
  push(held);
  push(scalar(item_int(1)));
  ASSERT_EQ(run(functions[3]), 0);
  EXPECT_NE(sp->data_pointer, held.data_pointer);
  // The array survives the call and still owns d's block. A count of 0 would mean that its items
  // were released although the result went to another block.
  EXPECT_EQ(refcount(d_block), 1);
  EXPECT_EQ(items(held)[0].kind, OCTONION);
  EXPECT_EQ(items(*sp)[0].i, 1);
  pop();
  // Gives up the extra reference, the array's last one.
  dereferencepoint(&held);
}

// Named items lose the mark, and the name's reference where it is counted.
TEST_F(Compare, NamedItemsInPlace) {
  element e = item_real(2);
  e.attributes = ATTR_NAMED;
  // The name gets a block of its own, which the item holds and has to let go when the result
  // replaces it.
  e.name = stringdup("two");
  space l = scalar(e);
  space r = scalar(item_int(3));
  addref(r.data_pointer);  // held elsewhere: the result goes over the left item
  push(l);
  push(r);
  ASSERT_EQ(run(functions[0]), 0);
  EXPECT_EQ(sp->data_pointer, l.data_pointer);
  // The call gave up the stack's reference to the right operand, so this releases the one added
  // above.
  dereferencepoint(&r);
  EXPECT_EQ(items(*sp)[0].attributes, 0);
  EXPECT_EQ(items(*sp)[0].name, nullptr);
  EXPECT_EQ(items(*sp)[0].i, 1);
}

// Counts of operations per pair, as LESS and the others state them.
TEST_F(Compare, FlopCounts) {
  // Runs f on two operands and returns the count it left in flopos. The expected numbers do not
  // build up from one call to the next, and each includes 1 for the call itself.
  auto flops_of = [&](const function &f, space l, space r) {
    push(l);
    push(r);
    EXPECT_EQ(run(f), 0);
    pop();
    return flopos;
  };
  const function &lt = functions[0], &ng = functions[1], &nl = functions[2], &gt = functions[3];
  // Ten equal items make the cost per item easy to read: 141 is 1 + 10 * 14, and 111 is 1 + 10 *
  // 11 when the integer is a single on the right.
  std::vector<element> c10(10, item_complex(3, 4)), i10(10, item_int(6)), r10(10, item_real(1));
  EXPECT_EQ(flops_of(lt, vec(c10), vec(i10)), 141u);
  EXPECT_EQ(flops_of(lt, vec(c10), scalar(item_int(6))), 111u);
  EXPECT_EQ(flops_of(lt, scalar(item_complex(3, 4)), vec(i10)), 141u);
  EXPECT_EQ(flops_of(lt, vec(c10), vec(c10)), 191u);
  EXPECT_EQ(flops_of(lt, vec(c10), scalar(item_complex(3, 4))), 181u);
  EXPECT_EQ(flops_of(lt, vec(r10), vec(r10)), 31u);
  // Two integers add nothing per item, so only the call's own 1 is left.
  EXPECT_EQ(flops_of(lt, vec(i10), vec(i10)), 1u);
  for (int form = 0; form < 3; ++form) {
    // Form 0 passes a single, the other forms a vector of one item; the count must not depend on
    // which. The item is made anew for every call, since the call consumes an octonion's block.
    auto make = [&](element e) { return form == 0 ? scalar(e) : vec({e}); };
    EXPECT_EQ(flops_of(lt, make(item_quat(1, 2, 3, 4)), scalar(item_quat(0, 0, 0, 0))), 32u);
    EXPECT_EQ(flops_of(lt, make(item_octo({0, 0, 0, 0, 0, 0, 0, -2})), scalar(item_octo({1}))),
              55u);
  }
  // A polar complex item against a real counts one less.
  EXPECT_EQ(flops_of(lt, vec({item_complex(3, 4, REPR_POLAR)}), vec({item_real(1)})), 11u);
  // The others count each side: 7 for a complex item (6 when zero), 8 and
  // 16 for quaternions and octonions, besides the sign functions.
  EXPECT_EQ(flops_of(ng, vec({item_complex(3, 4), item_complex(0, 0)}), scalar(item_int(5))), 14u);
  // The single quaternion is counted again for every one of the 1000 items: 8 for its magnitude
  // and 3 for its sign, where the first component is zero and the second decides.
  EXPECT_EQ(flops_of(nl, vec(std::vector<element>(1000, item_int(1))),
                     scalar(item_quat(0, -1, 0, 0))),
            1u + 1000 * (8 + 3));
  // 1 for the call, 16 for the octonion's magnitude, 2 for its sign, settled by the first
  // component, and 7 for the complex item.
  EXPECT_EQ(flops_of(gt, scalar(item_octo({1})), scalar(item_complex(1, 1))), 1u + 16 + 2 + 7);
}

// The same operands computed serially and split over four units give the
// same items and flags.
TEST_F(Compare, SplitRunsMatchSerialRuns) {
  // Builds n items of one of six mixes: integers, reals, complex items, octonions, kinds taking
  // turns, and integers with nested arrays among them.
  auto make = [](int which, u32 n, bool left) {
    std::vector<element> cells;
    for (u32 i = 0; i < n; ++i) {
      // The left side runs from 0 down to -36 and the right from 18 up to 54, both repeating every
      // 37 items. Item 36 is thus -36 against 54.
      i32 k = i32(i % 37) * (left ? 1 : -1) + (left ? 0 : 18);
      switch (which) {
        case 0: cells.push_back(item_int(k)); break;
        // NaN and infinities fall at the same indices on both sides, so the pairs of NaN with NaN
        // and of infinity with infinity are spread over the whole array.
        case 1: cells.push_back(item_real(i % 11 == 0 ? nan_ : i % 13 == 0 ? inf : k * 0.5)); break;
        case 2: cells.push_back(item_complex(k, 1)); break;
        case 3: cells.push_back(item_octo({double(k), 1, 2})); break;
        case 4:
          cells.push_back(i % 3 == 0 ? item_int(k) : i % 3 == 1 ? item_real(k) : item_quat(k, 1, 2, 3));
          break;
        default:
          // Every 50th item is nested, so ordinary and nested items lie side by side in both
          // operands.
          cells.push_back(i % 50 == 0 ? nested(vec({item_int(k), item_real(1)})) : item_int(k));
          break;
      }
    }
    return cells;
  };
  // Writes kind, value and representation of each item, so that a difference in any of them shows
  // in the string. For a nested item the two values inside stand for it.
  auto text = [](const space &v) {
    std::string s;
    for (u32 i = 0; i < v.elements; ++i) {
      const element &e = items(v)[i];
      s += e.kind == SUBARRAY ? "(" + std::to_string(items(*e.sub)[0].i) +
                                    std::to_string(items(*e.sub)[1].i) + ")"
                              : std::to_string(e.kind) + ":" + std::to_string(e.i) + ":" +
                                    std::to_string(e.representation) + " ";
    }
    return s;
  };
  // Each function goes through all six mixes; the helper gets the maker of operands, the call and
  // the text by which results are compared.
  for (const function &f : functions)
    split_matches_serial(f.name, 6, make, [&] { return run(f); }, text);
}

// ---- EQUIVALENT and NOTEQUIVALENT.

TEST(CompareRules, Distances) {
  // Two NaN are at distance 0 here, whereas magnitude_distance keeps them NaN, as the last check
  // shows.
  EXPECT_EQ(real_distance(nan_, nan_), 0);
  EXPECT_TRUE(std::isnan(real_distance(nan_, 1)));
  // Plain subtraction of equal infinities gives NaN, so they need a case of their own. Opposite
  // infinities subtract to an infinity, and the distance has to be the positive one in either
  // order.
  EXPECT_EQ(real_distance(inf, inf), 0);
  EXPECT_EQ(real_distance(-inf, -inf), 0);
  EXPECT_EQ(real_distance(inf, -inf), inf);  // whichever side each is on
  EXPECT_EQ(real_distance(-inf, inf), inf);
  EXPECT_EQ(real_distance(3, 3.25), 0.25);
  EXPECT_EQ(magnitude_distance(inf, inf), 0);
  EXPECT_TRUE(std::isnan(magnitude_distance(nan_, nan_)));
}

// The graded value of a pair in every form, by kind, representation and
// the exact value.
TEST_F(Compare, EquivalenceInEveryForm) {
  // With distance d below the tolerance, EQUIVALENT gives 1 - d and NOTEQUIVALENT gives d; from
  // the tolerance on they give 0 and 1. At 0.5, a distance of 0.25 thus gives 0.75 and 0.25.
  set_ct(tv::real_scalar(0.5));
  // `boolean` says whether the result is a boolean integer or a graded real. That follows from the
  // kinds and not from the value.
  struct eq_case {
    const char *name;
    element l, r;
    double eq;  // EQUIVALENT's value; NOTEQUIVALENT's is 1 - it or d
    double neq;
    bool boolean;
  };
  // 3 against 3.0 still gives a real 1, while 3 against 3 gives a boolean. In the row named sqrt7
  // the quaternion's magnitude is about 2.64575, so its distance from 2.5 is 0.14575 and the
  // graded value 0.85425.
  std::vector<eq_case> cases = {
      {"int int", item_int(3), item_int(3), 1, 0, true},
      {"int int differ", item_int(3), item_int(-5), 0, 1, true},
      {"ascii", item_char('A'), item_char('A'), 1, 0, true},
      {"int real", item_int(3), item_real(3.25), 0.75, 0.25, false},
      {"real int", item_real(3.25), item_int(3), 0.75, 0.25, false},
      {"equal is still graded", item_int(3), item_real(3.0), 1, 0, false},
      {"at the tolerance", item_int(3), item_real(3.5), 0, 1, false},
      {"two NaN", item_real(nan_), item_real(nan_), 1, 0, false},
      {"one NaN", item_real(nan_), item_real(3), 0, 1, false},
      {"inf inf", item_real(inf), item_real(inf), 1, 0, false},
      {"inf -inf", item_real(inf), item_real(-inf), 0, 1, false},
      {"-inf inf", item_real(-inf), item_real(inf), 0, 1, false},
      {"complex int", item_complex(3, 4), item_int(5), 1, 0, false},
      {"complex real shortcut", item_complex(3, 0), item_real(3.25), 0.75, 0.25, false},
      {"complex complex", item_complex(4, 3), item_complex(3, -4), 1, 0, false},
      {"complex negative", item_complex(-3, 4), item_int(5), 0, 1, false},
      {"complex NaN parts", item_complex(1.25, nan_), item_complex(1, nan_), 0.75, 0.25, false},
      {"quat sqrt7", item_real(2.5), item_quat(1, 1, 1, 2), 0.8542486889354093,
       0.14575131106459072, false},
      {"quat real shortcut", item_quat(1, 0, 0, 0), item_real(1.4), 0.6000000000000001,
       0.3999999999999999, false},
      {"quat inf shortcut", item_quat(inf, 0, 0, 0), item_real(inf), 1, 0, false},
      {"quat -inf shortcut", item_quat(inf, 0, 0, 0), item_real(-inf), 0, 1, false},
      {"quat complex NaN case", item_quat(nan_, 1, 0, 0), item_complex(nan_, 1), 1, 0, false},
      {"quat NaN component", item_quat(0, nan_, 0, 0), item_int(0), 0, 1, false},
      {"quat overflow", item_quat(1e200, 1, 0, 0), item_real(1e200), 1, 0, false},
      {"two infinite quats", item_quat(inf, 0, 0, 0), item_quat(inf, 0, 0, 0), 1, 0, false},
  };
  for (eq_case &c : cases) {
    for (int which = 0; which < 2; ++which) {
      const function &f = which ? notequivalent_f : equivalent_f;
      double want = which ? c.neq : c.eq;
      SCOPED_TRACE(std::string(c.name) + " " + f.name);
      // Form 0 is two singles, 1 two vectors, 2 a single on the left only and 3 a single on the
      // right only. No case holds an octonion, so the items can be reused without copy_item.
      for (int form = 0; form < 4; ++form) {
        SCOPED_TRACE(form);
        space l = form == 0 || form == 2 ? scalar(c.l) : vec({c.l, c.l});
        space r = form == 0 || form == 3 ? scalar(c.r) : vec({c.r, c.r});
        push(l);
        push(r);
        ASSERT_EQ(run(f), 0);
        for (u32 i = 0; i < sp->elements; ++i) {
          const element &e = items(*sp)[i];
          EXPECT_EQ(e.attributes, 0);
          if (c.boolean) {
            EXPECT_EQ(e.kind, INTEGER);
            EXPECT_EQ(e.representation, REPR_BOOLEAN);
            EXPECT_EQ(e.i, i32(want));
          } else {
            EXPECT_EQ(e.kind, REAL);
            EXPECT_EQ(e.representation, REPR_LOGICAL);
            // The match is exact, not within a few units in the last place, which is why some
            // expected values are spelled out to 16 or 17 digits.
            EXPECT_EQ(e.r, want);
          }
        }
        EXPECT_EQ(sp->flags & (HASINTEGER | HASREAL | COMPLEXED), c.boolean ? HASINTEGER : HASREAL);
        pop();
      }
    }
  }
}

TEST_F(Compare, EquivalenceOfOctonions) {
  set_ct(tv::real_scalar(0.5));
  // `flops` leaves out the 1 that each call counts for itself; the loop adds it back.
  struct octo_case {
    const char *name;
    element l, r;
    double want;
    u64 flops;
  };
  // Counts of operations as the pairs state them, the call's own 1 apart.
  std::vector<octo_case> cases = {
      {"real shortcut", item_octo({1}), item_int(1), 1, 0},
      {"real shortcut 1.4", item_octo({1}), item_real(1.4), 0.6000000000000001, 0},
      {"by magnitude", item_octo({-3, 0, 4}), item_int(-5), 1, 17},
      {"last component", item_octo({0, 0, 0, 0, 0, 0, 0, -2}), item_real(-2), 1, 31},
      {"two octonions", item_octo({3, 4}), item_octo({0, 0, 0, 0, 5}), 1, 44},
      {"two zero octonions", item_octo({}), item_octo({}), 1, 64},
      {"against a complex", item_octo({1, 1, 1}), item_complex(1, 1), 0.682162754804218, 25},
      {"zero quaternion", item_octo({}), item_quat(0, 0, 0, 0), 1, 48},
      {"NaN component", item_octo({0, nan_}), item_int(0), 0, 20},
      {"complex NaN case", item_octo({1, nan_}), item_complex(1.25, nan_), 0.75, 0},
  };
  for (octo_case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs once, so its own items go to the stack and their blocks leave with them; no
    // copies are needed.
    push(scalar(c.l));
    push(vec({c.r}));
    ASSERT_EQ(run(equivalent_f), 0);
    EXPECT_EQ(items(*sp)[0].kind, REAL);
    // Examples: (-3, 0, 4) has signed magnitude -5 and matches the integer -5 fully, while (1, 1,
    // 1) against complex (1, 1) gives 1 - (sqrt 3 - sqrt 2), about 0.682.
    EXPECT_EQ(items(*sp)[0].r, c.want);
    EXPECT_EQ(flopos, 1 + c.flops);
    pop();
  }
  // Written over an octonion array in place, each item gives up its block.
  element a = item_octo({2});
  addref(a.o);
  double *block = a.o;
  space v = vec({a, item_octo({3})});
  push(v);
  push(scalar(item_real(2)));
  ASSERT_EQ(run(equivalent_f), 0);
  EXPECT_EQ(sp->data_pointer, v.data_pointer);
  EXPECT_EQ(refcount(block), 1);
  // 2 against 2 gives 1. The item beside it, 3 against 2, is at distance 1, beyond the tolerance
  // of 0.5, and gives 0.
  EXPECT_EQ(items(*sp)[0].r, 1);
  EXPECT_EQ(items(*sp)[1].r, 0);
  pop();
  dropref(block);
}

TEST_F(Compare, EquivalenceCounts) {
  set_ct(tv::real_scalar(0.5));
  auto flops_of = [&](const function &f, space l, space r) {
    push(l);
    push(r);
    EXPECT_EQ(run(f), 0);
    pop();
    return flopos;
  };
  // The count depends on the values too: 5 against (3, 4, 0, 0) costs 10 beyond the call's 1, and
  // -5 against (-3, 4, 0, 0) only 9.
  EXPECT_EQ(flops_of(equivalent_f, scalar(item_int(5)), scalar(item_quat(3, 4, 0, 0))), 11u);
  EXPECT_EQ(flops_of(equivalent_f, scalar(item_int(-5)), scalar(item_quat(-3, 4, 0, 0))), 10u);
  EXPECT_EQ(flops_of(notequivalent_f, scalar(item_quat(1, 2, 3, 4)), scalar(item_quat(4, 3, 2, 1))),
            21u);
  // Three items at 10 each and 1 for the call, in step with the 11 of the single pair above.
  EXPECT_EQ(flops_of(equivalent_f, vec({item_int(5), item_int(5), item_int(5)}),
                     scalar(item_quat(3, 4, 0, 0))),
            31u);
  EXPECT_EQ(flops_of(equivalent_f, vec({item_quat(3, 4, 0, 1), item_quat(0, 0, 0, 0)}),
                     scalar(item_complex(0, 0))),
            1u + 16 + 22);
  EXPECT_EQ(flops_of(equivalent_f, scalar(item_complex(1, 2)), scalar(item_complex(0, 0))), 14u);
  // Pairs of reals and integers add nothing, also when the left operand mixes the two kinds.
  EXPECT_EQ(flops_of(equivalent_f, vec({item_real(1), item_int(2)}), scalar(item_real(1))), 1u);
}

TEST_F(Compare, EquivalenceResultFlags) {
  // Booleans and graded reals side by side make the result COMPLEXED.
  space l = vec({item_int(1), item_real(2.5)});
  l.flags |= ISPROBABLE;
  push(l);
  push(scalar(item_int(1)));
  // The tolerance is the 1e-15 of SetUp. The integer pair 1 and 1 gives a boolean 1; 2.5 against 1
  // is far outside and gives a real 0.
  ASSERT_EQ(run(equivalent_f), 0);
  EXPECT_EQ(sp->flags & (HASINTEGER | HASREAL | COMPLEXED | ISPROBABLE),
            HASINTEGER | HASREAL | COMPLEXED | ISPROBABLE);
  EXPECT_EQ(items(*sp)[0].kind, INTEGER);
  EXPECT_EQ(items(*sp)[1].kind, REAL);
  EXPECT_EQ(items(*sp)[1].r, 0);
}

// NOTEQUIVALENT refuses every octonion, before anything is written.
TEST_F(Compare, NotEquivalentRefusesOctonions) {
  // Laid out like the refusals of the comparisons: only the first item is used where a side is
  // marked as a single.
  struct refusal {
    const char *name;
    std::vector<element> l, r;
    bool lscalar, rscalar;
    int want;
  };
  // A function rather than a shared element, because every array must own the blocks of its
  // octonions.
  auto O = [] { return item_octo({1}); };
  element N = item_int(1), R = item_real(2.5), A = item_char('a');
  // The code depends on the other operand's kind as well: octonion arrays on the left give 162
  // against reals and 994 against integers.
  std::vector<refusal> cases = {
      {"octonion single against integers", {O()}, {N, N}, true, false, 994},
      {"integers against an octonion single", {N, N}, {O()}, false, true, 994},
      {"arrays, octonions right", {N, N}, {O(), O()}, false, false, 162},
      {"arrays, octonions left of reals", {O(), O()}, {R, R}, false, false, 162},
      {"arrays, octonions left of integers", {O(), O()}, {N, N}, false, false, 994},
      {"mixed, octonion inside", {N, O()}, {N, R}, false, false, 994},
      {"ascii single first", {O(), N}, {A}, false, true, 162},
      {"EQUIVALENT ascii", {A, A}, {O(), O()}, false, false, 162},
  };
  for (refusal &c : cases) {
    SCOPED_TRACE(c.name);
    // The search is limited to position 0, so this tests for a prefix: a case whose name starts
    // with EQUIVALENT runs that function, the others run NOTEQUIVALENT.
    const function &f = std::string(c.name).rfind("EQUIVALENT", 0) == 0 ? equivalent_f : notequivalent_f;
    space l = c.lscalar ? scalar(c.l[0]) : vec(c.l);
    space r = c.rscalar ? scalar(c.r[0]) : vec(c.r);
    push(l);
    push(r);
    EXPECT_EQ(run(f), c.want);
    // Both operands must still be in place after the refusal, which is also why two pops follow.
    EXPECT_EQ(sp->data_pointer, r.data_pointer);
    EXPECT_EQ(items(sp[-1])[0].kind, c.l[0].kind);
    pop();
    pop();
  }
}

TEST_F(Compare, EquivalenceSplitRunsMatchSerialRuns) {
  set_ct(tv::real_scalar(0.5));
  auto make = [](int which, u32 n, bool left) {
    std::vector<element> cells;
    for (u32 i = 0; i < n; ++i) {
      // The left side steps through 0 to 1.5 by quarters and the right side lies 0.125 above it,
      // within the tolerance of 0.5, so ordinary pairs grade to 0.875 rather than to a plain 0 or
      // 1.
      double k = double(i % 7) * 0.25 + (left ? 0 : 0.125);
      switch (which) {
        case 0: cells.push_back(item_int(i32(i % 5))); break;
        // The infinities have opposite signs on the two sides, so these pairs are infinitely far
        // apart, while the NaN pairs count as equal.
        case 1: cells.push_back(item_real(i % 11 == 0 ? nan_ : i % 13 == 0 ? (left ? inf : -inf) : k)); break;
        // Two of three items have a zero imaginary part, so items that are real in value alternate
        // with properly complex ones.
        case 2: cells.push_back(item_complex(k, i % 3 ? 0.0 : 1.0)); break;
        case 3: cells.push_back(item_quat(k, 0, i % 2 ? 0.0 : 1.0, 0)); break;
        case 4: cells.push_back(i % 2 ? item_int(i32(i % 3)) : item_real(k)); break;
        default:
          cells.push_back(i % 50 == 0 ? nested(vec({item_int(1), item_real(k)})) : item_int(i32(i % 3)));
          break;
      }
    }
    return cells;
  };
  // Graded reals are written by value and booleans by kind and value. Of a nested item only the
  // kind of its first result is written.
  auto text = [](const space &v) {
    std::string s;
    for (u32 i = 0; i < v.elements; ++i) {
      const element &e = items(v)[i];
      if (e.kind == SUBARRAY)
        s += "(" + std::to_string(items(*e.sub)[0].kind) + ")";
      else if (e.kind == REAL)
        s += std::to_string(e.r) + " ";
      else
        s += std::to_string(e.kind) + ":" + std::to_string(e.i) + " ";
    }
    return s;
  };
  for (const function *f : {&equivalent_f, &notequivalent_f})
    split_matches_serial(f->name, 6, make, [&] { return run(*f); }, text);
}

}  // namespace
