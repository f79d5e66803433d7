// AND, OR, NAND and NOR through the dyadic frame: the lead item of every
// form, graded and exact readings, OR's attribute rules, hypercomplex
// components, refusal codes, octonion blocks, nesting and split runs.
// Expected values follow from the readings (clamp to [0, 1], integers and
// characters exact) and the lead's role in ties and NaN, worked by hand.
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
using tv::item_real;
using tv::item_unicode;
using tv::nested;
using tv::scalar;
using tv::vec;

const double nan_ = std::nan("1"), inf = INFINITY;

element item_quat(double a, double b, double c, double d, u16 rep = REPR_NUMBER) {
  return tv::item_quat(a, b, c, d, rep);
}
element item_octo(std::vector<double> v, u16 rep = REPR_NUMBER) { return tv::item_octo(v, rep); }
// Relabels a copy of the element and leaves the kind and the value alone. An octonion's block
// would be shared with the argument without a new reference.
element logical(element e) {
  e.representation = REPR_LOGICAL;
  return e;
}
element boolean(i32 v) { return item_int(v, REPR_BOOLEAN); }

using tv::copy_item;
// Of the items used here only an octonion owns a counted block. The element is passed by value, so
// the caller's pointer is not cleared and must not be used afterwards.
void drop(element e) {
  if (e.kind == OCTONION) dropref(e.o);
}

space record(dyadic_fn fn) {
  // Whatever is not listed falls through to OP_STRONGNOR, so a further function needs its own arm
  // before the last one.
  u16 op = fn == and_ ? OP_AND : fn == or_ ? OP_OR : fn == nand ? OP_NAND : fn == nor ? OP_NOR
           : fn == strongand ? OP_STRONGAND : fn == strongor ? OP_STRONGOR
           : fn == strongnand ? OP_STRONGNAND : OP_STRONGNOR;
  return tv::record_of(op);
}

class Logic : public tv::WorkerTest {
 public:
  int run(dyadic_fn fn, int work_mode = 0) {
    // Runs fn on the two values on top of the stack, the left operand below the right one. It
    // returns 0 on success, when one result stands in their place, or the refusal code, when both
    // operands are still on the stack. Callers therefore pop once after success and twice after a
    // refusal.
    space pc = record(fn);
    return tv::guarded([&] { fn(&sp, &pc, quads, work_mode); });
  }
  // Results are compared as text because == cannot do it: a NaN differs from itself, and -0.0
  // equals 0.0.
  std::string result(dyadic_fn fn, space l, space r) {
    return result_text(l, r, [&] { return run(fn); }, describe_value);
  }
};

// One pair and its expected result. lead is the item that decides ties and NaN, which need not be
// the left operand. The case owns its octonion blocks until check_in_every_form drops them.
struct lead_case {
  const char *name;
  dyadic_fn fn;
  element lead, partner, want;
};

// The lead item is the left one in the pair form and the single one in the
// single forms, on whichever side it stands.
void check_in_every_form(Logic &t, const std::vector<lead_case> &cases) {
  for (const lead_case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string w = describe(c.want);
    // The first three forms have a vector on at least one side and give two equal items; the last
    // has a single item on both sides and gives one.
    std::string two = "[" + w + " " + w + "]", one = "[" + w + "]";
    // Each form gets fresh copies, since a run may overwrite an octonion block that is held once.
    // The case's own items must survive until the last form is done.
    EXPECT_EQ(t.result(c.fn, vec({copy_item(c.lead), copy_item(c.lead)}), vec({copy_item(c.partner), copy_item(c.partner)})), two)
        << "pair form";
    EXPECT_EQ(t.result(c.fn, scalar(copy_item(c.lead)), vec({copy_item(c.partner), copy_item(c.partner)})), two)
        << "left single";
    // Here the operands change sides: the partners stand on the left and the single lead on the
    // right.
    EXPECT_EQ(t.result(c.fn, vec({copy_item(c.partner), copy_item(c.partner)}), scalar(copy_item(c.lead))), two)
        << "right single";
    // With a single item on both sides it is the right one that leads, so the partner is pushed
    // first.
    EXPECT_EQ(t.result(c.fn, scalar(copy_item(c.partner)), scalar(copy_item(c.lead))), one) << "both single";
    drop(c.lead);
    drop(c.partner);
    drop(c.want);
  }
}

