// Control and stack instructions on hand-built code blocks: what needs
// function bodies and conditional wrappers, which the cases cannot yet
// write as program text, and the reference counts behind COLLECT and YIELD.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/instructions.h"
#include "core/machine.h"
#include "core/math.h"
#include "core/refderef.h"
#include "tests/unit/test_values.h"

namespace {

constexpr auto &integer = tv::int_scalar;

constexpr auto &real = tv::real_scalar;

space character(char c) {
  space s = integer(0);
  s.flags = ISSCALAR | HASASCII;
  items(s)->kind = ASCII;
  items(s)->representation = REPR_TEXT;
  items(s)->i = 0;
  items(s)->a = static_cast<unsigned char>(c);
  return s;
}

space vector(std::vector<i32> v) {
  space s{};
  s.rank = 1;
  s.flags = ISVECTOR | HASINTEGER;
  s.depth = 1;
  s.elements = u32(v.size());
  s.last_index = u32(v.size() - 1);
  element *sh = static_cast<element *>(newblock(sizeof(element)));
  sh->kind = INTEGER;
  sh->i = i32(v.size());
  s.shape_pointer = sh;
  element *e = static_cast<element *>(newblock_n(v.size(), sizeof(element)));
  for (size_t k = 0; k < v.size(); ++k) {
    e[k].kind = INTEGER;
    e[k].i = v[k];
  }
  s.data_pointer = e;
  return s;
}

space conditional(space s, bool yes) {
  s.flags |= CONDITIONAL | (yes ? u32(YES) : 0u);
  return s;
}

space oper(u16 opcode, u16 operand = 0) {
  space s{};
  s.rank = OPERATOR;
  s.flags = ISOPERATOR;
  opcode_of(s) = opcode;
  s.operand = operand;
  return s;
}

// `op` as compiled behind the conditional form ?Y (IF_YES) or ?N (IF_NO).
space wrapped(u16 wrapper, u16 op, u16 operand = 0) {
  space s = oper(wrapper, op);
  s.elements = operand;
  return s;
}

// A FUNCTION record (pushed as a value unless `calls`) with its body.
space function(i16 arguments, u16 locals, std::vector<space> records, bool calls = false) {
  u32 n = u32(records.size()) + 3;  // header, records, FUNCTIONEND, END
  space *body = static_cast<space *>(newblock_n(n, sizeof(space)));
  space f{};
  f.rank = FUNCTION;
  f.flags = ISFUNCTION | (calls ? u32(ISOPERATOR) : 0u);
  f.depth = arguments;
  f.operand = locals;
  f.elements = n - 1;
  f.data_pointer = body;
  body[0] = f;
  body[0].elements = n - 2;
  body[0].data_pointer = nullptr;
  for (size_t k = 0; k < records.size(); ++k) body[k + 1] = records[k];
  body[n - 2] = oper(OP_FUNCTIONEND);
  body[n - 1] = space{};
  return f;
}

struct ControlTest : ::testing::Test {
  std::vector<space> code;
  std::string err;
  void SetUp() override { tv::reset_machine(); }
  void TearDown() override {
    clear();
    endprocess = 0;
  }
  void clear() { tv::clear_stack(); }
  // Runs the records at top level (END appended); keeps stderr.
  void run(std::vector<space> records) {
    err = tv::run_top_level(code, std::move(records), nullptr);
  }
  bool reported(int code_) const {
    return err.find("\n" + std::to_string(code_) + " - ") != std::string::npos;
  }
  long depth() const { return long(sp - stack); }
  std::vector<i32> ints() const {
    std::vector<i32> v;
    for (space *s = stack + 1; s <= sp; ++s)
      v.push_back(s->rank == 0 && items(*s)->kind == INTEGER ? items(*s)->i : -999);
    return v;
  }
};

using Ints = std::vector<i32>;

TEST_F(ControlTest, CheckReadsTruthByKind) {
  struct Case {
    space operand;
    i32 pushed;  // 10: the YES record ran, 20: the NO record ran
  };
  std::vector<Case> cases = {{integer(1), 10}, {integer(0), 20}, {integer(-3), 20},
                             {real(2.5), 10},  {real(0.0), 20},  {emptyvector(), 20}};
  for (Case &c : cases) {
    run({c.operand, oper(OP_CHECK), conditional(integer(10), true),
         conditional(integer(20), false)});
    EXPECT_EQ(err, "");
    EXPECT_EQ(ints(), Ints{c.pushed});
    clear();
  }
}

TEST_F(ControlTest, CheckOfARealDrawsFromTheMainStream) {
  SEED_PRNGS(0, &prngs_seed, 7);
  i32 before = prngs_seed;
  run({real(0.0), oper(OP_CHECK)});
  EXPECT_NE(prngs_seed, before);
}

TEST_F(ControlTest, CheckRefusesWhatHoldsNoTruth) {
  for (space v : {character('a'), vector({1, 2})}) {
    run({v, oper(OP_CHECK)});
    EXPECT_TRUE(reported(804) || reported(805)) << err;
    EXPECT_EQ(depth(), 1);  // the operand stays
    clear();
  }
}

TEST_F(ControlTest, IfKeepsOrEmptiesTheValue) {
  run({integer(1), integer(5), oper(OP_IF)});
  EXPECT_EQ(ints(), Ints{5});
  clear();
  for (space cond : {integer(0), real(0.0), integer(-2)}) {
    run({cond, vector({4, 5}), oper(OP_IF)});
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(sp->flags, u32(ISVECTOR | ISEMPTY));
    EXPECT_EQ(sp->elements, 0u);
    EXPECT_EQ(sp->depth, 1);
    EXPECT_EQ(shape(*sp)->i, 0);
    clear();
  }
  run({vector({1, 1}), integer(5), oper(OP_IF)});
  EXPECT_TRUE(reported(801));
  EXPECT_EQ(depth(), 2);
  clear();
  run({character('x'), integer(5), oper(OP_IF)});
  EXPECT_TRUE(reported(802));
  EXPECT_EQ(depth(), 2);
}

TEST_F(ControlTest, WrapperRunsItsInstructionOnlyWhenAllowedAndIsRestored) {
  // 1 2 then CHECK of c, then SWAP ?Y.
  for (i32 c : {1, 0}) {
    run({integer(1), integer(2), integer(c), oper(OP_CHECK), wrapped(OP_IF_YES, OP_SWAP)});
    EXPECT_EQ(err, "");
    EXPECT_EQ(ints(), (c ? Ints{2, 1} : Ints{1, 2}));
    EXPECT_EQ(opcode_of(code[4]), OP_IF_YES);
    EXPECT_EQ(code[4].operand, OP_SWAP);
    clear();
  }
  run({wrapped(OP_IF_NO, OP_SWAP)});
  EXPECT_TRUE(reported(148));
}

TEST_F(ControlTest, WrapperIsRestoredWhenItsInstructionFailsOrJumps) {
  // DISPERSE reports 993; ENDPROCESS jumps to the recovery point.
  for (u16 op : {u16(OP_DISPERSE), u16(OP_ENDPROCESS)}) {
    run({integer(1), oper(OP_CHECK), wrapped(OP_IF_YES, op)});
    EXPECT_EQ(opcode_of(code[2]), OP_IF_YES) << op;
    EXPECT_EQ(code[2].operand, op);
  }
  EXPECT_TRUE(endprocess);
}

TEST_F(ControlTest, ConditionalCallAfterAFunctionValue) {
  space f = function(0, 0, {integer(7)});
  for (i32 c : {1, 0}) {
    referencepoint(&f);  // each run releases what its code held
    run({integer(c), oper(OP_CHECK), f, wrapped(OP_IF_YES, MARK_WRAPPED_FUNCTION)});
    EXPECT_EQ(err, "");
    EXPECT_EQ(ints(), c ? Ints{7} : Ints{});
    clear();
  }
  dereferencepoint(&f);
}

TEST_F(ControlTest, Jump) {
  // Records count from 1: 4 JUMP skips the constant 1.
  run({integer(4), oper(OP_JUMP), integer(1), integer(2)});
  EXPECT_EQ(ints(), Ints{2});
  clear();
  run({emptyvector(), oper(OP_JUMP), integer(3)});  // NIL: only dropped
  EXPECT_EQ(ints(), Ints{3});
  clear();
  for (space bad : {integer(-1), real(2.5), integer(9)}) {
    run({bad, oper(OP_JUMP), integer(3)});
    EXPECT_TRUE(reported(138)) << err;
    EXPECT_EQ(depth(), 1);  // the target stays; nothing after it ran
    clear();
  }
}

TEST_F(ControlTest, ReturnEndsTheCallEarly) {
  space zero_jump = function(0, 0, {integer(1), integer(0), oper(OP_JUMP), integer(2)}, true);
  space ret = function(0, 0, {integer(1), oper(OP_RETURN), integer(2)}, true);
  for (space f : {zero_jump, ret}) {
    run({f, integer(9)});
    EXPECT_EQ(ints(), (Ints{1, 9}));
    clear();
  }
}

TEST_F(ControlTest, EndprocessInACallEndsOnlyTheCall) {
  run({function(0, 0, {integer(1), oper(OP_ENDPROCESS), integer(2)}, true), integer(9)});
  EXPECT_FALSE(endprocess);
  EXPECT_EQ(ints(), (Ints{1, 9}));
}

TEST_F(ControlTest, LoopPushesTheCounterAsLastArgument) {
  // ARGS 2 { SWAP DISCARD } keeps the counter: 0, then 3 runs leave 3.
  space keep = function(2, 0, {oper(OP_SWAP), oper(OP_DISCARD)});
  run({integer(0), integer(3), keep, oper(OP_LOOP)});
  EXPECT_EQ(err, "");
  EXPECT_EQ(ints(), Ints{3});
  clear();
  // A monadic function that consumes its argument leaves the stack as it was.
  run({integer(4), integer(3), function(1, 0, {oper(OP_DISCARD)}), oper(OP_LOOP)});
  EXPECT_EQ(err, "");
  EXPECT_EQ(ints(), Ints{4});
}

TEST_F(ControlTest, LoopErrors) {
  struct Case {
    std::vector<space> records;
    int code;
    Ints left;
  };
  std::vector<Case> cases = {
      {{integer(3), integer(5), oper(OP_LOOP)}, 976, {3, 5}},
      {{integer(-1), function(0, 0, {}), oper(OP_LOOP)}, 977, {-1, -999}},
      {{real(2.0), function(0, 0, {}), oper(OP_LOOP)}, 977, {-999, -999}},
      {{integer(2), function(1, 0, {}), oper(OP_LOOP)}, 978, {}},
      {{integer(2), function(-1, 0, {}), oper(OP_LOOP)}, 979, {}},
      {{integer(2), function(0, 1, {}), oper(OP_LOOP)}, 988, {}},
      {{integer(2), function(3, 0, {}), oper(OP_LOOP)}, 800, {}},
  };
  for (Case &c : cases) {
    run(c.records);
    EXPECT_TRUE(reported(c.code)) << c.code << err;
    EXPECT_EQ(ints(), c.left) << c.code;
    clear();
  }
  run({integer(0), function(0, 0, {integer(1)}), oper(OP_LOOP)});
  EXPECT_EQ(err, "");
  EXPECT_EQ(depth(), 0);
}

TEST_F(ControlTest, RepeatRunsOnTheCallersValues) {
  // n-adic { DISCARD }, 2 times, on 1 2 3.
  run({integer(1), integer(2), integer(3), integer(2), function(-1, 0, {oper(OP_DISCARD)}),
       oper(OP_LOOP, OP_DISCARD)});
  EXPECT_EQ(err, "");
  EXPECT_EQ(ints(), Ints{1});
}

TEST_F(ControlTest, RepeatInsideAFunctionKeepsItsLocals) {
  // VARS 1: REPEAT runs a function that pushes 4 once; only the outer
  // FUNCTIONEND may release the local slot and move the 4 down.
  space body_f = function(0, 0, {integer(4)});
  space outer = function(0, 1, {integer(1), body_f, oper(OP_LOOP, OP_DISCARD)}, true);
  run({outer});
  EXPECT_EQ(err, "");
  EXPECT_EQ(ints(), Ints{4});
}

TEST_F(ControlTest, YieldGivesTheFunctionValueAPrivateBody) {
  space inner = function(0, 0, {integer(1)});
  space *original = static_cast<space *>(inner.data_pointer);
  addref(original);  // the test's hold
  run({function(0, 0, {integer(8), inner, oper(OP_YIELD)}, true)});
  EXPECT_EQ(err, "");
  ASSERT_EQ(depth(), 2);
  ASSERT_EQ(sp->rank, FUNCTION);
  space *copy = static_cast<space *>(sp->data_pointer);
  EXPECT_NE(copy, original);
  // No copy of the run's frame rides with the body.
  EXPECT_EQ(copy[0].scope, nullptr);
  clear();
  // The copy held the original once, and let go of it with the copy.
  EXPECT_EQ(refcount(original), 1);
  dropref(original);
}

TEST_F(ControlTest, YieldAndYieldtoRefuseAnythingButAFunction) {
  for (u16 op : {u16(OP_YIELD), u16(OP_YIELDTO)}) {
    run({integer(3), oper(op)});
    EXPECT_TRUE(reported(950)) << op;
    EXPECT_EQ(depth(), 1);
    clear();
  }
}

TEST_F(ControlTest, DipRunsTheFunctionBelowTheTop) {
  // 1 2 { DISCARD 7 } DIP: the 1 is replaced, the 2 comes back on top.
  run({integer(1), integer(2), function(1, 0, {oper(OP_DISCARD), integer(7)}), oper(OP_DIP)});
  EXPECT_EQ(err, "");
  EXPECT_EQ(ints(), (Ints{7, 2}));
  clear();
  run({integer(1), integer(2), integer(3), oper(OP_DIP)});
  EXPECT_TRUE(reported(995));
  EXPECT_EQ(ints(), (Ints{1, 3}));
  clear();
  // Too few values for the function: both stay as they were.
  run({integer(2), function(1, 0, {}), oper(OP_DEEP)});
  EXPECT_TRUE(reported(800));
  EXPECT_EQ(depth(), 2);
  clear();
  run({integer(1), integer(2), function(2, 0, {}), oper(OP_DIP)});
  EXPECT_TRUE(reported(800));
  EXPECT_EQ(ints(), (Ints{1, 2, -999}));
}

TEST_F(ControlTest, StackInstructionsStayInTheWorkArea) {
  // A function called with 5 below it: none of these reaches the 5.
  for (u16 op : {u16(OP_CLEAR), u16(OP_DISCARD), u16(OP_RIGHT), u16(OP_SWAP),
                 u16(OP_CLEARTOMARK)}) {
    run({integer(5), function(0, 0, {oper(op), oper(op)}, true)});
    EXPECT_EQ(err, "") << op;
    EXPECT_EQ(ints(), Ints{5}) << op;
    clear();
  }
  run({integer(5), function(0, 0, {oper(OP_COUNTSTACK)}, true)});
  EXPECT_EQ(ints(), (Ints{5, 0}));
}

// An array counts no real's name: COLLECT keeps a permanent name (the
// compiler's constants), and lets go of a counted one, which nothing would
// keep alive, with the scalar that held it.
TEST_F(ControlTest, CollectKeepsOnlyTheNamesNoCountKeepsAlive) {
  for (bool permanent : {true, false}) {
    SCOPED_TRACE(permanent ? "permanent name" : "counted name");
    space named = real(3.14);
    element *e = items(named);
    e->attributes = ATTR_NAMED;
    e->name = stringdup("#PI");
    char *name = e->name;
    if (permanent) setcount(name, -1);
    else addref(name);  // a second holder, so that the drop shows
    run({named, integer(1), oper(OP_COLLECT)});
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(items(*sp)[0].name, permanent ? name : nullptr);
    EXPECT_EQ(items(*sp)[0].attributes & ATTR_NAMED, permanent ? ATTR_NAMED : 0);
    EXPECT_EQ(refcount(name), permanent ? -1 : 1);
    EXPECT_EQ(sp->flags, u32(ISVECTOR | HASINTEGER | HASREAL | COMPLEXED));
    // A vector of scalars has depth 1, as the same constant has.
    EXPECT_EQ(sp->depth, 1);
    clear();
    setcount(name, 1);
    dropref(name);
  }
}

TEST_F(ControlTest, CollectNestsArraysAndMovesTheirReferences) {
  space v = vector({1, 2});
  run({v, vector({3}), oper(OP_COLLECT)});
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(sp->elements, 2u);
  EXPECT_EQ(sp->depth, 2);
  // The kinds inside the nested items are not the vector's: the flags of
  // the constant ((1 2) (3)).
  EXPECT_EQ(sp->flags, u32(ISVECTOR | STRUCTURED | ISSTRUCTURE));
  EXPECT_EQ(items(*sp)[0].kind, SUBARRAY);
  EXPECT_EQ(items(*sp)[0].sub->data_pointer, v.data_pointer);
  EXPECT_EQ(refcount(v.data_pointer), 1);  // moved, not copied
}

TEST_F(ControlTest, TimeIsARealJulianDate) {
  double now = double(std::time(nullptr)) / 86400.0 + 2440587.5;
  run({oper(OP_TIME)});
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(sp->flags, u32(ISSCALAR | HASREAL));
  element *e = items(*sp);
  EXPECT_EQ(e->kind, REAL);
  EXPECT_EQ(e->representation, REPR_TIME);
  EXPECT_NEAR(e->r, now, 10.0 / 86400.0);
}

TEST_F(ControlTest, ExecuteOfAFunctionValueCallsIt) {
  run({integer(2), function(1, 0, {oper(OP_DISCARD), integer(6)}), oper(OP_EXECUTE)});
  EXPECT_EQ(err, "");
  EXPECT_EQ(ints(), Ints{6});
}

}  // namespace
