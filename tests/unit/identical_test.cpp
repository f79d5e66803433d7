// IDENTICAL and NOTIDENTICAL through the dyadic frame: the identity of every
// kind pair in every form, the result items, the refusal codes by loop, the
// counts, octonion items overwritten in place, and split runs.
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

// Pushes pairs of hand-built items on the machine's stack, runs IDENTICAL or NOTIDENTICAL on them
// and inspects the value, error code, count or flags left behind. Identity here is exact: kinds
// may differ, components one side lacks count as zero, the two zeros are the same, NaN matches
// NaN, and a difference of 1e-300 is enough to separate two items. Octonion items live in counted
// blocks, so the tests copy an item before each push, or add a reference, and drop their own at
// the end. A successful run replaces two operands by one result, while a refused one leaves both,
// which decides how many pops follow.
element item_octo(std::vector<double> v) { return tv::item_octo(std::move(v), REPR_NUMBER); }
space ident_record = record_of(OP_IDENTICAL), notident_record = record_of(OP_NOTIDENTICAL);

// Only the two functions of this test may be passed: anything other than identical gets the
// NOTIDENTICAL record.
space *record_for(dyadic_fn fn) { return fn == identical ? &ident_record : &notident_record; }

class Identity : public tv::WorkerTest {
 protected:
  // Gives 0 when the run succeeds and the refusal code otherwise; the operands must already be on
  // the stack.
  int run(dyadic_fn fn) {
    return tv::guarded([&] { fn(&sp, record_for(fn), quads, 0); }, nullptr, true);
  }
  // The outcomes of one pair in the four forms, as a string of 0 and 1.
  std::string outcomes(dyadic_fn fn, const element &l, const element &r) {
    // Each push needs items of its own, since the run and the pop release what is on the stack; l
    // and r stay with the caller for the next form.
    auto copy = tv::copy_item;
    std::string s;
    // Form 0 is scalar with scalar, 1 vector with vector, 2 scalar with vector, 3 vector with
    // scalar.
    for (int form = 0; form < 4; ++form) {
      push(form == 0 || form == 2 ? scalar(copy(l)) : vec({copy(l), copy(l)}));
      push(form == 0 || form == 3 ? scalar(copy(r)) : vec({copy(r), copy(r)}));
      // The text can never equal a string of four digits, so a refusal fails the comparison and
      // shows its code.
      if (int e = run(fn)) return "error " + std::to_string(e);
      for (u32 i = 0; i < sp->elements; ++i) {
        const element &d = items(*sp)[i];
        EXPECT_EQ(d.kind, INTEGER);
        EXPECT_EQ(d.representation, REPR_BOOLEAN);
        EXPECT_EQ(d.attributes, 0);
      }
      // One digit per form, taken from the first item; the loop above has checked the type of each
      // item but not its value.
      s += char('0' + items(*sp)[0].i);
      pop();
    }
    return s;
  }
};

// The tag gives this NaN a payload, so that the table can pair it with a negated NaN of another
// payload and still expect a match.
const double inf = INFINITY, nan_ = std::nan("1");