TEST_F(Logic, AndInEveryForm) {
  element L = logical(item_real(0));
  // Expected real results carry the logical representation, so each is made from L with only the
  // value replaced.
  auto real = [&](double v) { element e = L; e.r = v; return e; };
  // Readings are clamped to [0, 1] and the partner wins only when it is smaller, so the lead keeps
  // ties and NaN: NaN with 7 gives NaN, 7 with NaN gives 1. For 1.5 and 2 both readings are 1.
  // Integers count as 1 when positive, characters when their code is above the blank's, with 0x80
  // taken as unsigned. Complex kinds go component by component: (0.25, 0.75) and (0.5, 0.5) give
  // (0.25, 0.5). Components that one item lacks become 0, and polar items are not converted first.
  check_in_every_form(*this, {
      {"5 and 1", and_, item_int(5), item_int(1), boolean(1)},
      {"0 and 7", and_, item_int(0), item_int(7), boolean(0)},
      {"1 and -2", and_, item_int(1), item_int(-2), boolean(0)},
      {"2147483647 and 1", and_, item_int(2147483647), item_int(1), boolean(1)},
      {"-2147483648 and 5", and_, item_int(-2147483647 - 1), item_int(5), boolean(0)},
      {"A and B", and_, item_char(0x41), item_char(0x42), boolean(1)},
      {"A and blank", and_, item_char(0x41), item_char(0x20), boolean(0)},
      {"0x80 and A", and_, item_char(0x80), item_char(0x41), boolean(1)},
      {"0x1F and A", and_, item_char(0x1F), item_char(0x41), boolean(0)},
      {"5 and 0.5", and_, item_int(5), item_real(0.5), real(0.5)},
      {"0 and 0.7", and_, item_int(0), item_real(0.7), real(0)},
      {"1 and 1.5", and_, item_int(1), item_real(1.5), real(1)},
      {"7 and -inf", and_, item_int(7), item_real(-inf), real(0)},
      {"2.5 and 0", and_, item_real(2.5), item_int(0), real(0)},
      {"0.25 and 0.5", and_, item_real(0.25), item_real(0.5), real(0.25)},
      {"1.5 and 2", and_, item_real(1.5), item_real(2), real(1)},
      {"-0.5 and 0.3", and_, item_real(-0.5), item_real(0.3), real(0)},
      {"NaN leads", and_, item_real(nan_), item_int(7), real(nan_)},
      {"NaN partner", and_, item_int(7), item_real(nan_), real(1)},
      {"0.25 with a NaN partner", and_, item_real(0.25), item_real(nan_), real(0.25)},
      {"-0 leads the tie", and_, item_real(-0.0), item_real(0.0), real(-0.0)},
      {"0 leads the tie", and_, item_real(0.0), item_real(-0.0), real(0.0)},
      {"complexes", and_, item_complex(0.25, 0.75), item_complex(0.5, 0.5),
       logical(item_complex(0.25, 0.5))},
      {"quaternions keep the number form", and_, item_quat(1.5, -0.5, 0.3, 0.9),
       item_quat(0.5, 0.5, 0.5, 0.5), item_quat(0.5, 0, 0.3, 0.5)},
      {"real with quaternion", and_, item_real(0.3), item_quat(0.5, 0.2, 0.9, 1),
       logical(item_quat(0.3, 0, 0, 0))},
      {"quaternion with 2.0", and_, item_quat(0.5, 0.2, 0.9, 1), item_real(2),
       logical(item_quat(0.5, 0, 0, 0))},
      {"5 with octonion", and_, item_int(5), item_octo({0.25, 0.75, 0.1, 0.9, 0.35, 0.45, 0.55, 0.65}),
       item_octo({0.25}, REPR_LOGICAL)},
      {"-3 with octonion", and_, item_int(-3), item_octo({0.25, 0.75}), item_octo({}, REPR_LOGICAL)},
      {"complex with octonion", and_, item_complex(0.3, 0.8),
       item_octo({0.6, 0.1, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9}), item_octo({0.3, 0.1}, REPR_LOGICAL)},
      {"NaN lead component", and_, item_complex(nan_, 0.2), item_complex(0.4, nan_),
       logical(item_complex(nan_, 0.2))},
      {"octonion with NaNs and 1", and_, item_octo({0.5, nan_, 0.3, 0.2, 0.1, 0.9, nan_, 0.7}),
       item_int(1), item_octo({0.5}, REPR_LOGICAL)},
      {"NaN real with octonion", and_, item_real(nan_), item_octo({0.5, 0.5}),
       item_octo({nan_}, REPR_LOGICAL)},
      {"polar read as stored", and_, item_complex(2, 0.5, REPR_POLAR), item_complex(0.7, 0.7),
       logical(item_complex(0.7, 0.5))},
      {"quaternion under octonion", and_, item_quat(0.25, 0.75, 0.1, 0.9), item_octo({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}),
       item_octo({0.25, 0.5, 0.1, 0.5}, REPR_LOGICAL)},
  });
}

