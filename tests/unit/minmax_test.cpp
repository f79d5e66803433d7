// MINIMUM, MAXIMUM and RESIDUE through the dyadic frame: exact result items
// (kind, form, bits) in every operand form, the refusal codes of each loop,
// the floating-point counts, and split runs against serial ones.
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
using tv::item_char;
using tv::item_complex;
using tv::item_int;
using tv::item_quat;
using tv::item_real;
using tv::item_unicode;
using tv::record_of;
using namespace tv::exact;

// Only the first component is given, so the remaining seven are zero. The form is fixed to plain
// REPR_NUMBER because the tests here use octonions only to be refused.
element item_octo(double a) { return tv::item_octo({a}, REPR_NUMBER); }
// Each function gets the record of its own operation through record_for. The records live for the
// whole program, so the pointer passed to a call stays valid while the call runs.
space min_record = record_of(OP_MINIMUM), max_record = record_of(OP_MAXIMUM),
      res_record = record_of(OP_RESIDUE);

// Picks the record by comparing function addresses. Everything that is neither minimum nor maximum
// falls through to the RESIDUE record, so a further dyadic function needs its own branch here.
space *record_for(dyadic_fn fn) {
  return fn == minimum ? &min_record : fn == maximum ? &max_record : &res_record;
}

class MinMax : public tv::WorkerTest {
 protected:
  // Expects L and then R already pushed. The function gets the address of sp, since success turns
  // two stack entries into one. The return value is the error code, 0 for success; nullptr means
  // the error text is not wanted.
  int run(dyadic_fn fn) {
    return tv::guarded([&] { fn(&sp, record_for(fn), quads, 0); }, nullptr, true);
  }
  // Text of the whole result: "r1[" opens a vector and "r0[" a single item, and a space follows
  // each item. The callback ties result_text to run, so the operands go through the same guarded
  // call as in the other tests.
  std::string result(dyadic_fn fn, space l, space r) {
    return result_text(l, r, [&] { return run(fn); }, describe_value);
  }
};

// p and q are the roles P and Q, not left and right; the loop that uses the table decides which
// side each one is pushed on. name only labels a failure.
struct pair_case {
  const char *name;
  dyadic_fn fn;
  element p, q, want;
};

const double inf = INFINITY, nan_ = std::nan("1");

