// The stack machine on hand-built code blocks: pushes, operand checks,
// conditional records, calls with frames, name caches and the error exits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/machine.h"
#include "core/refderef.h"
#include "core/timing.h"
#include "front/symtab.h"
#include "tests/unit/test_values.h"

namespace {

constexpr auto &integer = tv::int_scalar;

space oper(u16 opcode, u32 extra_flags = 0) {
  space s{};
  s.rank = OPERATOR;
  s.flags = ISOPERATOR | extra_flags;
  opcode_of(s) = opcode;
  return s;
}

space local(i32 rank, i32 n) {
  space s{};
  s.rank = rank;
  s.flags = ISVARIABLE | ISLOCAL;
  s.elements = 1;
  element *e = static_cast<element *>(newblock(sizeof(element)));
  e->kind = INTEGER;
  e->i = n;
  s.data_pointer = e;
  return s;
}

// A FUNCTION record whose body holds `records` between its header and
// FUNCTIONEND.
space function(i16 arguments, u16 locals, std::vector<space> records) {
  u32 n = u32(records.size()) + 3;  // header, records, FUNCTIONEND, END
  space *body = static_cast<space *>(newblock_n(n, sizeof(space)));
  space f{};
  f.rank = FUNCTION;
  f.flags = ISFUNCTION | ISOPERATOR;
  f.depth = arguments;
  f.operand = locals;
  f.elements = n - 1;  // header .. FUNCTIONEND
  f.data_pointer = body;
  body[0] = f;
  body[0].data_pointer = nullptr;
  for (size_t k = 0; k < records.size(); ++k) body[k + 1] = records[k];
  body[n - 2] = oper(OP_FUNCTIONEND);
  body[n - 1] = space{};
  return f;
}

void releasetable(bucket *table, scope_rec *scope) {
  hashwipe(table);
  dropref(table);
  let_go_level(scope);
}

i32 top_integer() { return items(*sp)->i; }

struct MachineTest : ::testing::Test {
  std::vector<space> code;
  void SetUp() override { tv::reset_machine(); }
  void TearDown() override {
    tv::clear_stack();
    endprocess = 0;
    opstime = 0;
  }
  // Runs the records at top level (END appended); returns stderr.
  std::string run(std::vector<space> records, scope_rec *scope = nullptr) {
    return tv::run_top_level(code, std::move(records), scope);
  }
  long depth() const { return long(sp - stack); }
};

TEST_F(MachineTest, ConstantsArePushedByCopyWithOneMoreReference) {
  space c = integer(42);
  addref(c.data_pointer);  // the test's own hold
  EXPECT_EQ(run({c, integer(7)}), "");
  ASSERT_EQ(depth(), 2);
  EXPECT_EQ(stack[1].data_pointer, c.data_pointer);
  EXPECT_EQ(refcount(c.data_pointer), 2);  // the test's and the stack's
  dropref(c.data_pointer);
  EXPECT_EQ(top_integer(), 7);
}

TEST_F(MachineTest, TooFewOperandsIs800AndLeavesTheStack) {
  std::string err = run({integer(1), oper(OP_ADD)});
  EXPECT_NE(err.find("800 - not enough arguments"), std::string::npos) << err;
  EXPECT_EQ(depth(), 1);
}

TEST_F(MachineTest, OperatorOperandOfScalarFunctionIs200) {
  // A MARK left on the stack is an OPERATOR record.
  *++sp = oper(OP_MARK);
  EXPECT_NE(run({oper(OP_NEGATIVE)}).find("200 - Scalar operations"), std::string::npos);
  EXPECT_NE(run({integer(1), oper(OP_ADD)}).find("200 - Scalar operations"), std::string::npos);
  EXPECT_EQ(depth(), 2);
}

TEST_F(MachineTest, EmptyOperandOfDyadicScalarIsDropped) {
  for (bool empty_left : {true, false}) {
    space e = emptyvector();
    std::vector<space> r = empty_left ? std::vector<space>{e, integer(5), oper(OP_ADD)}
                                      : std::vector<space>{integer(5), e, oper(OP_ADD)};
    EXPECT_EQ(run(r), "");
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top_integer(), 5);
    dereferencepoint(sp--);
  }
}

TEST_F(MachineTest, PushBeyondStacktopIs806) {
  stacktop = stack + 2;  // slots 1..3 may be filled
  std::string err = run({integer(1), integer(2), integer(3), integer(4)});
  EXPECT_NE(err.find("806 - stack full."), std::string::npos);
  EXPECT_EQ(depth(), 3);
}