TEST_F(Logic, OrInEveryForm) {
  element L = logical(item_real(0));
  auto real = [&](double v) { element e = L; e.r = v; return e; };
  // The lead wins only when it is greater, so ties and NaN go the other way from AND: NaN with 0.4
  // gives 0.4, 1 with NaN gives NaN, and of two zeros the partner's sign stays. A component that
  // one item lacks is 0 and not the other's value: 0.3 with the quaternion (0.5, 0.2, 0.9, 1)
  // gives (0.5, 0, 0, 0), although the larger of 0.2 and nothing might seem to be 0.2.
  check_in_every_form(*this, {
      {"A or blank", or_, item_char(0x41), item_char(0x20), boolean(1)},
      {"blank or blank", or_, item_char(0x20), item_char(0x20), boolean(0)},
      {"0xA0 or 0x10", or_, item_char(0xA0), item_char(0x10), boolean(1)},
      {"-5 or 0", or_, item_int(-5), item_int(0), boolean(0)},
      {"3 or 0", or_, item_int(3), item_int(0), boolean(1)},
      {"0.5 or 0.25", or_, item_real(0.5), item_real(0.25), real(0.5)},
      {"2.5 or 0", or_, item_real(2.5), item_int(0), real(1)},
      {"-1 or 0", or_, item_real(-1), item_int(0), real(0)},
      {"NaN lead gives the partner", or_, item_real(nan_), item_int(1), real(1)},
      {"NaN partner prevails", or_, item_int(1), item_real(nan_), real(nan_)},
      {"NaN lead, real partner", or_, item_real(nan_), item_real(0.4), real(0.4)},
      {"complexes", or_, item_complex(0.25, 0.75), item_complex(0.5, 0.5),
       logical(item_complex(0.5, 0.75))},
      {"quaternions", or_, item_quat(1.5, -0.5, 0.3, 0.9), item_quat(0.5, 0.5, 0.5, 0.5),
       item_quat(1, 0.5, 0.5, 0.9)},
      {"real with quaternion", or_, item_real(0.3), item_quat(0.5, 0.2, 0.9, 1),
       logical(item_quat(0.5, 0, 0, 0))},
      {"5 with octonion", or_, item_int(5), item_octo({0.25, 0.75}), item_octo({1}, REPR_LOGICAL)},
      {"0 with octonion", or_, item_int(0), item_octo({0.25, 0.75}), item_octo({0.25}, REPR_LOGICAL)},
      {"complex with octonion", or_, item_complex(0.3, 0.8),
       item_octo({0.6, 0.1, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9}), item_octo({0.6, 0.8}, REPR_LOGICAL)},
      {"NaN partner component", or_, item_complex(nan_, 0.2), item_complex(0.4, nan_),
       logical(item_complex(0.4, nan_))},
      {"ties go to the partner", or_, item_complex(-0.0, 0.0), item_complex(-0.0, -0.0),
       logical(item_complex(-0.0, -0.0))},
      {"NaN real with -2", or_, item_real(nan_), item_octo({-2}), item_octo({}, REPR_LOGICAL)},
      {"polar read as stored", or_, item_complex(2, 0.5, REPR_POLAR), item_complex(0.3, 0.3),
       logical(item_complex(1, 0.5))},
  });
}

TEST_F(Logic, NandNorInEveryForm) {
  element L = logical(item_real(0));
  auto real = [&](double v) { element e = L; e.r = v; return e; };
  // NAND and NOR take 1 minus what AND and OR give, NaN rules included. For 0.25 and 0.75 that is
  // 1 - 0.25 = 0.75 and 1 - 0.75 = 0.25. With a NaN partner NAND keeps the lead, 1 - 0.25 = 0.75,
  // while NOR gives NaN. The subtraction also removes a negative zero: -0 nor 0 is 1. Unlike under
  // AND and OR, a pair of quaternions gives a logical result and not a number.
  check_in_every_form(*this, {
      {"1 nand 1", nand, item_int(1), item_int(1), boolean(0)},
      {"1 nand 0", nand, item_int(1), item_int(0), boolean(1)},
      {"-3 nand 5", nand, item_int(-3), item_int(5), boolean(1)},
      {"1 nor 0", nor, item_int(1), item_int(0), boolean(0)},
      {"0 nor -7", nor, item_int(0), item_int(-7), boolean(1)},
      {"A nand B", nand, item_char('A'), item_char('B'), boolean(0)},
      {"A nand blank", nand, item_char('A'), item_char(' '), boolean(1)},
      {"blank nor blank", nor, item_char(' '), item_char(' '), boolean(1)},
      {"A nor blank", nor, item_char('A'), item_char(' '), boolean(0)},
      {"0.25 nand 0.75", nand, item_real(0.25), item_real(0.75), real(0.75)},
      {"0.25 nor 0.75", nor, item_real(0.25), item_real(0.75), real(0.25)},
      {"1.5 nand 0.25", nand, item_real(1.5), item_real(0.25), real(0.75)},
      {"-0.5 nor 0.25", nor, item_real(-0.5), item_real(0.25), real(0.75)},
      {"inf nand 1", nand, item_real(inf), item_int(1), real(0)},
      {"-inf nand 1", nand, item_real(-inf), item_int(1), real(1)},
      {"-0 nor 0 is not -0", nor, item_real(-0.0), item_real(0.0), real(1)},
      {"1 nand 0.5", nand, item_int(1), item_real(0.5), real(0.5)},
      {"NaN leads nand", nand, item_real(nan_), item_real(0.25), real(nan_)},
      {"NaN partner nand", nand, item_real(0.25), item_real(nan_), real(0.75)},
      {"NaN leads nor", nor, item_real(nan_), item_real(0.25), real(0.75)},
      {"NaN partner nor", nor, item_real(0.25), item_real(nan_), real(nan_)},
      {"0 nand NaN", nand, item_int(0), item_real(nan_), real(1)},
      // Components one item lacks are 0, not 1.
      {"integer nand complex", nand, item_int(1), item_complex(0.5, 0.25), logical(item_complex(0.5, 0))},
      {"complexes nor", nor, item_complex(0.25, 0.5), item_complex(0.75, 0.25), logical(item_complex(0.25, 0.5))},
      {"quaternions are logical", nand, item_quat(0.25, 0.5, 1, 0), item_quat(0.5, 0.25, 0.5, 2),
       logical(item_quat(0.75, 0.75, 0.5, 1))},
      {"complex with quaternion", nor, item_complex(0.25, 2), item_quat(0.5, 0.5, 0.5, 0.5),
       logical(item_quat(0.5, 0, 0, 0))},
      {"real with octonion", nand, item_real(0.25), item_octo({0.5, 0.5}), item_octo({0.75}, REPR_LOGICAL)},
      {"quaternion with octonion", nor, item_quat(0.25, 0.5, 0.75, 1),
       item_octo({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}), item_octo({0.5, 0.5, 0.25, 0}, REPR_LOGICAL)},
      {"octonion pairs", nand, item_octo({0.25, 0.5, 0.75, 1, 0, nan_, 0.5, 2}),
       item_octo({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, nan_, 0.5}),
       item_octo({0.75, 0.5, 0.5, 0.5, 1, nan_, 0.5, 0.5}, REPR_LOGICAL)},
  });
}