// P and Q keep their roles in every form: L and R with two arrays, the
// single and the array item with one single, R and L with two singles.
TEST_F(MinMax, RolesDecideInEveryForm) {
  // Between reals P stays unless Q is strictly better, so ties and NaN comparisons keep P. Once a
  // complex or quaternion takes part, signed magnitudes are compared and a finite tie goes to Q:
  // 3+4i has magnitude 5 and ties with the integer 5. The sign follows the first nonzero
  // component: (0,-3,4,0) counts as -5 and is below -4.9, while -3+4i counts as -5 and is above
  // -6.
  std::vector<pair_case> cases = {
      {"int against int", minimum, item_int(3), item_int(4), item_int(3)},
      {"an integer chosen against a real is real", minimum, item_int(3), item_real(4.5),
       item_real(3)},
      {"a real tie goes to P", minimum, item_real(-0.0), item_real(0.0), item_real(-0.0)},
      {"a real tie goes to P (max)", maximum, item_real(0.0), item_real(-0.0), item_real(0.0)},
      {"NaN as P wins", minimum, item_real(nan_), item_real(1), item_real(nan_)},
      {"NaN as Q loses", minimum, item_int(5), item_real(nan_), item_real(5)},
      {"NaN as Q loses (max)", maximum, item_int(5), item_real(nan_), item_real(5)},
      {"infinities", maximum, item_real(-inf), item_int(7), item_real(7)},
      {"complex against an integer keeps each kind", minimum, item_complex(3, 4), item_int(4),
       item_int(4)},
      {"equal signed magnitudes go to Q", minimum, item_int(5), item_complex(3, 4),
       item_complex(3, 4)},
      {"equal signed magnitudes go to Q (max)", maximum, item_complex(3, 4), item_int(5),
       item_int(5)},
      {"a NaN component goes to P", minimum, item_complex(nan_, 0), item_int(5),
       item_complex(nan_, 0)},
      {"a NaN component goes to P (max)", maximum, item_int(5), item_complex(nan_, 0),
       item_int(5)},
      {"infinite magnitudes of one sign go to P", minimum, item_complex(inf, 1),
       item_complex(1, inf), item_complex(inf, 1)},
      {"infinite magnitudes of one sign go to P (max)", maximum, item_complex(-inf, 0),
       item_real(-inf), item_complex(-inf, 0)},
      {"zero complex against zero", minimum, item_int(0), item_complex(0, 0),
       item_complex(0, 0)},
      {"negative signed magnitude", maximum, item_complex(-3, 4), item_int(-6),
       item_complex(-3, 4)},
      {"quaternion signed magnitude", minimum, item_quat(0, 0, 3, 4), item_real(5.1),
       item_quat(0, 0, 3, 4)},
      {"quaternion with a negative lead", minimum, item_real(-4.9), item_quat(0, -3, 4, 0),
       item_quat(0, -3, 4, 0)},
      {"characters by unsigned code", minimum, item_char(200), item_char(65), item_char(65)},
      {"characters by unsigned code (max)", maximum, item_char('z'), item_char(233),
       item_char(233)},
      // The winner shows in its own form, not in the form of the item it replaces.
      {"a boolean loses to a number", maximum, item_int(1, REPR_BOOLEAN), item_int(5),
       item_int(5)},
      {"a boolean wins in its form", minimum, item_int(5), item_int(1, REPR_BOOLEAN),
       item_int(1, REPR_BOOLEAN)},
      {"the winner's attributes without the name", minimum, item_int(1, REPR_NUMBER, ATTR_R),
       item_int(5), item_int(1, REPR_NUMBER, ATTR_R)},
  };
  for (const pair_case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string w = describe(c.want);
    // Two arrays: P is L and Q is R. Both positions hold the same pair, so an error in stepping
    // from one item to the next shows as two different items.
    EXPECT_EQ(result(c.fn, vec({c.p, c.p}), vec({c.q, c.q})), "r1[" + w + " " + w + " ]");
    EXPECT_EQ(result(c.fn, scalar(c.p), vec({c.q, c.q})), "r1[" + w + " " + w + " ]");
    // The array is now L and the single is R, yet the single is still P. The sides are therefore
    // swapped against the line above while the wanted item stays the same.
    EXPECT_EQ(result(c.fn, vec({c.q, c.q}), scalar(c.p)), "r1[" + w + " " + w + " ]");
    // With two singles R is P, so q is pushed on the left. For "NaN as Q loses" this puts the NaN
    // in L and the 5 in R, and 5 must still win.
    EXPECT_EQ(result(c.fn, scalar(c.q), scalar(c.p)), "r0[" + w + " ]");
  }
}

