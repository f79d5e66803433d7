// MULTIPLY and DIVIDE through the dyadic frame: result kinds, forms and
// attributes of items, the rules that depend on the operand form, refused
// values, octonion blocks, flop counts, and serial against split runs.
// Expected values are worked by hand from the rules (Hamilton's product,
// L·conj(R)/N) or are plain IEEE arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/coprocessor.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/primitives.h"
#include "core/refderef.h"
#include "tests/unit/test_values.h"

namespace {

using dyadic_fn = void (*)(space **, space *, space *, int);
using tv::describe;
using tv::describe_value;
using tv::item_char;
using tv::item_complex;
using tv::item_int;
using tv::item_octo;
using tv::item_quat;
using tv::item_real;
using tv::nested;
using tv::scalar;
using tv::vec;

// One record per function serves every test. The run method picks between the two, and a record is
// all that tells it which instruction is being executed.
space multiply_record = tv::record_of(OP_MULTIPLY);
space divide_record = tv::record_of(OP_DIVIDE);

// Builds the quaternion in the REPR_NUMBER form, which prints as p8, so that expected texts such
// as k7p8a0 can be compared directly.
element quat(double a, double b, double c, double d) {
  element e = item_quat(a, b, c, d, REPR_NUMBER);
  return e;
}

// Runs one dyadic function on the two values on top of the stack and turns the outcome into text.
// The three helpers build on each other: item_result calls result for each operand form, and
// result calls run. The tests that look at flags, counts or blocks push their operands themselves
// and call run directly.
class MulDiv : public tv::WorkerTest {
 protected:
  // Returns 0 on success, otherwise the error code. The left operand must be pushed first. The
  // function gets the address of sp because it moves the stack: on success one result stands where
  // two operands were, while after an error both operands are still there. Any function other than
  // multiply is given the divide record.
  int run(dyadic_fn fn, int work_mode = 0) {
    space *pc = fn == multiply ? &multiply_record : &divide_record;
    return tv::guarded([&] { fn(&sp, pc, quads, work_mode); });
  }
  // L fn R as a description of the result, or "error N".
  std::string result(dyadic_fn fn, space l, space r) {
    return result_text(l, r, [&] { return run(fn); }, describe_value, true);
  }
  // The item of L fn R in all three forms; they must agree.
  std::string item_result(dyadic_fn fn, const element &l, const element &r) {
    // The scalar result fixes the expected item text: "[k4p8a0:6]" loses its brackets and becomes
    // "k4p8a0:6". This works only for pairs that succeed, since an error text has no brackets to
    // strip. The items are copied into several operands without a further hold on them, so they
    // must not own a block, as octonions and nested items do.
    std::string one = result(fn, scalar(l), scalar(r));
    std::string want2 = one.substr(1, one.size() - 2);
    // Vector by vector, then scalar by vector, then vector by scalar. Two equal items must give
    // the scalar's result twice, in kind, form and attributes as well as value.
    EXPECT_EQ(result(fn, vec({l, l}), vec({r, r})), "[" + want2 + " " + want2 + "]");
    EXPECT_EQ(result(fn, scalar(l), vec({r, r})), "[" + want2 + " " + want2 + "]");
    EXPECT_EQ(result(fn, vec({l, l}), scalar(r)), "[" + want2 + " " + want2 + "]");
    return want2;
  }
};

// The wanted result is a whole element rather than a number, so a case also pins the kind, the
// form and the attributes.
struct pair_case {
  const char *name;
  dyadic_fn fn;
  element l, r, want;
};

TEST_F(MulDiv, KindsOfTheResultInEveryForm) {
  double inf = INFINITY, nan = std::nan("");
  // Worked bounds: 46340 squared is 2147395600 and still fits an integer, while 46341 squared is
  // 2147488281 and does not. A product of exactly -2^31 would fit but is expected as a real. A
  // quotient stays an integer only when it is whole and not negative, so 6/3 and -6/-3 give 2 but
  // -6/3 gives the real -2. For (3,7)/(2,5) the numerator is (3+7i)(2-5i) = 41-i and the divisor
  // 4+25 = 29.
  std::vector<pair_case> cases = {
      {"int*int", multiply, item_int(46340), item_int(46340), item_int(2147395600)},
      {"int*int past the bound", multiply, item_int(46341), item_int(46341),
       item_real(2147488281.0)},
      {"int*int to -2^31 is a real", multiply, item_int(65536), item_int(-32768),
       item_real(-2147483648.0)},
      {"boolean*boolean is a number", multiply, item_int(1, REPR_BOOLEAN),
       item_int(1, REPR_BOOLEAN), item_int(1)},
      {"0*inf", multiply, item_int(0), item_real(inf), item_real(0)},
      {"nan*0", multiply, item_real(nan), item_int(0), item_real(0)},
      {"-0*3.5 is +0", multiply, item_real(-0.0), item_real(3.5), item_real(0)},
      {"nan*2", multiply, item_real(nan), item_real(2), item_real(nan)},
      {"char*1", multiply, item_char('a'), item_int(1), item_char('a')},
      {"0*char", multiply, item_int(0), item_char('a'), item_char(' ')},
      {"complex*int keeps its form", multiply, item_complex(1, 2, REPR_CARTESIAN, ATTR_HIDDEN),
       item_int(3), item_complex(3, 6, REPR_CARTESIAN, ATTR_HIDDEN)},
      {"complex*complex drops HIDDEN", multiply, item_complex(1, 2, REPR_CARTESIAN, ATTR_HIDDEN),
       item_complex(1, 1), item_complex(-1, 3, REPR_CARTESIAN, 0)},
      {"(-3,-0)*(2,0) has +0", multiply, item_complex(-3, -0.0), item_complex(2, 0),
       item_complex(-6, 0)},
      {"the infinity rule", multiply, item_complex(nan, 1), item_complex(1, 1),
       item_complex(inf, inf)},
      {"no infinity rule with a zero part", multiply, item_complex(inf, 0), item_complex(0, 1),
       item_complex(nan, inf)},
      {"left form kept", multiply, item_complex(1, 1, REPR_LOGICAL), item_complex(1, 1, REPR_NUMBER),
       item_complex(0, 2, REPR_LOGICAL)},
      {"quat*quat", multiply, quat(1, 2, 3, 4), quat(5, 6, 7, 8), quat(-60, 12, 30, 24)},
      {"complex*quat", multiply, item_complex(0, 1), quat(0, 0, 1, 0), quat(0, 0, 0, 1)},
      {"quat*complex", multiply, quat(0, 0, 1, 0), item_complex(0, 1), quat(0, 0, 0, -1)},
      {"7/2", divide, item_int(7), item_int(2), item_real(3.5)},
      {"6/3", divide, item_int(6), item_int(3), item_int(2)},
      {"-6/3 is a real", divide, item_int(-6), item_int(3), item_real(-2)},
      {"6/-3 is a real", divide, item_int(6), item_int(-3), item_real(-2)},
      {"-6/-3", divide, item_int(-6), item_int(-3), item_int(2)},
      {"0/-5 is the integer 0", divide, item_int(0), item_int(-5), item_int(0)},
      {"1/0", divide, item_int(1), item_int(0), item_real(inf)},
      {"0/0", divide, item_int(0), item_int(0), item_real(nan)},
      {"-2^31/-1", divide, item_int(-2147483647 - 1), item_int(-1), item_real(2147483648.0)},
      {"-2^31/1", divide, item_int(-2147483647 - 1), item_int(1), item_real(-2147483648.0)},
      {"4/2.0", divide, item_int(4), item_real(2), item_real(2)},
      {"1/-0.0", divide, item_int(1), item_real(-0.0), item_real(-inf)},
      {"nan/nan", divide, item_real(nan), item_real(nan), item_real(nan)},
      {"(3,7)/(2,5)", divide, item_complex(3, 7), item_complex(2, 5),
       item_complex(41.0 / 29, -1.0 / 29)},
      {"(3,0)/(2,0) has +0", divide, item_complex(3, 0), item_complex(2, -0.0),
       item_complex(1.5, 0)},
      {"(3,7)/(0,0)", divide, item_complex(3, 7), item_complex(0, 0), item_complex(nan, nan)},
      {"complex/int keeps HIDDEN", divide, item_complex(3, 7, REPR_CARTESIAN, ATTR_HIDDEN),
       item_int(2), item_complex(1.5, 3.5, REPR_CARTESIAN, ATTR_HIDDEN)},
      {"q/q is 1, no narrowing", divide, quat(1, 2, 3, 4), quat(1, 2, 3, 4), quat(1, 0, 0, 0)},
      {"i/j", divide, quat(0, 1, 0, 0), quat(0, 0, 1, 0), quat(0, 0, 0, -1)},
  };
  for (const pair_case &c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing texts lets NaN match NaN, which a comparison of doubles would not, and it tells -0
    // from 0, which a comparison of doubles would not do either.
    EXPECT_EQ(item_result(c.fn, c.l, c.r), describe(c.want));
  }
}

TEST_F(MulDiv, NamedComplexItemsGiveUnnamedProducts) {
  // A complex scalar marked as named: the products carry no name.
  element z = item_complex(1, 2, REPR_CARTESIAN, ATTR_NAMED | ATTR_PROBABLE);
  // The item has the ATTR_NAMED mark but no name block, so no count of a name needs balancing
  // here.
  z.name = nullptr;
  for (dyadic_fn fn : {multiply, divide}) {
    std::string got = result(fn, vec({item_int(2), item_int(4)}), scalar(z));
    // ATTR_NAMED prints as 16384 and ATTR_PROBABLE as 1. The colon in the next check asks for an
    // attribute value of exactly 1, so an item holding both marks, printed as a16385, would not
    // satisfy it.
    EXPECT_EQ(got.find("a16384"), std::string::npos) << got;
    EXPECT_NE(got.find("a1:"), std::string::npos) << got;
  }
}

TEST_F(MulDiv, AttributesComeFromTheSingleItem) {
  // ATTR_PROBABLE (and not ATTR_R) of the single item, or of the left
  // item when neither is single.
  element p = item_int(3, REPR_NUMBER, ATTR_PROBABLE | ATTR_R), q = item_real(2);
  // Here the single item is q, which has no attributes, so the mark of p is lost. In the next two
  // lines p is the left item of two vectors and then the single item, and its mark is kept. The
  // result reads a1 and not a257 because ATTR_R is dropped.
  EXPECT_EQ(result(multiply, vec({p, p}), scalar(q)), "[k5p8a0:6 k5p8a0:6]");
  EXPECT_EQ(result(multiply, vec({p, p}), vec({q, q})), "[k5p8a1:6 k5p8a1:6]");
  EXPECT_EQ(result(multiply, scalar(p), vec({q, q})), "[k5p8a1:6 k5p8a1:6]");
}

TEST_F(MulDiv, ProductsOfRefusedCharactersLeaveTheOperands) {
  // Only the third pair is refused: a character times 1 or 0 is allowed, but times 2 is not. The
  // error therefore comes after two items that could be computed, and the texts taken beforehand
  // show whether either operand was touched.
  push(vec({item_char('a'), item_char('b'), item_char('c')}));
  push(vec({item_int(1), item_int(0), item_int(2)}));
  std::string l = describe_value(sp[-1]), r = describe_value(*sp);
  EXPECT_EQ(run(multiply), 149);
  EXPECT_EQ(describe_value(sp[-1]), l);
  EXPECT_EQ(describe_value(*sp), r);
  // After an error both operands are still on the stack, so two values must be popped, not one.
  pop();
  pop();
  // The integer 1 keeps a character, but the real 1 is refused.
  EXPECT_EQ(result(multiply, vec({item_char('a')}), scalar(item_real(1))), "error 162");
  EXPECT_EQ(result(multiply, scalar(item_char('a')), scalar(item_char('a'))), "error 162");
  EXPECT_EQ(result(divide, scalar(item_char('a')), scalar(item_int(1))), "error 17");
  element u{};
  u.kind = UNICODE;
  u.u = 0x263A;
  // The multiplier 1 that is accepted with an ASCII character does not help a unicode one, and the
  // error code differs too.
  EXPECT_EQ(result(multiply, vec({u}), scalar(item_int(1))), "error 17");
}

TEST_F(MulDiv, MixedQuotientsAreComplexed) {
  push(vec({item_int(6), item_int(7)}));
  push(vec({item_int(3), item_int(2)}));
  ASSERT_EQ(run(divide), 0);
  // 6/3 is the integer 2 and 7/2 the real 3.5, so the result holds both kinds and must carry both
  // kind flags along with COMPLEXED.
  EXPECT_EQ(sp->flags & (HASINTEGER | HASREAL | COMPLEXED), HASINTEGER | HASREAL | COMPLEXED);
  EXPECT_EQ(items(*sp)[0].kind, INTEGER);
  EXPECT_EQ(items(*sp)[1].kind, REAL);
  // One real quotient counts one, plus one for the call.
  EXPECT_EQ(flopos, 2u);
}

TEST_F(MulDiv, InPlaceQuotientsKeepTheItemsForm) {
  push(vec({item_int(1, REPR_BINARY, ATTR_NAMED | ATTR_PROBABLE), item_int(0, REPR_BINARY)}));
  push(scalar(item_int(2)));
  ASSERT_EQ(run(divide), 0);
  // The item 1 becomes the real 0.5 but keeps its REPR_BINARY form, p4, and its ATTR_PROBABLE
  // mark, although the single item 2 has neither. Only the name mark goes. The item 0 divides
  // evenly and stays an integer.
  EXPECT_EQ(describe_value(*sp), "[k5p4a1:0.5 k4p4a0:0]");
  dereferencepoint(sp);
  *sp-- = space{};
  // A quotient is no truth value.
  push(vec({item_int(1, REPR_BOOLEAN, ATTR_PROBABLE), item_int(0, REPR_LOGICAL)}));
  push(scalar(item_int(2)));
  ASSERT_EQ(run(divide), 0);
  // Unlike REPR_BINARY above, the boolean and logical forms turn into plain numbers, p8, and the
  // ATTR_PROBABLE mark of the boolean item goes as well.
  EXPECT_EQ(describe_value(*sp), "[k5p8a0:0.5 k4p8a0:0]");
}

TEST_F(MulDiv, FlopCounts) {
  struct flop_case {
    const char *name;
    dyadic_fn fn;
    element l, r;
    // Operations on the items alone; the one counted for the call is added in the check.
    u64 flops;
  };
  // The counts depend on which parts are zero. A full complex product takes four multiplications
  // and two additions, 6, but (3,0) times (1,2) needs only two multiplications. A complex quotient
  // takes those 6, then 3 for the divisor's squared length and 2 divisions, 11 in all. A NaN part
  // is not zero, so it takes the longer path.
  std::vector<flop_case> cases = {
      {"int*int", multiply, item_int(2), item_int(3), 0},
      {"int*real", multiply, item_int(2), item_real(3), 1},
      {"complex, both parts", multiply, item_complex(3, 4), item_complex(1, 2), 6},
      {"complex, zero part", multiply, item_complex(3, 0), item_complex(1, 2), 2},
      {"quat, both fourth zero", multiply, quat(1, 2, 3, 0), quat(2, 1, 5, 0), 14},
      {"quat, NaN fourth counts", multiply, quat(1, 0, 0, NAN), quat(1, 0, 0, 0), 20},
      {"quat*quat", multiply, quat(1, 2, 3, 4), quat(5, 6, 7, 8), 28},
      {"complex*quat", multiply, item_complex(3, 4), quat(1, 2, 5, 6), 12},
      {"octo*octo", multiply, item_octo({1}), item_octo({2}), 120},
      {"octo*quat", multiply, item_octo({1}), quat(1, 0, 0, 0), 59},
      {"quat*octo", multiply, quat(1, 0, 0, 0), item_octo({1}), 56},
      {"octo*complex", multiply, item_octo({1}), item_complex(1, 1), 26},
      {"complex*octo", multiply, item_complex(1, 1), item_octo({1}), 24},
      {"int/int whole", divide, item_int(6), item_int(3), 0},
      {"int/int", divide, item_int(7), item_int(2), 1},
      {"complex/complex", divide, item_complex(3, 7), item_complex(2, 5), 11},
      {"(3,0)/(2,5)", divide, item_complex(3, 0), item_complex(2, 5), 7},
      {"(3,7)/(2,0)", divide, item_complex(3, 7), item_complex(2, 0), 5},
      {"int/complex", divide, item_int(3), item_complex(2, 5), 8},
      {"q/q 0 0", divide, quat(1, 2, 3, 0), quat(2, 1, 5, 0), 26},
      {"q/q 0 r", divide, quat(1, 2, 3, 0), quat(2, 1, 5, 4), 34},
      {"q/q l 0", divide, quat(1, 2, 3, 6), quat(2, 1, 5, 0), 31},
      {"q/q", divide, quat(1, 2, 3, 6), quat(2, 1, 5, 4), 42},
      {"int/quat", divide, item_int(3), quat(1, 1, 1, 1), 18},
      {"quat/complex", divide, quat(2, 1, 5, 4), item_complex(6, 1), 20},
      {"complex/quat", divide, item_complex(6, 1), quat(2, 1, 5, 4), 26},
      {"octo/int", divide, item_octo({2}), item_int(2), 8},
      {"int/octo", divide, item_int(2), item_octo({2}), 38},
      {"octo/complex", divide, item_octo({2}), item_complex(1, 1), 37},
      {"complex/octo", divide, item_complex(1, 1), item_octo({2}), 54},
      {"octo/quat", divide, item_octo({2}), quat(1, 1, 1, 1), 74},
      {"quat/octo", divide, quat(1, 1, 1, 1), item_octo({2}), 86},
      {"octo/octo", divide, item_octo({2}), item_octo({1, 1}), 150},
  };
  for (flop_case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each item is pushed once only, because the octonion cases own a block that goes with the
    // operand.
    push(vec({c.l}));
    push(vec({c.r}));
    ASSERT_EQ(run(c.fn), 0);
    // This compares the total and not a difference, so flopos has to start from zero for every
    // run.
    EXPECT_EQ(flopos, 1 + c.flops);
    pop();
  }
}

TEST_F(MulDiv, OctonionBlocksWrittenOnlyWhenHeldOnce) {
  for (dyadic_fn fn : {multiply, divide}) {
    element a = item_octo({4}), b = item_octo({8});
    // The extra hold stands for the other value. Without it the function could write over b's
    // block as it does over a's.
    addref(b.o);  // b's block is shared with another value
    double *a_block = a.o, *b_block = b.o;
    push(vec({a, b}));
    push(scalar(item_int(2)));
    ASSERT_EQ(run(fn), 0);
    double want_a = fn == multiply ? 8 : 2, want_b = fn == multiply ? 16 : 4;
    EXPECT_EQ(items(*sp)[0].o, a_block);
    EXPECT_EQ(a_block[0], want_a);
    EXPECT_NE(items(*sp)[1].o, b_block);
    EXPECT_EQ(b_block[0], 8);  // the other holder's octonion is unchanged
    // The result has given up its hold on the shared block, so only the one taken by this test
    // remains, and it is dropped below.
    EXPECT_EQ(refcount(b_block), 1);
    EXPECT_EQ(items(*sp)[1].o[0], want_b);
    dropref(b_block);
    pop();
  }
  // A quaternion vector held once, times an octonion scalar: the result
  // goes over the quaternions' block with new component blocks.
  push(vec({quat(0, 1, 0, 0), quat(0, 0, 1, 0)}));
  // The single 1 is the fifth component, e4.
  push(scalar(item_octo({0, 0, 0, 0, 1})));
  ASSERT_EQ(run(multiply), 0);
  EXPECT_EQ(describe_value(*sp),
            "[k8p8a0:0,0,0,0,0,1,0,0 k8p8a0:0,0,0,0,0,0,1,0]");  // i e4 = e5, j e4 = e6
}

TEST_F(MulDiv, NestedProductsKeepTheOrderOfFactors) {
  element j = quat(0, 0, 1, 0);
  // Builds a fresh value on each call, since each result call uses up its operands.
  auto inner = [] { return vec({quat(0, 1, 0, 0), quat(0, 0, 0, 1)}); };
  // j (i k) = (j i, j k) = (-k, i); (i k) j = (k, -i).
  EXPECT_EQ(result(multiply, scalar(j), vec({nested(inner()), item_int(2)})),
            "[k1p0a0:[k7p8a0:0,0,0,-1 k7p8a0:0,1,0,0] k7p8a0:0,0,2,0]");
  EXPECT_EQ(result(multiply, vec({nested(inner()), item_int(2)}), scalar(j)),
            "[k1p0a0:[k7p8a0:0,0,0,1 k7p8a0:0,-1,0,0] k7p8a0:0,0,2,0]");
  // Nested values of two and three items do not match in length, and the whole product is refused.
  EXPECT_EQ(result(multiply, vec({nested(vec({item_int(1), item_int(2)}))}),
                   vec({nested(vec({item_int(1), item_int(2), item_int(3)}))})),
            "error 17");
  // A nested value held elsewhere is left as it was.
  space shared = vec({nested(vec({item_real(6), item_real(8)})), item_int(4)});
  std::string before = describe_value(shared);
  // Takes a hold for this test, so the value outlives the call that releases its operands and the
  // function may not write into it, at either level.
  referencepoint(&shared);
  EXPECT_EQ(result(divide, shared, scalar(item_int(2))),
            "[k1p0a0:[k5p8a0:3 k5p8a0:4] k4p8a0:2]");
  EXPECT_EQ(describe_value(shared), before);
  dereferencepoint(&shared);
}

// The same operands computed serially and split over four units give the
// same items, kinds and flags.
TEST_F(MulDiv, SplitRunsMatchSerialRuns) {
  // Makes n items of one mix, with different numbers on the left and right. The mixes are chosen
  // to hit changes of path within a single run.
  auto make = [](int which, u32 n, bool left) {
    std::vector<element> cells;
    for (u32 i = 0; i < n; ++i) {
      // Runs 1, 8, 15 on the left and 1, -2, -5 on the right, so signs differ between the
      // operands.
      i32 k = i32(i) * (left ? 7 : -3) + 1;
      switch (which) {
        // Item 0 is 131072 on both sides, and its product 2^34 becomes a real among integers. On
        // the right, item 17 is -50 % 50 = 0, which gives a division by zero.
        case 0: cells.push_back(item_int(i % 97 == 0 ? 65536 * (k % 100 + 1) : k % 50)); break;
        case 1: cells.push_back(item_real(i % 13 == 0 ? NAN : k * 0.5)); break;
        // The second part alternates between 0 and 1, so paths for a zero part and for two nonzero
        // parts both occur, in two forms.
        case 2: cells.push_back(item_complex(k, i % 2, i % 3 ? REPR_CARTESIAN : REPR_POLAR)); break;
        case 3: cells.push_back(item_octo({double(k), 1, 2})); break;
        case 4:
          cells.push_back(i % 4 == 0 ? item_int(k) : i % 4 == 1 ? item_real(k) : i % 4 == 2 ? quat(k, 1, 2, i % 5) : item_complex(k, 2));
          break;
        default:
          // The nested items sit at the same positions on both sides and have equal lengths, so
          // they pair up without an error.
          cells.push_back(i % 50 == 0 ? nested(vec({item_int(k), quat(1, 1, 0, 1)})) : item_int(k));
          break;
      }
    }
    return cells;
  };
  // The 6 must match the number of mixes in make: the five cases and the default.
  for (dyadic_fn fn : {multiply, divide})
    split_matches_serial(fn == multiply ? "MULTIPLY" : "DIVIDE", 6, make, [&] { return run(fn); },
                         describe_value);
}

}  // namespace