// OR's bitwise rule (attribute bits 0x1 or 0x4 on both items), the
// logical-partner rule and the crisp rule, which only an integer lead
// meets.
TEST_F(Logic, OrAttributeRules) {
  element L = logical(item_real(0));
  auto real = [&](double v) { element e = L; e.r = v; return e; };
  // The second argument is the representation and not the attributes: in a bitwise result the
  // attribute bits that both items share become its representation. 3 | 5 is 7, and -1 | 0 stays
  // -1.
  element bits7 = item_int(7, ATTR_PROBABLE), minus1 = item_int(-1, ATTR_PROBABLE);
  // The items carry 0x4 and 0x5, so only 0x4 is shared; 3 | 8 is 11.
  element eleven = item_int(11, 0x4);
  // The expected character is 0x41 | 0x20 = 0x61, again with the shared bit in the representation.
  element a61{};
  a61.kind = ASCII;
  a61.a = 0x61;
  a61.representation = ATTR_PROBABLE;
  // The order of the rules shows in the numbers. Integer 5 with a logical 0.3 gives 5, as nothing
  // is clamped; with the real leading, the plain rule clamps 5 to 1. In the crisp rule an integer
  // meets a real and both carry the bit: the result is 1 when either differs from zero, so -0.5
  // gives 1 although its clamped reading would be 0, and NaN counts as different from zero.
  check_in_every_form(*this, {
      {"3 or 5 bit by bit", or_, item_int(3, REPR_NUMBER, ATTR_PROBABLE),
       item_int(5, REPR_NUMBER, ATTR_PROBABLE), bits7},
      {"-1 or 0 bit by bit", or_, item_int(-1, REPR_NUMBER, ATTR_PROBABLE),
       item_int(0, REPR_NUMBER, ATTR_PROBABLE), minus1},
      {"bit 0x4", or_, item_int(3, REPR_NUMBER, 0x4), item_int(8, REPR_NUMBER, 0x5), eleven},
      {"characters bit by bit", or_, [] { element e = item_char(0x41); e.attributes = 1; return e; }(),
       [] { element e = item_char(0x20); e.attributes = 1; return e; }(), a61},
      {"logical partner unclamped", or_, item_int(5), item_real(0.3, REPR_LOGICAL), real(5)},
      {"a real lead takes the plain rule", or_, item_real(0.3, REPR_LOGICAL), item_int(5), real(1)},
      {"crisp: -0.5 is not zero", or_, item_int(0, REPR_NUMBER, ATTR_PROBABLE),
       item_real(-0.5, REPR_NUMBER, ATTR_PROBABLE), boolean(1)},
      {"crisp: 0 and 0.0", or_, item_int(0, REPR_NUMBER, ATTR_PROBABLE),
       item_real(0.0, REPR_NUMBER, ATTR_PROBABLE), boolean(0)},
      {"crisp: NaN is not zero", or_, item_int(0, REPR_NUMBER, ATTR_PROBABLE),
       item_real(nan_, REPR_NUMBER, ATTR_PROBABLE), boolean(1)},
      {"AND has no such rules", and_, item_int(3, REPR_NUMBER, ATTR_PROBABLE),
       item_int(5, REPR_NUMBER, ATTR_PROBABLE), boolean(1)},
  });
  // Bits shared besides the ones that select the rule are the form too.
  element x = item_int(2, REPR_NUMBER, ATTR_PROBABLE | 0x10), y = item_int(1, REPR_NUMBER, ATTR_PROBABLE | 0x10);
  // 2 | 1 is 3, and the shared bits 0x1 and 0x10 make up the representation 0x11.
  EXPECT_EQ(result(or_, vec({x, x}), vec({y, y})), "[" + describe(item_int(3, 0x11)) + " " + describe(item_int(3, 0x11)) + "]");
  // A bitwise character result is a character value.
  push(vec({a61, a61}));
  push(scalar([] { element e = item_char(0x20); e.attributes = 1; return e; }()));
  // a61 carries the bit in its representation, whereas the rule looks at the attributes, so they
  // are set by hand on the left operand, which lies one below the top.
  items(sp[-1])[0].attributes = items(sp[-1])[1].attributes = 1;
  ASSERT_EQ(run(or_), 0);
  // The result's kind flags must name characters and not integers, although the rule works on the
  // bits.
  EXPECT_EQ(sp->flags & (HASASCII | HASINTEGER), HASASCII);
  pop();
}