// RESIDUE keeps L as the dividend in every form.
TEST_F(MinMax, ResidueItemsInEveryForm) {
  // The wanted items follow L - R * floor(L / R): for -7 by 3 the floor is -3, and -7 + 9 = 2. A
  // complex quotient has one part raised when its two fractions add up to 1 or more. 5+3i by 2
  // gives 2.5+1.5i; the fractions are equal, so the real part goes up to 3+1i, and 5+3i - (6+2i) =
  // -1+1i. For -1e-20 by 1 the floor is -1, and the sum rounds to 1.0, the modulus itself.
  std::vector<pair_case> cases = {
      {"integers", residue, item_int(-7), item_int(3), item_int(2)},
      {"-2^31 by -1", residue, item_int(-2147483647 - 1), item_int(-1), item_int(0)},
      {"-2^31 by 7", residue, item_int(-2147483647 - 1), item_int(7), item_int(5)},
      {"2^31-1 by -2^31", residue, item_int(2147483647), item_int(-2147483647 - 1),
       item_int(-1)},
      {"a zero modulus gives L", residue, item_int(5), item_int(0), item_int(5)},
      {"a real zero modulus keeps an integer", residue, item_int(7), item_real(-0.0),
       item_int(7)},
      {"L given back keeps its form", residue, item_int(1, REPR_BOOLEAN), item_real(0),
       item_int(1, REPR_BOOLEAN)},
      {"a computed residue is a plain number", residue, item_int(7, REPR_BOOLEAN), item_int(2),
       item_int(1)},
      {"int by real", residue, item_int(7), item_real(2.5), item_real(2)},
      {"real by int", residue, item_real(-7.5), item_int(2), item_real(0.5)},
      {"nothing corrects the rounding", residue, item_real(-1e-20), item_real(1.0),
       item_real(1.0)},
      {"an infinite modulus", residue, item_real(7.5), item_real(inf), item_real(-nan_)},
      {"complex by complex", residue, item_complex(7.5, 2.25), item_complex(2, 1),
       item_complex(0.5, 1.25)},
      {"real by complex: the imaginary part is -0", residue, item_int(5), item_complex(0, 2),
       item_complex(-1, -0.0)},
      {"integer by a zero-imaginary complex", residue, item_int(3), item_complex(2, 0),
       item_complex(1, -0.0)},
      {"equal fractions raise the real part", residue, item_complex(5, 3), item_int(2),
       item_complex(-1, 1)},
      {"the larger imaginary fraction is raised", residue, item_complex(3.25, 3.75),
       item_int(1), item_complex(0.25, -0.25)},
      {"a zero modulus of a complex item", residue, item_complex(1, 1), item_int(0),
       item_complex(-nan_, -nan_)},
      {"a polar dividend is its stored pair", residue, item_complex(3, 5, REPR_POLAR),
       item_int(2), item_complex(-1, 1, REPR_POLAR)},
  };
  // Unlike the MINIMUM and MAXIMUM loop, p is on the left and q on the right in all four forms,
  // because swapping dividend and modulus would change the answer.
  for (const pair_case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string w = describe(c.want);
    EXPECT_EQ(result(c.fn, vec({c.p, c.p}), vec({c.q, c.q})), "r1[" + w + " " + w + " ]");
    EXPECT_EQ(result(c.fn, scalar(c.p), vec({c.q, c.q})), "r1[" + w + " " + w + " ]");
    EXPECT_EQ(result(c.fn, vec({c.p, c.p}), scalar(c.q)), "r1[" + w + " " + w + " ]");
    EXPECT_EQ(result(c.fn, scalar(c.p), scalar(c.q)), "r0[" + w + " ]");
  }
}

// A list of one element stands for a single item and a longer one for an array, so the lengths of
// l and r choose the loop that is tested.
struct refusal {
  const char *name;
  dyadic_fn fn;
  std::vector<element> l, r;
  int code;
};