TEST_F(MachineTest, ConditionalRecordBeforeAnyCheck) {
  space yes = integer(1), no = integer(2);
  yes.flags |= CONDITIONAL | YES;
  no.flags |= CONDITIONAL;
  EXPECT_NE(run({yes}).find("147 - no CHECK before IF_YES"), std::string::npos);
  EXPECT_NE(run({no}).find("148 - no CHECK before IF_NO"), std::string::npos);
  EXPECT_EQ(depth(), 0);
}

TEST_F(MachineTest, UnimplementedInstructionsReport993) {
  // Opcodes beyond the instruction switch, and TAKE, which promises work
  // it does not do; operands stay.
  for (u16 op : {u16(261), u16(OP_TAKE), u16(OP_NIHIL)}) {
    std::string err = run({integer(1), integer(2), oper(op)});
    EXPECT_NE(err.find("993 - instruction ignored"), std::string::npos) << op;
    EXPECT_EQ(depth(), 2);
    while (sp > stack) dereferencepoint(sp--);
  }
  // The operand test still comes first.
  EXPECT_NE(run({oper(OP_TAKE)}).find("800 -"), std::string::npos);
}

TEST_F(MachineTest, TrueNoOpsAreSilent) {
  space comment = oper(OP_NOOP);
  comment.operand = 216;
  EXPECT_EQ(run({integer(3), oper(OP_NOOP), comment, oper(OP_OPTIMISED)}), "");
  EXPECT_EQ(depth(), 1);
}

TEST_F(MachineTest, EndprocessAtTopLevelSetsTheEndFlag) {
  EXPECT_EQ(run({integer(1), oper(OP_ENDPROCESS), integer(2)}), "");
  EXPECT_TRUE(endprocess);
  EXPECT_EQ(depth(), 1);
}

TEST_F(MachineTest, FunctionWithLocalsLeavesItsResultsWhereTheFrameWas) {
  // ARGS 1 VARS 2: the body pushes 7, leaving the argument and 7.
  space f = function(1, 2, {integer(7)});
  EXPECT_EQ(run({integer(5), f}), "");
  ASSERT_EQ(depth(), 2);
  EXPECT_EQ(items(stack[1])->i, 5);
  EXPECT_EQ(items(stack[2])->i, 7);
}

TEST_F(MachineTest, LocalSlotsAreReleasedAtFunctionend) {
  // VARS 1, ARGS 1, an empty body: the argument moves down onto the local
  // slot, and nothing else of the frame remains.
  space arg = integer(9);
  addref(arg.data_pointer);
  space f = function(1, 1, {});
  run({arg, f});
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(items(stack[1])->i, 9);
  dereferencepoint(sp--);
  EXPECT_EQ(refcount(arg.data_pointer), 1);
  dropref(arg.data_pointer);
}

TEST_F(MachineTest, DyadicFunctionWithOneValueIs800AndConsumesTheFunction) {
  space f = function(2, 0, {});
  std::string err = run({integer(1), f});
  EXPECT_NE(err.find("800 -"), std::string::npos);
  EXPECT_EQ(depth(), 1);
}

TEST_F(MachineTest, LocalVariableChecks) {
  // An unset local slot, a slot beyond the frame, and any slot at top level
  // are all 23; the caller goes on after the callee's machine error.
  struct {
    u16 locals;
    i32 slot;
  } cases[] = {{1, 0}, {1, 5}, {1, -1}};
  for (auto c : cases) {
    space f = function(0, c.locals, {local(LOCALVARIABLE, c.slot)});
    std::string err = run({f, integer(11)});
    EXPECT_NE(err.find("23 - this name has no meaning yet."), std::string::npos) << c.slot;
    EXPECT_EQ(top_integer(), 11);
    while (sp > stack) dereferencepoint(sp--);
  }
  EXPECT_NE(run({local(LOCALVARIABLE, 0)}).find("23 -"), std::string::npos);
  EXPECT_NE(run({local(LOCALADDRESS, 0)}).find("23 -"), std::string::npos);
  EXPECT_EQ(depth(), 0);
}

TEST_F(MachineTest, NadicFunctionRunsOnTheCallersFrame) {
  // An n-adic function (asking for locals it does not get) called from a
  // function with one local slot: it pushes 7 on its caller's frame and
  // moves nothing at its end; the caller's end then leaves its argument
  // and the 7. Its timing row (65535) lies beyond the table.
  space inner = function(-1, 2, {integer(7)});
  space outer = function(1, 1, {inner});
  opstime = 1;
  EXPECT_EQ(run({integer(1), outer}), "");
  ASSERT_EQ(depth(), 2);
  EXPECT_EQ(items(stack[1])->i, 1);
  EXPECT_EQ(items(stack[2])->i, 7);
  // The nested body goes with the last holder of the outer one.
}