TEST_F(Logic, ResultsCarryNoNameAndKeepProbable) {
  push(vec({item_int(3, REPR_NUMBER, ATTR_NAMED | ATTR_PROBABLE), item_real(0.5, REPR_NUMBER, ATTR_NAMED)}));
  // Set while the left operand is still on top of the stack. The flag belongs to the whole value
  // and must outlive the run, unlike the items' own attributes.
  sp->flags |= ISPROBABLE;
  push(scalar(item_int(1)));
  ASSERT_EQ(run(and_), 0);
  EXPECT_EQ(items(*sp)[0].attributes, 0);
  EXPECT_EQ(items(*sp)[1].attributes, 0);
  EXPECT_TRUE(sp->flags & ISPROBABLE);
  // 3 and 1 stays an integer while 0.5 and 1 is a real, so the result holds two kinds; both kind
  // flags and COMPLEXED must be set.
  EXPECT_EQ(sp->flags & (HASINTEGER | HASREAL | COMPLEXED), HASINTEGER | HASREAL | COMPLEXED);
}

TEST_F(Logic, FlopCounts) {
  struct flop_case {
    const char *name;
    dyadic_fn fn;
    element l, r;
    // Floating-point operations expected for one pair of items.
    u64 per_pair;
  };
  // Only components that both items have are counted. AND costs 4 for each when both are floating:
  // 8 for complexes, 16 for quaternions, 32 for octonions, but 3 when one side is an integer. OR,
  // NAND and NOR cost 1 for each, so a complex with a quaternion costs 2. Pairs of integers or
  // characters and the crisp rule cost nothing.
  std::vector<flop_case> cases = {
      {"and int real", and_, item_int(1), item_real(0.5), 3},
      {"and real real", and_, item_real(0.2), item_real(0.5), 4},
      {"and ints", and_, item_int(1), item_int(0), 0},
      {"and complex complex", and_, item_complex(1, 0), item_complex(0, 1), 8},
      {"and quaternion pair", and_, item_quat(1, 0, 0, 0), item_quat(1, 1, 1, 1), 16},
      {"and octonion int", and_, item_octo({1}), item_int(1), 3},
      {"and octonion real", and_, item_octo({1}), item_real(1), 4},
      {"and octonion quaternion", and_, item_octo({1}), item_quat(1, 1, 1, 1), 16},
      {"and octonion pair", and_, item_octo({1}), item_octo({1}), 32},
      {"or real real", or_, item_real(0.2), item_real(0.5), 1},
      {"or crisp", or_, item_int(1, REPR_NUMBER, 1), item_real(0.5, REPR_NUMBER, 1), 0},
      {"or complex quaternion", or_, item_complex(1, 0), item_quat(1, 1, 1, 1), 2},
      {"or octonion pair", or_, item_octo({1}), item_octo({1}), 8},
      {"nand reals", nand, item_real(0.2), item_real(0.5), 1},
      {"nor octonion pair", nor, item_octo({1}), item_octo({1}), 8},
      {"nor chars", nor, item_char('a'), item_char('b'), 0},
  };
  for (const flop_case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<element> l, r;
    // Four copies a side, since the pushed vectors take over the octonion blocks; the originals
    // are dropped at the end of the loop.
    for (int k = 0; k < 4; ++k) l.push_back(copy_item(c.l)), r.push_back(copy_item(c.r));
    push(vec(l));
    push(vec(r));
    ASSERT_EQ(run(c.fn), 0);
    // The count starts at 1: four pairs of an integer and a real give 1 + 4 * 3 = 13.
    EXPECT_EQ(flopos, 1 + 4 * c.per_pair);
    pop();
    drop(c.l);
    drop(c.r);
  }
}

// Refused pairs: 994 when a unicode item is examined first, or a character
// is followed by one (except the characters of a homogeneous single form);
// 162 otherwise.
TEST_F(Logic, RefusalCodes) {
  auto mixed = [](std::vector<element> v) { return vec(std::move(v)); };
  struct refusal_case {
    const char *name;
    space l, r;
    int code;
  };
  for (dyadic_fn fn : {and_, or_, nand, nor}) {
    // Built again for each function, because push hands the records to the stack. In the pair form
    // the side matters: integers with unicode on the right give 994, the same vectors swapped give
    // 162. Vectors of 3 and 2 items are refused with 17.
    std::vector<refusal_case> cases = {
        {"char with int", vec({item_char('A')}), scalar(item_int(1)), 162},
        {"int vector with char vector", vec({item_int(1), item_int(2)}), vec({item_char('a'), item_char('b')}), 162},
        {"two unicode vectors", vec({item_unicode(1), item_unicode(2)}), vec({item_unicode(1), item_unicode(2)}), 994},
        {"unicode on the right", vec({item_int(1), item_int(2)}), vec({item_unicode(1), item_unicode(2)}), 994},
        {"unicode on the left", vec({item_unicode(1), item_unicode(2)}), vec({item_int(1), item_int(2)}), 162},
        {"single unicode, char array", vec({item_char('a'), item_char('b')}), scalar(item_unicode(1)), 162},
        {"char single, unicode array", scalar(item_char('a')), vec({item_unicode(1), item_unicode(2)}), 994},
        {"single unicode, mixed array", mixed({item_char('a'), item_int(1)}), scalar(item_unicode(1)), 994},
        {"single char, array with unicode", scalar(item_char('a')), mixed({item_char('b'), item_unicode(1)}), 994},
        {"both mixed, unicode on the right", mixed({item_int(1), item_char('A')}), mixed({item_real(0.5), item_unicode(1)}), 994},
        {"array of chars, single complex", vec({item_char('a'), item_char('b')}), scalar(item_complex(1, 1)), 162},
        {"unicode array, single complex", vec({item_unicode(1), item_unicode(2)}), scalar(item_complex(1, 1)), 994},
        {"single unicode, complex array", vec({item_complex(1, 1), item_complex(1, 1)}), scalar(item_unicode(1)), 162},
        {"single unicode, mixed complex array", mixed({item_complex(1, 1), item_real(1)}), scalar(item_unicode(1)), 994},
        {"ranks differ", vec({item_int(1), item_int(2), item_int(3)}), vec({item_int(1), item_int(2)}), 17},
    };
    // Index 9 is the row "both mixed, unicode on the right". A row inserted before it shifts the
    // index, and the flag would land on another case.
    cases[9].l.flags |= COMPLEXED;  // mixed kinds on both sides
    for (refusal_case &c : cases) {
      SCOPED_TRACE(c.name);
      push(c.l);
      push(c.r);
      EXPECT_EQ(run(fn), c.code);
      // A refused run leaves both operands in place, so both have to be popped.
      pop();
      pop();
    }
  }
}