// The outcome of a pair is the same in every form and with the two items
// exchanged; NOTIDENTICAL gives the complement.
TEST_F(Identity, PairsInEveryFormAndOrder) {
  // The flag same is the expected answer of IDENTICAL; the strings for both instructions are
  // derived from it.
  struct pair_case {
    const char *name;
    element a, b;
    bool same;
  };
  std::vector<pair_case> cases = {
      {"int int", item_int(3), item_int(3), true},
      {"int int differ", item_int(3), item_int(4), false},
      {"int real", item_int(3), item_real(3.0), true},
      {"int complex", item_int(3), item_complex(3, 0), true},
      {"int complex -0", item_int(3), item_complex(3, -0.0), true},
      {"int complex NaN", item_int(3), item_complex(3, nan_), false},
      {"int complex 1e-300", item_int(3), item_complex(3, 1e-300), false},
      {"int quaternion", item_int(3), item_quat(3, 0, 0, 0), true},
      {"int octonion", item_int(3), item_octo({3}), true},
      {"int octonion, e7", item_int(3), item_octo({3, 0, 0, 0, 0, 0, 0, 1e-300}), false},
      {"the largest integer", item_int(2147483647), item_real(2147483647.0), true},
      {"int NaN", item_int(0), item_real(nan_), false},
      {"+0 -0", item_real(0.0), item_real(-0.0), true},
      {"NaN NaN, other payload and sign", item_real(nan_), item_real(-std::nan("7")), true},
      {"NaN 1", item_real(nan_), item_real(1.0), false},
      {"+inf +inf", item_real(inf), item_real(inf), true},
      {"+inf -inf", item_real(inf), item_real(-inf), false},
      {"complex +inf against real -inf", item_complex(inf, 0), item_real(-inf), false},
      {"complex -inf against real +inf", item_complex(-inf, 0), item_real(inf), false},
      {"quaternion infinities of both signs", item_quat(inf, 0, 0, 0), item_quat(-inf, 0, 0, 0),
       false},
      {"complex NaN against real NaN", item_complex(nan_, 0), item_real(nan_), true},
      {"complex quaternion", item_complex(1, 2), item_quat(1, 2, 0, 0), true},
      {"complex quaternion 1e-300", item_complex(1, 2), item_quat(1, 2, 0, 1e-300), false},
      {"quaternion octonion", item_quat(1, 2, 3, 4), item_octo({1, 2, 3, 4}), true},
      {"quaternion octonion e4", item_quat(1, 2, 3, 4), item_octo({1, 2, 3, 4, 1}), false},
      {"octonions with NaN in the same places", item_octo({1, nan_, 3, 0, 0, nan_}),
       item_octo({1, nan_, 3, 0, 0, nan_}), true},
      {"octonions differing by 1e-300", item_octo({1, 0, 0, 0, 0, 0, 0, 0}),
       item_octo({1, 0, 0, 0, 0, 0, 1e-300}), false},
      {"characters", item_char('a'), item_char('a'), true},
      {"characters differ", item_char('a'), item_char('b'), false},
  };
  for (pair_case &c : cases) {
    SCOPED_TRACE(c.name);
    // One digit is expected for each of the four forms, so a pair that matches must give 1111 from
    // IDENTICAL and 0000 from NOTIDENTICAL.
    std::string yes = c.same ? "1111" : "0000", no = c.same ? "0000" : "1111";
    EXPECT_EQ(outcomes(identical, c.a, c.b), yes);
    EXPECT_EQ(outcomes(identical, c.b, c.a), yes);
    EXPECT_EQ(outcomes(notidentical, c.a, c.b), no);
    EXPECT_EQ(outcomes(notidentical, c.b, c.a), no);
    // The runs used copies, so the table still owns its octonion blocks and gives them up here.
    if (c.a.kind == OCTONION) dropref(c.a.o);
    if (c.b.kind == OCTONION) dropref(c.b.o);
  }
}

TEST_F(Identity, RefusalCodesByLoop) {
  // A list with one item is pushed as a scalar and a longer one as a vector, so the list lengths
  // choose the loop as much as the item kinds do.
  struct refusal {
    const char *name;
    std::vector<element> l, r;
    int code;
  };
  // The code depends on the loop as well as on the kinds: ASCII on the left and Unicode on the
  // right gives 994 when both are arrays, but 162 when the right one is a single item.
  std::vector<refusal> cases = {
      {"both arrays, unicode right", {item_char('a'), item_char('b')},
       {item_unicode(300), item_unicode(301)}, 994},
      {"ascii array, unicode single", {item_char('a'), item_char('b')}, {item_unicode(300)},
       162},
      {"unicode array, ascii single", {item_unicode(300), item_unicode(301)}, {item_char('a')},
       994},
      {"integer array, unicode single", {item_int(1), item_int(2)}, {item_unicode(300)}, 162},
      {"mixed array, unicode single", {item_int(1), item_real(2)}, {item_unicode(300)}, 994},
      {"ascii against integer", {item_char('a'), item_char('b')}, {item_int(97), item_int(98)},
       162},
      {"both mixed, unicode left", {item_unicode(300), item_real(2)},
       {item_int(1), item_real(2)}, 994},
      {"both mixed, unicode right", {item_int(1), item_real(2)},
       {item_unicode(300), item_real(2)}, 162},
      {"both mixed, ascii meets unicode", {item_int(1), item_char('a')},
       {item_int(1), item_unicode(97)}, 994},
  };
  for (refusal &c : cases) {
    SCOPED_TRACE(c.name);
    for (dyadic_fn fn : {identical, notidentical}) {
      // These items own no blocks, so the same list can be pushed again for the second instruction
      // without a copy.
      push(c.l.size() == 1 ? scalar(c.l[0]) : vec(c.l));
      push(c.r.size() == 1 ? scalar(c.r[0]) : vec(c.r));
      space *before = sp;
      EXPECT_EQ(run(fn), c.code);
      // A refusal must leave the stack height as it was, and so both operands are popped below.
      EXPECT_EQ(sp, before);
      pop();
      pop();
    }
  }
}