// The code depends on the loop that meets the pair and on which item it
// looks at first.
TEST_F(MinMax, RefusalCodesByLoop) {
  // The same kinds can give different codes. An ASCII L against a Unicode R is 994 with two arrays
  // but 162 when the Unicode item is a single. Under MAXIMUM a quaternion L is 994 against
  // integers but 162 against reals. Keep the operand order and lengths when editing a row.
  std::vector<refusal> cases = {
      {"homogeneous: unicode right", minimum, {item_char('a'), item_char('b')},
       {item_unicode(300), item_unicode(301)}, 994},
      {"homogeneous: ascii right, unicode left", minimum, {item_unicode(300), item_unicode(3)},
       {item_char('a'), item_char('b')}, 994},
      {"homogeneous: integer right, octonion left", minimum, {item_octo(1), item_octo(2)},
       {item_int(1), item_int(2)}, 994},
      {"homogeneous: octonion right", minimum, {item_int(1), item_int(2)},
       {item_octo(1), item_octo(2)}, 162},
      {"single: ascii array, unicode single", minimum, {item_char('a'), item_char('b')},
       {item_unicode(300)}, 162},
      {"single: number array, octonion single", minimum, {item_real(1), item_real(2)},
       {item_octo(1)}, 994},
      {"mixed: ascii first, unicode second", minimum, {item_char('a'), item_int(1)},
       {item_unicode(300), item_int(2)}, 994},
      {"mixed: a number, then a character", minimum, {item_int(1), item_real(2)},
       {item_char('a'), item_real(2)}, 162},
      {"max: integer right, quaternion left", maximum,
       {item_quat(1, 2, 3, 4), item_quat(1, 2, 3, 4)}, {item_int(1), item_int(2)}, 994},
      {"max: real right, quaternion left", maximum,
       {item_quat(1, 2, 3, 4), item_quat(1, 2, 3, 4)}, {item_real(1), item_real(2)}, 162},
      {"max: quaternion right", maximum, {item_int(1), item_int(2)},
       {item_quat(1, 2, 3, 4), item_quat(1, 2, 3, 4)}, 162},
      {"max: ascii single, unicode array", maximum, {item_unicode(300), item_unicode(301)},
       {item_char('a')}, 994},
      {"residue: integer right, quaternion left", residue,
       {item_quat(1, 2, 3, 4), item_quat(1, 2, 3, 4)}, {item_int(1), item_int(2)}, 994},
      {"residue: complex right, quaternion left", residue,
       {item_quat(1, 2, 3, 4), item_quat(1, 2, 3, 4)}, {item_complex(1, 1), item_complex(1, 2)},
       162},
      {"residue: quaternion single", residue, {item_int(1), item_int(2)},
       {item_quat(1, 2, 3, 4)}, 994},
      {"residue: a mixed octonion", residue, {item_int(1), item_real(2)},
       {item_int(1), item_octo(2)}, 994},
  };
  for (refusal &c : cases) {
    SCOPED_TRACE(c.name);
    push(c.l.size() == 1 ? scalar(c.l[0]) : vec(c.l));
    push(c.r.size() == 1 ? scalar(c.r[0]) : vec(c.r));
    // Taken after both pushes, so the comparison below proves that a refused call did not move the
    // stack pointer. That is also why two pops follow, where a successful call needs one.
    space *before = sp;
    EXPECT_EQ(run(c.fn), c.code);
    EXPECT_EQ(sp, before);  // both operands stay
    pop();
    pop();
  }
}

// Floating-point counts: 1 for the call, then each item's cost.
TEST_F(MinMax, FlopCounts) {
  // want is the whole count, including the 1 for the call. Two complex items under MINIMUM want
  // 15, so the pair itself costs 14, while a residue of integers wants 1 and adds nothing.
  struct flop_case {
    const char *name;
    dyadic_fn fn;
    element l, r;
    u64 want;
  };
  std::vector<flop_case> cases = {
      {"integer and real", minimum, item_int(1), item_real(2.5), 1},
      {"two complex items", minimum, item_complex(1, 1), item_complex(2, 2), 15},
      {"quaternion (1,0,0,0) twice", minimum, item_quat(1, 0, 0, 0), item_quat(1, 0, 0, 0), 21},
      {"zero quaternions", minimum, item_quat(0, 0, 0, 0), item_quat(0, 0, 0, 0), 33},
      {"zero complex items", maximum, item_complex(0, 0), item_complex(0, 0), 13},
      {"complex and zero complex", maximum, item_complex(0, 0), item_complex(1, 2), 14},
      {"residue of integers", residue, item_int(7), item_int(3), 1},
      {"residue complex by complex", residue, item_complex(7.5, 2.25), item_complex(2, 1), 25},
      {"residue (1+2i) by (3+4i)", residue, item_complex(1, 2), item_complex(3, 4), 21},
      {"residue raising the floor", residue, item_complex(-7.5, -1.25),
       item_complex(-2, -0.5), 28},
      {"residue complex by real", residue, item_complex(3.75, 3.5), item_int(1), 19},
      {"residue real by complex", residue, item_int(5), item_complex(0, 2), 21},
      {"residue (5+3i) by 2", residue, item_complex(5, 3), item_int(2), 19},
      {"residue 3 by (2+0i)", residue, item_int(3), item_complex(2, 0), 16},
  };
  for (flop_case &c : cases) {
    SCOPED_TRACE(c.name);
    push(scalar(c.l));
    push(scalar(c.r));
    // A fatal check, because after a refusal the count would mean nothing and both operands would
    // still be on the stack, where the single pop below expects one result.
    ASSERT_EQ(run(c.fn), 0);
    EXPECT_EQ(flopos, c.want);
    pop();
  }
}