// Octonion blocks are overwritten only when held once; other holders keep
// their values.
TEST_F(Logic, OctonionBlocks) {
  element a = item_octo({0.25, 0.75}), b = item_octo({0.5, 0.5});
  // The second reference makes b's block shared, while a's block is held by the vector alone.
  addref(b.o);
  // The addresses are kept to tell afterwards whether a result was written in place or into a new
  // block.
  double *a_block = a.o, *b_block = b.o;
  push(vec({a, b}));
  push(scalar(item_int(1)));
  ASSERT_EQ(run(and_), 0);
  // Held once, so the result is written into the same block: 0.25 and 1 gives 0.25, and the second
  // component becomes 0 because an integer has none.
  EXPECT_EQ(items(*sp)[0].o, a_block);
  EXPECT_EQ(a_block[0], 0.25);
  EXPECT_EQ(a_block[1], 0.0);
  // Held twice, so the result needs a block of its own and the old one still reads 0.5.
  EXPECT_NE(items(*sp)[1].o, b_block);
  EXPECT_EQ(b_block[1], 0.5);
  // The vector's reference is gone and the one from addref is left, which the next line gives
  // back.
  EXPECT_EQ(refcount(b_block), 1);
  dropref(b_block);
  pop();
  // Quaternions overwritten in place by octonion results.
  push(vec({item_quat(0.75, 0.25, 0.1, 0.9), item_quat(0.75, 0.25, 0.1, 0.9)}));
  push(scalar(item_octo({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5})));
  ASSERT_EQ(run(or_), 0);
  // The single octonion leads with 0.5 in each component: against 0.75, 0.25, 0.1 and 0.9 the
  // larger values are 0.75, 0.5, 0.5 and 0.9. The other four are 0, as a quaternion lacks them.
  element want = item_octo({0.75, 0.5, 0.5, 0.9}, REPR_LOGICAL);
  EXPECT_EQ(describe(items(*sp)[1]), describe(want));
  EXPECT_EQ(items(*sp)[1].name, nullptr);
  dropref(want.o);
  pop();
  // Both single, the right one an integer held once: a new block.
  push(scalar(item_octo({0.5})));
  push(scalar(item_int(1)));
  ASSERT_EQ(run(or_), 0);
  EXPECT_EQ(items(*sp)[0].kind, OCTONION);
  // The right item leads: 1 against 0.5 gives 1.
  EXPECT_EQ(items(*sp)[0].o[0], 1.0);
}

// Nested values two and three levels deep; the operands' holders keep
// their values and counts.
TEST_F(Logic, NestedValuesLeaveSharedOnesIntact) {
  // Builds ((0.25 (1 2)) 0), so the items are reached at three different depths.
  auto deep = [] {
    return vec({nested(vec({item_real(0.25), nested(vec({item_int(1), item_real(2)}))})), item_int(0)});
  };
  space shared = deep();
  std::string before = describe_value(shared);
  // Adds a reference for the stack, so the operand has two holders during the run and must not be
  // overwritten at any depth.
  referencepoint(&shared);
  push(shared);
  push(scalar(item_real(0.5)));
  ASSERT_EQ(run(and_), 0);
  // The text was taken before the run, so a write into the outer or a nested block would show as a
  // difference.
  EXPECT_EQ(describe_value(shared), before);
  // ((0.25 (1 2)) 0) AND 0.5, the single 0.5 leading every nested pair.
  space want = vec({nested(vec({logical(item_real(0.25)), nested(vec({logical(item_real(0.5)), logical(item_real(0.5))}))})),
                    logical(item_real(0))});
  EXPECT_EQ(describe_value(*sp), describe_value(want));
  EXPECT_TRUE(sp->flags & STRUCTURED);
  // The expected value owns its blocks and is released by hand, as it never went onto the stack.
  dereferencepoint(&want);
  pop();
  // After the pop only this test holds the value. A higher count here or on the nested record
  // would mean that the run kept a reference.
  EXPECT_EQ(refcount(shared.data_pointer), 1);
  EXPECT_EQ(refcount(items(shared)[0].sub), 1);
  dereferencepoint(&shared);
  // Nested values without items meet numbers: each result is the number,
  // in a block of its own (not the scratch block that wrapped it).
  push(vec({nested(vec({})), nested(vec({})), item_int(1)}));
  push(vec({item_int(1), item_octo({0.5}), item_int(1)}));
  // NOR shows whether the operation was applied to a number that met an empty nested value: 1 has
  // to come back as 1, where a complement would give 0.
  ASSERT_EQ(run(nor), 0);
  element *got = items(*sp);
  // The kinds are asserted first, because the lines below follow the sub pointers.
  ASSERT_EQ(got[0].kind, SUBARRAY);
  ASSERT_EQ(got[1].kind, SUBARRAY);
  EXPECT_EQ(describe_value(*got[0].sub), "[" + describe(item_int(1)) + "]");
  ASSERT_EQ(items(*got[1].sub)->kind, OCTONION);
  EXPECT_EQ(items(*got[1].sub)->o[0], 0.5);
  // Two results sharing one block would mean that the scratch space got into the value.
  EXPECT_NE(got[0].sub->data_pointer, got[1].sub->data_pointer);
  // The ordinary pair beside them is still computed: 1 nor 1 is 0.
  EXPECT_EQ(got[2].i, 0);
}