TEST_F(Identity, FlopCounts) {
  // The number wanted is that of IDENTICAL; NOTIDENTICAL is expected to count 1 for each pair.
  struct flop_case {
    element l, r;
    u64 want;
  };
  std::vector<flop_case> cases = {
      {item_int(1), item_int(1), 1},         {item_int(1), item_real(1), 2},
      {item_real(1), item_real(1), 2},       {item_real(1), item_complex(1, 0), 3},
      {item_complex(1, 0), item_complex(1, 0), 1},
      {item_int(1), item_quat(1, 0, 0, 0), 5}, {item_quat(1, 2, 3, 4), item_quat(1, 2, 3, 4), 1},
      {item_complex(1, 1), item_octo({1, 1}), 9},
  };
  for (flop_case &c : cases) {
    for (dyadic_fn fn : {identical, notidentical}) {
      element r = c.r;
      // The row is run twice and each run releases its operand, so an octonion gets a fresh block
      // of eight doubles (64 bytes) each time. The left items in the table are never octonions and
      // can be pushed as they are.
      if (r.kind == OCTONION) {
        r.o = static_cast<double *>(newblock(64));
        std::memcpy(r.o, c.r.o, 64);
      }
      push(scalar(c.l));
      push(scalar(r));
      ASSERT_EQ(run(fn), 0);
      EXPECT_EQ(flopos, fn == identical ? c.want : 1u);
      pop();
    }
    if (c.r.kind == OCTONION) dropref(c.r.o);
  }
}

// An outcome written over an operand's octonion item gives up that item's
// block once; a block another value holds stays.
TEST_F(Identity, OctonionItemsOverwrittenInPlace) {
  element kept = item_octo({1, 2});
  // The count is now two: one for the item about to be pushed and one for this test.
  addref(kept.o);  // held elsewhere too
  push(vec({item_int(1), item_int(1)}));
  push(vec({item_octo({1}), kept}));
  ASSERT_EQ(run(identical), 0);
  EXPECT_EQ(items(*sp)[0].i, 1);
  EXPECT_EQ(items(*sp)[1].i, 0);
  // One reference is gone and the test's own remains. Giving the block up twice would leave
  // nothing to read here.
  EXPECT_EQ(refcount(kept.o), 1);
  pop();
  dropref(kept.o);
}

TEST_F(Identity, SplitRunsMatchSerialRuns) {
  for (dyadic_fn fn : {identical, notidentical}) {
    for (int form = 0; form < 3; ++form) {
      SCOPED_TRACE(form);
      std::string got[2];
      u32 flags[2];
      // The first pass is the serial reference, with one processor; the second allows four and
      // lowers the threshold to 4 items, far below the 3000 used.
      for (int split = 0; split < 2; ++split) {
        processors = split ? 4 : 1;
        MIN_PARALLEL = split ? 4 : 1001;
        std::vector<element> l, r;
        for (int i = 0; i < 3000; ++i) {
          // The pattern mixes kinds and outcomes. At i = 4 the integer 4 meets the complex 4 with
          // imaginary -0.0, a match; at i = 15 a NaN meets the real 3, a mismatch.
          l.push_back(i % 3 ? item_int(i % 7) : item_real(i % 5 ? i % 7 : nan_));
          r.push_back(i % 4 ? item_real(i % 6) : item_complex(i % 7, i % 2 ? 0 : -0.0));
        }
        // Form 0 keeps both vectors, form 1 replaces the left one by a single item and form 2 the
        // right one.
        space lv = form == 1 ? scalar(item_int(3)) : vec(l);
        space rv = form == 2 ? scalar(item_complex(3, 0)) : vec(r);
        push(lv);
        push(rv);
        ASSERT_EQ(run(fn), 0);
        got[split] = describe_value(*sp);
        flags[split] = sp->flags;
        pop();
      }
      EXPECT_EQ(got[0], got[1]);
      EXPECT_EQ(flags[0], flags[1]);
      // The outcomes are integers whatever the operands held, so the real and mixed marks of the
      // operands must not survive.
      EXPECT_EQ(flags[0] & (HASINTEGER | COMPLEXED | HASREAL), HASINTEGER);
    }
  }
}

}  // namespace