// A split job writes the items of the serial run, kinds and flags included.
TEST_F(MinMax, SplitRunsMatchSerialRuns) {
  // Values depend only on i, so each call builds equal operands. Set 0 mixes reals with a complex
  // at every fifth item, including 0+0i at i = 10. Set 1 has integer zeros such as i = 5, and at
  // every ninth item a NaN for odd i or -0.0 for even i, so zero moduli and NaNs fall in many
  // places.
  auto operands = [](int which) {
    std::vector<element> l, r;
    for (int i = 0; i < 3000; ++i) {
      switch (which) {
        case 0:
          l.push_back(item_int(i % 17 - 8));
          r.push_back(i % 5 ? item_real(i % 13 - 6.5) : item_complex(i % 7 - 3, i % 3 - 1));
          break;
        default:
          l.push_back(i % 4 ? item_real(i * 0.37 - 500) : item_int(i - 1500));
          r.push_back(i % 9 ? item_int(i % 11 - 5) : item_real(i % 2 ? nan_ : -0.0));
          break;
      }
    }
    return std::pair{vec(l), vec(r)};
  };
  for (dyadic_fn fn : {minimum, maximum, residue}) {
    for (int which = 0; which < 2; ++which) {
      // Form 0 keeps both arrays, form 1 makes L a single and form 2 makes R a single.
      for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(std::to_string(which) + " form " + std::to_string(form));
        std::string got[2];
        u32 flags[2];
        for (int split = 0; split < 2; ++split) {
          // The serial pass rests on one processor: 3000 items exceed both values of MIN_PARALLEL.
          processors = split ? 4 : 1;
          MIN_PARALLEL = split ? 4 : 1001;
          // Built anew in each pass, since the call consumes its operands and the split run must
          // start from the same values as the serial one.
          auto [l, r] = operands(which);
          if (form == 1) {
            // The array built for L gives up its reference before l is overwritten; otherwise its
            // block would never be released.
            dereferencepoint(&l);
            l = scalar(item_real(2.5));
          } else if (form == 2) {
            dereferencepoint(&r);
            // A complex single sends the array through the complex rules. Its signed magnitude is
            // 2.5, as 1.5 squared plus 2 squared is 6.25.
            r = scalar(item_complex(1.5, -2));
          }
          push(l);
          push(r);
          ASSERT_EQ(run(fn), 0);
          // Text and flags are copied out before pop releases the result.
          got[split] = describe_value(*sp);
          flags[split] = sp->flags;
          pop();
        }
        EXPECT_EQ(got[0], got[1]);
        // Flags are compared as a whole word, so a kind bit lost when the slices are joined shows
        // up even if the items agree.
        EXPECT_EQ(flags[0], flags[1]);
      }
    }
  }
}

}  // namespace