// The bounded sums: STRONGAND max(0, a + b - 1), STRONGOR min(1, a + b) and
// their complements, on the readings; sums first, then the 1 off.
TEST_F(Logic, StrongFormsInEveryForm) {
  element L = logical(item_real(0));
  auto real = [&](double v) { element e = L; e.r = v; return e; };
  // On clamped readings 0.75 and 0.5 give 0.75 + 0.5 - 1 = 0.25, and 0.2 with 0.3 gives -0.5,
  // raised to 0. STRONGOR caps 1.25 at 1. A NaN sum stays NaN under STRONGAND but becomes 1 under
  // STRONGOR, hence 0 under STRONGNOR. The sum does not depend on which item leads. The expected
  // value for 3 and 0.1 is written as 1 - ((1 + 0.1) - 1), in the order of the computation,
  // because rounding makes it differ from 0.9.
  check_in_every_form(*this, {
      {"1 strongand 1", strongand, item_int(1), item_int(1), boolean(1)},
      {"0 strongand 5", strongand, item_int(0), item_int(5), boolean(0)},
      {"0.75 strongand 0.5", strongand, item_real(0.75), item_real(0.5), real(0.25)},
      {"0.2 strongand 0.3", strongand, item_real(0.2), item_real(0.3), real(0)},
      {"NaN strongand", strongand, item_real(nan_), item_real(0.5), real(nan_)},
      {"2 strongand 0.5", strongand, item_int(2), item_real(0.5), real(0.5)},
      {"0 strongor 7", strongor, item_int(0), item_int(7), boolean(1)},
      {"0 strongor -2", strongor, item_int(0), item_int(-2), boolean(0)},
      {"0.75 strongor 0.5", strongor, item_real(0.75), item_real(0.5), real(1)},
      {"0.25 strongor -0.5", strongor, item_real(0.25), item_real(-0.5), real(0.25)},
      {"NaN strongor gives 1", strongor, item_real(0), item_real(nan_), real(1)},
      {"-0 strongor -0", strongor, item_real(-0.0), item_real(-0.0), real(-0.0)},
      {"3 strongnand 0.1", strongnand, item_int(3), item_real(0.1), real(1 - ((1 + 0.1) - 1))},
      {"1 strongnand 1", strongnand, item_int(1), item_int(1), boolean(0)},
      {"0.2 strongnand 0.3", strongnand, item_real(0.2), item_real(0.3), real(1)},
      {"NaN strongnand", strongnand, item_real(nan_), item_real(0.3), real(nan_)},
      {"-1 strongnor 0", strongnor, item_int(-1), item_int(0), boolean(1)},
      {"0.25 strongnor 0.25", strongnor, item_real(0.25), item_real(0.25), real(0.5)},
      {"NaN strongnor gives 0", strongnor, item_real(nan_), item_real(0.3), real(0)},
      {"complex strongand int", strongand, item_complex(0.75, 0.5), item_int(1), logical(item_complex(0.75, 0))},
      // Components one item lacks are 0, not the rule on a zero partner.
      {"real strongnand complex", strongnand, item_real(0.5), item_complex(0.75, 0.5), logical(item_complex(0.75, 0))},
      {"quaternions are logical", strongor, item_quat(0.25, 0.5, 1, nan_), item_quat(0.5, 0.75, -1, 0),
       logical(item_quat(0.75, 1, 1, 1))},
      {"octonion over quaternion", strongor, item_octo({0.25, 0.125, 0.0625, 0.03125}),
       item_quat(0.5, 0.375, 0.3, 0.2), item_octo({0.75, 0.5, 0.3625, 0.23125}, REPR_LOGICAL)},
      {"octonion pairs", strongnor, item_octo({0.25, 0.5, 0.75, 1, 0, nan_, 0.5, 2}),
       item_octo({0.5, 0.25, 0.5, 0.5, 0.5, 0.5, nan_, 0.5}), item_octo({0.25, 0.25, 0, 0, 0.5, 0, 0, 0}, REPR_LOGICAL)},
  });
  // Characters are refused: a character single item with 162, a unicode
  // single item against a mixed array with 994.
  for (dyadic_fn fn : {strongand, strongor, strongnand, strongnor}) {
    push(vec({item_char('a'), item_char('b')}));
    push(scalar(item_int(1)));
    EXPECT_EQ(run(fn), 162);
    // The refused operands are still on the stack, two for each of the three attempts.
    pop();
    pop();
    push(vec({item_int(1), item_real(0.5)}));
    push(scalar(item_char('a')));
    EXPECT_EQ(run(fn), 162);
    pop();
    pop();
    // The same mixed array as before; only the single item changes from a character to a unicode
    // one, and with it the code from 162 to 994.
    push(vec({item_int(1), item_real(0.5)}));
    push(scalar(item_unicode(1)));
    EXPECT_EQ(run(fn), 994);
    pop();
    pop();
  }
}