TEST_F(MachineTest, FunctionNotFlaggedOperatorIsOnlyPushed) {
  space f = function(0, 0, {integer(1)});
  f.flags &= ~u32(ISOPERATOR);
  run({f});
  ASSERT_EQ(depth(), 1);
  EXPECT_EQ(sp->rank, FUNCTION);
}

TEST_F(MachineTest, CallDeeperThanTheLimitIs806) {
  // A niladic function that calls itself through a VARIABLE record.
  bucket *table = makehashtab();
  scope_rec *scope = makemeaning(table);
  bucket *b = hashtab(table, stringdup("_self"));
  space self{};
  self.rank = VARIABLE;
  self.flags = ISVARIABLE;
  scope_tag_of(self) = TAG_SAIG;
  self.shape_pointer = stringdup("_self");
  space f = function(0, 0, {self});
  *b->value = f;
  referencepoint(b->value);  // the binding's own hold
  testing::internal::CaptureStderr();
  code = {f, space{}};
  // The calls nest as deep as the session's thread allows: they run on a
  // thread with a stack as large.
  struct deep_run {
    space *code;
    scope_rec *scope;
    static void *go(void *p) {
      auto *r = static_cast<deep_run *>(p);
      sp = machine(r->code, r->scope, stack + 1, stack + 1, sp, quads, 0, 0);
      return nullptr;
    }
  } run{code.data(), scope};
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, size_t(MAXRUNDEPTH) * 8 * 1024 + (size_t(8) << 20)), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, deep_run::go, &run), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("806 - stack full."), std::string::npos);
  cleanup(code.data());
  releasetable(table, scope);
}

TEST_F(MachineTest, CachedNameKeepsCountsBalanced) {
  bucket *table = makehashtab();
  scope_rec *scope = makemeaning(table);
  bucket *b = hashtab(table, stringdup("_x"));
  *b->value = integer(3);
  space *value = b->value;
  space var{};
  var.rank = VARIABLE;
  var.flags = ISVARIABLE;
  scope_tag_of(var) = TAG_SAIG;
  var.shape_pointer = stringdup("_x");
  space block[2] = {var, space{}};
  i32 value_count = refcount(value), data_count = refcount(value->data_pointer);
  i32 table_count = refcount(table);
  testing::internal::CaptureStdout();
  for (int k = 0; k < 200000; ++k) {
    sp = machine(block, scope, stack + 1, stack + 1, stack, quads, 0, 0);
    dereferencepoint(sp--);
  }
  testing::internal::GetCapturedStdout();
  // The cache holds one reference on the binding, and two on the table:
  // as the table current where it was found, and as the binding's home.
  EXPECT_EQ(refcount(value), value_count + 1);
  EXPECT_EQ(refcount(table), table_count + 2);
  EXPECT_EQ(refcount(value->data_pointer), data_count);
  cleanup(block);
  EXPECT_EQ(refcount(value), value_count);
  EXPECT_EQ(refcount(table), table_count);
  releasetable(table, scope);
}

TEST_F(MachineTest, UnboundVariableIs23) {
  bucket *table = makehashtab();
  scope_rec *scope = makemeaning(table);
  space var{};
  var.rank = VARIABLE;
  var.flags = ISVARIABLE;
  scope_tag_of(var) = TAG_SAIL;
  var.shape_pointer = stringdup("$nothing");
  EXPECT_NE(run({var}, scope).find("23 -"), std::string::npos);
  EXPECT_EQ(depth(), 0);
  releasetable(table, scope);
}

TEST_F(MachineTest, TopOfStackDisplay) {
  code = {space{}};
  testing::internal::CaptureStdout();
  machine(code.data(), nullptr, stack + 1, stack + 1, sp, quads, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n-\n");
}

TEST_F(MachineTest, TimingEntersOneOperationAtLeast) {
  cleartiming();
  opstime = 1;
  run({oper(OP_NOOP), oper(OP_NOOP)});
  EXPECT_EQ(InstructionTiming[OP_NOOP].n.load(), 2.0);
  EXPECT_EQ(InstructionTiming[OP_ADD].n.load(), 0.0);
}

}  // namespace