// A nested call starts the unit's count again and reports it as its own;
// the caller goes on from there.
TEST_F(Logic, FlopCountsAfterNestedCalls) {
  // The total keeps growing from one run to the next, so only its difference is compared.
  u64 total0 = from_coprocessor[0].flops_total;
  push(vec({nested(vec({item_real(0.2), item_real(0.7)})), item_int(1)}));
  push(scalar(item_real(0.5)));
  ASSERT_EQ(run(strongor), 0);
  // The numbers fit one operation a pair. The nested call counts its two pairs from 0 and leaves
  // 2; the pair after it makes 3.
  EXPECT_EQ(flopos, 3u);
  // The nested call reported its 2 and the outer call the final 3, together 5.
  EXPECT_EQ(from_coprocessor[0].flops_total - total0, 5u);
  // The single 0.5 is added to each item: 0.2 gives 0.7, while 0.7 and 1 pass the limit and give
  // 1.
  space want_v = vec({nested(vec({logical(item_real(0.7)), logical(item_real(1))})), logical(item_real(1))});
  std::string want = describe_value(want_v);
  // Only the text is needed from here on, so the blocks can be released before the comparison.
  dereferencepoint(&want_v);
  EXPECT_EQ(describe_value(*sp), want);
  pop();
  push(vec({item_int(1), nested(vec({item_real(0.2), item_real(0.7)}))}));
  push(scalar(item_real(0.5)));
  ASSERT_EQ(run(strongor), 0);
  // With the nested value last nothing is added after it, so its own count of 2 remains.
  EXPECT_EQ(flopos, 2u);
  pop();
  total0 = from_coprocessor[0].flops_total;
  u64 ops0 = operations;
  // Now the nested value stands in the middle. The count restarts there, dropping what the first
  // pair had added, reaches 2 and ends at 3 with the last pair.
  push(vec({item_real(0.5), nested(vec({item_real(0.2), item_real(0.9)})), item_real(0.3)}));
  push(vec({item_real(0.5), item_real(0.5), item_real(0.5)}));
  ASSERT_EQ(run(nand), 0);
  EXPECT_EQ(flopos, 3u);
  EXPECT_EQ(from_coprocessor[0].flops_total - total0, 5u);
  // The operations counter has to rise by the same amount as the unit's total.
  EXPECT_EQ(operations - ops0, 5u);
}

// The same operands computed serially and split over four units give the
// same items, kinds and flags.
TEST_F(Logic, SplitRunsMatchSerialRuns) {
  // Makes n items of the family chosen by which. The two sides step through the values
  // differently, so the pairs vary along the vector and a split at the wrong item would change the
  // results.
  auto make = [](int which, u32 n, bool left) {
    std::vector<element> cells;
    for (u32 i = 0; i < n; ++i) {
      // x runs from -0.25 to 1.25 in steps of 1/8 and so passes both limits of the clamp. At i = 1
      // the left side has 7 / 8 - 0.25 = 0.625 and the right side 0.125.
      double x = double((i * (left ? 7 : 3)) % 13) / 8 - 0.25;
      // The families are integers from -2 to 2, reals with a NaN at each 17th place, octonions,
      // four kinds in turn, and reals with a nested pair at each 50th place. Both sides use the
      // same positions, so equal kinds meet and nested values face nested values.
      switch (which) {
        case 0: cells.push_back(item_int(i32(i % 5) - 2)); break;
        // The first item is a NaN as well, since 0 % 17 is 0.
        case 1: cells.push_back(item_real(i % 17 == 0 ? nan_ : x)); break;
        case 2: cells.push_back(item_octo({x, 1 - x, x})); break;
        case 3:
          // Neighbouring items differ in kind, so the units meet integers, reals, quaternions and
          // complexes in turn.
          cells.push_back(i % 4 == 0 ? item_int(i32(i % 3)) : i % 4 == 1 ? item_real(x)
                          : i % 4 == 2 ? item_quat(x, 0.5, 2, nan_) : item_complex(x, 0.25));
          break;
        default:
          cells.push_back(i % 50 == 0 ? nested(vec({item_int(i32(i % 2)), item_real(x)})) : item_real(x));
          break;
      }
    }
    return cells;
  };
  // Each of the eight functions goes through the five families, numbered 0 to 4, the last being
  // the default branch of make.
  for (dyadic_fn fn : {and_, or_, nand, nor, strongand, strongor, strongnand, strongnor})
    split_matches_serial("", 5, make, [&] { return run(fn); }, describe_value);
}

}  // namespace
