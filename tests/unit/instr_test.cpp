// The inline structural, selection and name instructions on hand-built
// values: shapes, flags, depths, reference counts and their errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/instructions.h"
#include "core/machine.h"
#include "core/math.h"
#include "core/refderef.h"
#include "front/symtab.h"
#include "tests/unit/test_values.h"

namespace {

// Builds value records and instruction records by hand, runs them through the machine and checks
// what is left on the stack. The builders hand over counted blocks, and a value passed to a run
// belongs to the stack from then on; a test that wants a second holder pushes the record itself
// and calls referencepoint. The stack survives from one run to the next, so a later run can
// continue on an earlier result until clear empties it. Tests that use names call globals first,
// which gives them a table and a scope that TearDown releases again. Refusals are recognised by
// the text written to standard error, and often by operands still being in place.
constexpr auto &scalar = tv::int_scalar;

constexpr auto &realscalar = tv::real_scalar;

// An array of integer items (or characters) in storage order.
space array(std::vector<i32> axes, std::vector<i32> values, i32 kind = INTEGER) {
  space s{};
  s.rank = i32(axes.size());
  // The item count comes from the values and is not compared with the product of the axes, so the
  // caller must make them agree.
  u32 n = u32(values.size());
  element *sh = static_cast<element *>(newblock_n(axes.size(), sizeof(element)));
  for (size_t k = 0; k < axes.size(); ++k) {
    sh[k].kind = INTEGER;
    sh[k].i = axes[k];
  }
  s.shape_pointer = sh;
  s.elements = n;
  s.last_index = n ? n - 1 : 0;
  s.depth = 1;
  // Rank 1 alone makes a vector; any other rank is marked as an array. The one-item mark depends
  // on the count only, so a rank 9 array of a single item carries it too.
  s.flags = (s.rank == 1 ? u32(ISVECTOR) : u32(ISARRAY)) | (n == 1 ? u32(ISONEELEMENT) : 0u);
  // An empty value keeps its shape block but has no data block, and it returns before a kind mark
  // is set. Empty text therefore carries no HASASCII unless a test adds it.
  if (n == 0) {
    s.flags |= ISEMPTY;
    s.depth = 0;
    return s;
  }
  s.flags |= kind == ASCII ? HASASCII : HASINTEGER;
  element *e = static_cast<element *>(newblock_n(n, sizeof(element)));
  for (u32 i = 0; i < n; ++i) {
    e[i].kind = kind;
    if (kind == ASCII) {
      // Going through unsigned char keeps bytes above 127 from turning negative.
      e[i].a = static_cast<unsigned char>(values[i]);
    } else {
      e[i].i = values[i];
    }
  }
  s.data_pointer = e;
  return s;
}

space vec(std::vector<i32> values) { return array({i32(values.size())}, values); }

space text(const std::string &t) {
  std::vector<i32> v(t.begin(), t.end());
  return array({i32(t.size())}, v, ASCII);
}

// A vector of nested items, each taking over the given value.
space nested(std::vector<space> parts) {
  // The zeros only serve to get a shape and an item block of the right size; the loop overwrites
  // each of them.
  space s = array({i32(parts.size())}, std::vector<i32>(parts.size(), 0));
  // The depth is one more than that of the deepest part: two simple vectors of depth 1 give a
  // nested vector of depth 2.
  i16 depth = 1;
  for (size_t i = 0; i < parts.size(); ++i) {
    element &e = items(s)[i];
    e.kind = SUBARRAY;
    // Each part moves into a block of its own, and its shape and data go with it without a new
    // reference. The caller must not release or reuse a part unless it adds one.
    e.sub = static_cast<space *>(newblock(sizeof(space)));
    *e.sub = parts[i];
    if (parts[i].depth + 1 > depth) depth = i16(parts[i].depth + 1);
  }
  s.depth = depth;
  // The integer mark came from the placeholder zeros and has to go once the items are nested.
  s.flags = (s.flags & ~u32(HASINTEGER)) | STRUCTURED;
  return s;
}

// The operand selects a variant of the same instruction, such as MARK_EXACT for OP_MATCH.
space oper(u16 opcode, u16 operand = 0) {
  space s{};
  s.rank = OPERATOR;
  s.flags = ISOPERATOR;
  opcode_of(s) = opcode;
  s.operand = operand;
  return s;
}

std::vector<i32> ints(const space &v) {
  std::vector<i32> out;
  // A null data pointer gives an empty list. The integer field is read whatever the kind, so the
  // result means something only for integer items.
  for (u32 i = 0; v.data_pointer && i < v.elements; ++i) out.push_back(items(v)[i].i);
  return out;
}

std::vector<i32> axes(const space &v) {
  std::vector<i32> out;
  for (i32 k = 0; k < v.rank; ++k) out.push_back(shape(v)[k].i);
  return out;
}

// The table and scope stay null unless a test calls globals, and then runs get a null scope.
struct Instr : ::testing::Test {
  std::vector<space> code;
  bucket *table = nullptr;
  scope_rec *scope = nullptr;
  void SetUp() override { tv::reset_machine(); }
  void TearDown() override {
    // The stack is emptied first, then the table is wiped before its own block is dropped, and the
    // scope made from it goes last.
    clear();
    if (table) {
      hashwipe(table);
      dropref(table);
      let_go_level(scope);
    }
  }
  void clear() { tv::clear_stack(); }
  void globals() {
    table = makehashtab();
    scope = makemeaning(table);
  }
  // Runs the records at top level; returns what went to standard error.
  std::string run(std::vector<space> records) {
    return tv::run_top_level(code, std::move(records), scope);
  }
  // The first value sits in stack[1], so a height of 2 means that stack[1] and stack[2] are in
  // use.
  long height() const { return long(sp - stack); }
};

// This is a plain substring search, in which a short number could also match the tail of a longer
// one; that is why a code such as 4 is given with words of its message.
bool reports(const std::string &err, const char *code) { return err.find(code) != std::string::npos; }

// ---- Shape and nesting.

TEST_F(Instr, RavelShapeRankDepth) {
  // Each row is built once and its value is consumed by the run, so no row can be run twice.
  struct {
    space value;
    u16 op;
    i32 rank;
    std::vector<i32> items;
    u32 flags;
    i16 depth;
  } cases[] = {
      {scalar(5), OP_RAVEL, 1, {5}, ISVECTOR | ISONEELEMENT | HASINTEGER, 1},
      {array({2, 3}, {1, 2, 3, 4, 5, 6}), OP_RAVEL, 1, {1, 2, 3, 4, 5, 6}, ISVECTOR | HASINTEGER, 1},
      {array({2, 3}, {1, 2, 3, 4, 5, 6}), OP_SHAPE, 1, {2, 3}, ISVECTOR | HASINTEGER, 1},
      {vec({7}), OP_SHAPE, 1, {1}, ISVECTOR | ISONEELEMENT | HASINTEGER, 1},
      {scalar(5), OP_SHAPE, 1, {}, ISVECTOR | ISEMPTY, 1},
      {array({2, 3}, {1, 2, 3, 4, 5, 6}), OP_RANK, 0, {2}, ISSCALAR | HASINTEGER, 0},
      {scalar(5), OP_RANK, 0, {0}, ISSCALAR | HASINTEGER, 0},
      {text("abc"), OP_DEPTH, 0, {1}, ISSCALAR | HASINTEGER, 0},
      {nested({vec({1, 2}), vec({3})}), OP_DEPTH, 0, {2}, ISSCALAR | HASINTEGER, 0},
  };
  for (auto &c : cases) {
    EXPECT_EQ(run({c.value, oper(c.op)}), "") << Instructions[c.op];
    ASSERT_EQ(height(), 1);
    EXPECT_EQ(sp->rank, c.rank) << Instructions[c.op];
    EXPECT_EQ(ints(*sp), c.items) << Instructions[c.op];
    EXPECT_EQ(sp->flags, c.flags) << Instructions[c.op];
    EXPECT_EQ(sp->depth, c.depth) << Instructions[c.op];
    if (sp->rank == 1) {
      // A vector's single axis must equal its item count, also for the empty shape of a scalar,
      // whose axis is 0.
      EXPECT_EQ(axes(*sp), std::vector<i32>{i32(c.items.size())});
    }
    clear();
  }
}

TEST_F(Instr, EncloseAndDisclose) {
  space v = vec({1, 2, 3});
  // Keeping the address lets the test see that DISCLOSE returns the very same block, with one
  // holder, and not a copy.
  void *cells = v.data_pointer;
  EXPECT_EQ(run({v, oper(OP_ENCLOSE)}), "");
  EXPECT_EQ(sp->flags, ISVECTOR | ISONEELEMENT | ISSTRUCTURE | STRUCTURED);
  EXPECT_EQ(sp->depth, 2);
  EXPECT_EQ(axes(*sp), std::vector<i32>{1});
  // Works on the enclosed value that the previous run left on the stack.
  EXPECT_EQ(run({oper(OP_DISCLOSE)}), "");
  EXPECT_EQ(sp->data_pointer, cells);
  EXPECT_EQ(refcount(cells), 1);
  EXPECT_EQ(ints(*sp), (std::vector<i32>{1, 2, 3}));
  EXPECT_EQ(sp->depth, 1);
  clear();
  // A scalar stays; ATOM encloses it anyway, keeping its depth.
  EXPECT_EQ(run({scalar(4), oper(OP_ENCLOSE)}), "");
  EXPECT_EQ(sp->rank, 0);
  EXPECT_EQ(run({oper(OP_ENCLOSE, 14)}), "");
  EXPECT_EQ(sp->flags, ISSCALAR | ISSTRUCTURE | STRUCTURED);
  EXPECT_EQ(sp->rank, 1);
  EXPECT_EQ(sp->depth, 0);
  clear();
  // Only a single nested item can be disclosed; with two the value stays on the stack.
  EXPECT_TRUE(reports(run({nested({vec({1}), vec({2})}), oper(OP_DISCLOSE)}), "973 - DISCLOSE"));
  EXPECT_EQ(height(), 1);
}

TEST_F(Instr, DiscloseOfASharedValueKeepsTheOtherHolder) {
  space v = nested({vec({1, 2})});
  *++sp = v;
  *++sp = v;
  // Two stack records now point at the same blocks, and this counts the second one. Without it,
  // releasing both would free the blocks twice.
  referencepoint(sp);
  EXPECT_EQ(run({oper(OP_DISCLOSE)}), "");
  EXPECT_EQ(ints(*sp), (std::vector<i32>{1, 2}));
  clear();  // both released without a double free
}

TEST_F(Instr, EnlistGathersTheLeaves) {
  space r = realscalar(2.5);
  EXPECT_EQ(run({nested({vec({1, 2}), vec({3, 4, 5})}), oper(OP_ENLIST)}), "");
  EXPECT_EQ(ints(*sp), (std::vector<i32>{1, 2, 3, 4, 5}));
  EXPECT_EQ(sp->flags, ISVECTOR | HASINTEGER);
  EXPECT_EQ(sp->depth, 1);
  clear();
  space one = vec({1});
  EXPECT_EQ(run({nested({one, array({1}, {0})}), oper(OP_ENLIST)}), "");
  clear();
  space mixed = nested({vec({1}), vec({2})});
  // The second part is changed by hand into the real 2.5, and its flags have to be rewritten to
  // agree with the item.
  items(*items(mixed)[1].sub)[0].kind = REAL;
  items(*items(mixed)[1].sub)[0].r = 2.5;
  items(mixed)[1].sub->flags = ISVECTOR | ISONEELEMENT | HASREAL;
  EXPECT_EQ(run({mixed, oper(OP_ENLIST)}), "");
  EXPECT_EQ(sp->flags, ISVECTOR | HASINTEGER | HASREAL | COMPLEXED);
  // This scalar never went on the stack, so clear would not release it.
  dereferencepoint(&r);
}

TEST_F(Instr, Catenate) {
  EXPECT_EQ(run({scalar(1), scalar(2), oper(OP_CATENATE)}), "");
  EXPECT_EQ(ints(*sp), (std::vector<i32>{1, 2}));
  EXPECT_EQ(sp->flags, ISVECTOR | HASINTEGER);
  EXPECT_EQ(sp->depth, 1);
  clear();
  // Two simple vectors stay simple; a shared left operand is copied.
  space l = vec({1, 2});
  *++sp = l;
  // The record in stack[1] is a second holder of l. CATENATE must therefore build its result
  // elsewhere, and stack[1] must still read 1 2 with axis 2 afterwards.
  referencepoint(sp);
  EXPECT_EQ(run({l, vec({3}), oper(OP_CATENATE)}), "");
  EXPECT_EQ(ints(*sp), (std::vector<i32>{1, 2, 3}));
  EXPECT_EQ(axes(*sp), std::vector<i32>{3});
  EXPECT_EQ(sp->depth, 1);
  EXPECT_EQ(ints(stack[1]), (std::vector<i32>{1, 2}));
  EXPECT_EQ(axes(stack[1]), std::vector<i32>{2});
  clear();
  // Empty left gives the right; an empty right leaves the left.
  EXPECT_EQ(run({emptyvector(), vec({4}), oper(OP_CATENATE)}), "");
  EXPECT_EQ(ints(*sp), std::vector<i32>{4});
  // The left operand is the 4 that the run before left on the stack.
  EXPECT_EQ(run({emptyvector(), oper(OP_CATENATE)}), "");
  EXPECT_EQ(ints(*sp), std::vector<i32>{4});
  ASSERT_EQ(height(), 1);
  clear();
  // Mixed kinds mark COMPLEXED; nested items are referenced by the result.
  EXPECT_EQ(run({scalar(1), realscalar(2.5), oper(OP_CATENATE)}), "");
  EXPECT_EQ(sp->flags, ISVECTOR | HASINTEGER | HASREAL | COMPLEXED);
  clear();
  space n = nested({vec({1})});
  *++sp = n;
  referencepoint(sp);
  // The nested item now belongs to the old vector and to the result, so the result needs a
  // reference of its own before both are released.
  EXPECT_EQ(run({n, scalar(9), oper(OP_CATENATE)}), "");
  EXPECT_EQ(sp->depth, 2);
  EXPECT_TRUE(sp->flags & STRUCTURED);
  clear();
  EXPECT_TRUE(reports(run({array({2, 2}, {1, 2, 3, 4}), vec({1}), oper(OP_CATENATE)}), "994 -"));
  EXPECT_EQ(height(), 2);
}

TEST_F(Instr, ExactMatchComparesShapeFirst) {
  // The shapes differ, so the item comparison never decides.
  EXPECT_EQ(run({vec({1, 2, 3}), vec({1, 2, 3, 4}), oper(OP_MATCH, MARK_EXACT)}), "");
  EXPECT_EQ(ints(*sp), std::vector<i32>{0});
  EXPECT_EQ(items(*sp)->representation, REPR_BOOLEAN);
  EXPECT_EQ(height(), 1);
}

TEST_F(Instr, EachAndMaskChecks) {
  // The record holds no code or blocks; rank, flags and depth are all these checks need. It is
  // passed by value, so changing its depth affects later runs only.
  space f{};
  f.rank = FUNCTION;
  f.flags = ISFUNCTION;
  f.depth = 2;
  std::string err = run({vec({1}), scalar(3), oper(OP_EACH)});
  EXPECT_TRUE(reports(err, "990 - only FUNCTIONs can be EACHed")) << err;
  clear();
  // An empty value: only the function goes.
  EXPECT_EQ(run({emptyvector(), f, oper(OP_EACH)}), "");
  // EACH has nothing to apply the function to, so the empty vector stays as the result.
  EXPECT_EQ(height(), 1);
  clear();
  f.depth = 3;
  EXPECT_TRUE(reports(run({vec({1}), f, oper(OP_EACH)}), "989 -"));
  clear();
  f.depth = 2;
  EXPECT_TRUE(reports(run({vec({1}), scalar(1), f, oper(OP_MASK)}), "987 -"));
  clear();
  f.depth = 1;
  EXPECT_TRUE(reports(run({vec({1}), vec({1}), scalar(1), oper(OP_MASK)}), "986 -"));
  clear();
  // The selector is a scalar here and is refused before the function is applied; the vector
  // selector of matching length below gets as far as code 984.
  EXPECT_TRUE(reports(run({vec({1}), scalar(1), f, oper(OP_MASK)}), "985 -"));
  clear();
  EXPECT_TRUE(reports(run({vec({1, 2}), vec({1, 1}), f, oper(OP_MASK)}), "984 -"));
  EXPECT_EQ(height(), 2);  // the function has left the stack
}

// ---- Selection and reordering.

TEST_F(Instr, FirstAndRest) {
  // Storage runs along the first axis fastest, so the 2 by 3 array holds the columns 1 2, 3 4 and
  // 5 6. FIRST takes 1 2 from it and REST leaves 3 4 5 6 with two axes.
  struct {
    space value;
    u16 op, operand;
    i32 rank;
    std::vector<i32> items;
    u32 flags;
  } cases[] = {
      {vec({5, 6, 7}), OP_FIRST, 0, 0, {5}, ISSCALAR | HASINTEGER},
      {emptyvector(), OP_FIRST, 0, 0, {0}, ISSCALAR | HASINTEGER},
      {array({2, 3}, {1, 2, 3, 4, 5, 6}), OP_FIRST, 0, 1, {1, 2}, ISVECTOR | HASINTEGER},
      {vec({5, 6, 7}), OP_REST, 0, 1, {6, 7}, ISVECTOR | HASINTEGER},
      {vec({5}), OP_REST, 0, 1, {}, ISVECTOR | ISEMPTY},
      {vec({5, 6}), OP_REST, 196, 0, {6}, ISSCALAR | HASINTEGER},
      {array({2, 3}, {1, 2, 3, 4, 5, 6}), OP_REST, 0, 2, {3, 4, 5, 6}, ISARRAY | HASINTEGER},
  };
  for (auto &c : cases) {
    EXPECT_EQ(run({c.value, oper(c.op, c.operand)}), "");
    ASSERT_EQ(height(), 1);
    EXPECT_EQ(sp->rank, c.rank);
    EXPECT_EQ(ints(*sp), c.items);
    EXPECT_EQ(sp->flags, c.flags);
    clear();
  }
  space blank = text("");
  // Empty text from the builder has no character mark. With it, FIRST fills in a blank where an
  // unmarked empty vector gives 0.
  blank.flags |= HASASCII;
  EXPECT_EQ(run({blank, oper(OP_FIRST)}), "");
  EXPECT_EQ(items(*sp)->kind, ASCII);
  EXPECT_EQ(items(*sp)->a, ' ');
  clear();
  EXPECT_EQ(run({text("a"), oper(OP_REST)}), "");
  EXPECT_EQ(sp->flags, ISVECTOR | ISEMPTY | HASASCII);
  clear();
  // FIRST keeps a nested first item enclosed; FIRSTONE gives the item.
  EXPECT_EQ(run({nested({vec({1, 2}), vec({3})}), oper(OP_FIRST)}), "");
  // The result is a scalar that still holds the vector 1 2 inside, hence depth 2. Operand 93 below
  // takes that wrapping off and gives rank 1.
  EXPECT_EQ(sp->rank, 0);
  EXPECT_EQ(sp->depth, 2);
  EXPECT_EQ(sp->flags, ISSCALAR | STRUCTURED | ISSTRUCTURE);
  clear();
  EXPECT_EQ(run({nested({vec({1, 2}), vec({3})}), oper(OP_FIRST, 93)}), "");
  EXPECT_EQ(ints(*sp), (std::vector<i32>{1, 2}));
  EXPECT_EQ(sp->rank, 1);
}

TEST_F(Instr, ReverseAndTranspose) {
  // The whole storage order is turned round, so 1 2 3 4 becomes 4 3 2 1 and both axes are reversed
  // at once.
  EXPECT_EQ(run({array({2, 2}, {1, 2, 3, 4}), oper(OP_REVERSE)}), "");
  EXPECT_EQ(ints(*sp), (std::vector<i32>{4, 3, 2, 1}));
  clear();
  space shared = vec({1, 2, 3});
  *++sp = shared;
  // With a second holder the items may not be swapped in place; stack[1] has to keep 1 2 3.
  referencepoint(sp);
  EXPECT_EQ(run({shared, oper(OP_MIRROR)}), "");
  EXPECT_EQ(ints(*sp), (std::vector<i32>{3, 2, 1}));
  EXPECT_EQ(ints(stack[1]), (std::vector<i32>{1, 2, 3}));
  clear();
  EXPECT_EQ(run({emptyvector(), oper(OP_REVERSE)}), "");
  EXPECT_TRUE(sp->flags & ISEMPTY);
  clear();
  // Item (i, j) of the 3 by 2 result is item (j, i) of the 2 by 3 operand.
  EXPECT_EQ(run({array({2, 3}, {11, 21, 12, 22, 13, 23}), oper(OP_TRANSPOSE)}), "");
  EXPECT_EQ(axes(*sp), (std::vector<i32>{3, 2}));
  EXPECT_EQ(ints(*sp), (std::vector<i32>{11, 12, 13, 21, 22, 23}));
  clear();
  EXPECT_EQ(run({array({2, 1, 3}, {1, 2, 3, 4, 5, 6}), oper(OP_TRANSPOSE)}), "");
  // The order of the axes is reversed, 2 1 3 to 3 1 2. The item at (i, 0, k), stored at i + 2k,
  // moves to k + 3i, so the value 3 goes from place 2 to place 1.
  EXPECT_EQ(axes(*sp), (std::vector<i32>{3, 1, 2}));
  EXPECT_EQ(ints(*sp), (std::vector<i32>{1, 3, 5, 2, 4, 6}));
  clear();
  EXPECT_TRUE(reports(run({array(std::vector<i32>(9, 1), {1}), oper(OP_TRANSPOSE)}), "970 -"));
  clear();
  space a{};
  a.rank = ADDRESS;
  a.flags = ISADDRESS | ISLOCAL;
  // This points into the stack and not at a counted block.
  a.data_pointer = stack;
  *++sp = a;
  EXPECT_TRUE(reports(run({oper(OP_TRANSPOSE)}), "159 - ADDRESS"));
  // The address is still on the stack after the refusal. It is taken off by hand, so that the
  // release in clear never meets its pointer.
  --sp;
}

TEST_F(Instr, Compress) {
  // COMPRESS selects along the first axis: 0 1 on the 2 by 3 array keeps the second row, 2 4 6.
  // The last-axis form with 1 0 1 keeps the first and third columns, 1 2 5 6.
  struct {
    space value, selector;
    u16 op;
    std::vector<i32> axes, items;
  } cases[] = {
      {vec({1, 2, 3}), vec({1, 0, 1}), OP_COMPRESS, {2}, {1, 3}},
      {vec({1, 2, 3}), scalar(1), OP_COMPRESS, {3}, {1, 2, 3}},
      {vec({1, 2, 3}), scalar(0), OP_COMPRESS, {0}, {}},
      {array({2, 3}, {1, 2, 3, 4, 5, 6}), vec({0, 1}), OP_COMPRESS, {1, 3}, {2, 4, 6}},
      {array({2, 3}, {1, 2, 3, 4, 5, 6}), vec({1, 0, 1}), OP_COMPRESSLASTAXIS, {2, 2}, {1, 2, 5, 6}},
      {vec({1, 2}), vec({0, 0}), OP_COMPRESS, {0}, {}},
  };
  for (auto &c : cases) {
    EXPECT_EQ(run({c.value, c.selector, oper(c.op)}), "");
    ASSERT_EQ(height(), 1);
    EXPECT_EQ(axes(*sp), c.axes);
    EXPECT_EQ(ints(*sp), c.items);
    // The empty mark must be present exactly when no items are left, also after a vector selector
    // of zeros.
    EXPECT_EQ(bool(sp->flags & ISEMPTY), c.items.empty());
    clear();
  }
  // The selector has the value 1 but is a real, and that is enough for a refusal.
  EXPECT_TRUE(reports(run({vec({1, 2}), realscalar(1), oper(OP_COMPRESS)}), "4 - invalid left"));
  clear();
  EXPECT_TRUE(reports(run({vec({1, 2}), vec({1, 0, 1}), oper(OP_COMPRESS)}), "31 - no match"));
  EXPECT_EQ(height(), 2);
}

TEST_F(Instr, ReplicateCounts) {
  EXPECT_EQ(run({vec({1, 2}), scalar(1), oper(OP_REPLICATE)}), "");
  EXPECT_EQ(ints(*sp), (std::vector<i32>{1, 2}));
  clear();
  EXPECT_EQ(run({vec({1, 2}), scalar(0), oper(OP_REPLICATE)}), "");
  EXPECT_EQ(sp->flags, ISVECTOR | ISEMPTY);
  EXPECT_EQ(axes(*sp), std::vector<i32>{0});
  clear();
  // A negative count, and one whose result would not fit, are refused.
  EXPECT_TRUE(reports(run({vec({1, 2}), scalar(-1), oper(OP_REPLICATE)}), "994 -"));
  clear();
  // The count fits a 32-bit signed integer, but two items taken 2000000000 times make 4000000000,
  // beyond its largest value of 2147483647.
  EXPECT_TRUE(reports(run({vec({1, 2}), scalar(2000000000), oper(OP_REPLICATE)}), "27 -"));
  EXPECT_EQ(height(), 2);
}

TEST_F(Instr, DealDrawsDistinctNumbers) {
  // A fixed seed makes the draw repeatable, and sorting makes the check independent of the order:
  // ten from ten must give each of 1 to 10 once.
  prngs_seed = PRNG_DEFAULT_SEED;
  EXPECT_EQ(run({scalar(10), scalar(10), oper(OP_DEAL)}), "");
  std::vector<i32> got = ints(*sp);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<i32>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(sp->flags & ISPROBABLE);
  clear();
  EXPECT_EQ(run({scalar(3), scalar(0), oper(OP_DEAL)}), "");
  EXPECT_EQ(sp->flags, ISVECTOR | ISEMPTY | ISPROBABLE);
  clear();
  // The lower operand is the range and the upper one the count, so this asks for five different
  // numbers out of three.
  EXPECT_TRUE(reports(run({scalar(3), scalar(5), oper(OP_DEAL)}), "43 - right must be"));
  // By the time of the refusal the operands have changed places, so the count 5 is the lower one.
  EXPECT_EQ(ints(stack[1]), std::vector<i32>{5});  // exchanged
  clear();
  EXPECT_TRUE(reports(run({vec({1, 2}), scalar(1), oper(OP_DEAL)}), "42 - arguments to deal"));
  clear();
  EXPECT_TRUE(reports(run({realscalar(4.5), scalar(1), oper(OP_DEAL)}), "42 -"));
  clear();
  EXPECT_TRUE(reports(run({text("a"), scalar(1), oper(OP_DEAL)}), "144 - DEAL"));
}

// ---- Names and scopes.

space address(const char *name) {
  space a{};
  a.rank = ADDRESS;
  a.flags = ISADDRESS;
  // The name is copied into a block of its own, which the record owns; its length, without the
  // final zero byte, goes into elements.
  a.shape_pointer = stringdup(name);
  a.elements = u32(std::strlen(name));
  return a;
}

TEST_F(Instr, SetAssignGetForget) {
  globals();
  // SET takes both the value and the address off the stack, while ASSIGN below leaves the value
  // there.
  EXPECT_EQ(run({scalar(5), address("x"), oper(OP_SET)}), "");
  EXPECT_EQ(height(), 0);
  EXPECT_EQ(run({scalar(6), address("y"), oper(OP_ASSIGN)}), "");
  EXPECT_EQ(height(), 1);
  clear();
  EXPECT_EQ(run({address("x"), oper(OP_GET), address("y"), oper(OP_GET)}), "");
  ASSERT_EQ(height(), 2);
  EXPECT_EQ(ints(stack[1]), std::vector<i32>{5});
  EXPECT_EQ(ints(stack[2]), std::vector<i32>{6});
  clear();
  EXPECT_EQ(run({address("x"), oper(OP_FORGET)}), "");
  EXPECT_EQ(checkhash(table, "x"), nullptr);
  EXPECT_TRUE(reports(run({address("x"), oper(OP_GET)}), "23 - this name has no meaning"));
  clear();
  EXPECT_TRUE(reports(run({scalar(1), scalar(2), oper(OP_SET)}), "55 - error in assign"));
  // The 2 is no address, so nothing is bound and both operands stay.
  EXPECT_EQ(height(), 2);
}

TEST_F(Instr, KeyedBindings) {
  globals();
  // 5 'abc' AT SET binds 5 under the key of 'abc'; GET by the same text finds it.
  EXPECT_EQ(run({scalar(5), text("abc"), oper(OP_AT), oper(OP_SET)}), "");
  EXPECT_EQ(height(), 0);
  // The same binding is reached by both routes: GET on the text itself and GET on the address that
  // AT makes of it.
  EXPECT_EQ(run({text("abc"), oper(OP_GET), text("abc"), oper(OP_AT), oper(OP_GET)}), "");
  ASSERT_EQ(height(), 2);
  EXPECT_EQ(ints(stack[1]), std::vector<i32>{5});
  EXPECT_EQ(ints(stack[2]), std::vector<i32>{5});
  clear();
  // An unseen key gives the empty vector.
  EXPECT_EQ(run({text("nothing"), oper(OP_GET)}), "");
  EXPECT_EQ(sp->flags, ISVECTOR | ISEMPTY);
  clear();
  EXPECT_EQ(run({text("_a"), oper(OP_AT), text("_b"), oper(OP_AT)}), "");
  EXPECT_EQ(sp->flags, ISADDRESS);
  clear();
}

TEST_F(Instr, FrameSlotAddressStoresIntoTheSlot) {
  globals();
  // One local slot below the work area.
  space placeholder{};
  // The slot needs a record in place before the run, since the nested run is given stack + 1 as
  // its frame and writes the 8 there.
  placeholder.rank = VARIABLE;
  stack[1] = placeholder;
  sp = stack + 1;
  space slot0{};
  slot0.rank = LOCALADDRESS;
  slot0.flags = ISVARIABLE | ISLOCAL;
  slot0.elements = 1;
  element *n = static_cast<element *>(newblock(sizeof(element)));
  n->kind = INTEGER;
  slot0.data_pointer = n;
  // The record slot0 is placed twice in the code below, and each copy gives up one reference when
  // the code is released.
  addref(n);  // two records hold it
  code = {scalar(8), slot0, oper(OP_SET), slot0, oper(OP_GET), space{}};
  // A nested run whose frame is that slot.
  space *top = machine(code.data(), scope, stack + 1, stack + 2, sp, quads, 1, 0);
  // SET takes the 8 away and GET pushes one value, so the top ends one above the slot.
  ASSERT_EQ(top, stack + 2);
  EXPECT_EQ(ints(stack[2]), std::vector<i32>{8});
  EXPECT_EQ(ints(stack[1]), std::vector<i32>{8});
  // Cleanup begins after the first record, so the scalar 8 in code[0] has to be released
  // separately.
  cleanup(code.data() + 1);
  dereferencepoint(&code[0]);
}

TEST_F(Instr, ContextAndWipe) {
  globals();
  // Without a mark that says which table to use, CONTEXT refuses.
  EXPECT_TRUE(reports(run({oper(OP_CONTEXT)}), "800 -"));
  // GET in a new small table binds there; WIPE clears only that table.
  EXPECT_EQ(run({scalar(1), address("g"), oper(OP_SET), oper(OP_CONTEXT, MARK_SMALL), text("k"),
                 oper(OP_GET), oper(OP_WIPE), oper(OP_CONTEXT, MARK_PREVIOUS), oper(OP_VARIABLES)}),
            "");
  // The name was bound before the small table was opened, so it must survive the WIPE made inside
  // that table.
  EXPECT_NE(checkhash(table, "g"), nullptr);
  clear();
}

TEST_F(Instr, OperatorMarksFunctionsOnly) {
  EXPECT_EQ(run({scalar(4), oper(OP_OPERATOR)}), "");
  // On a value that is no function OPERATOR changes nothing and reports nothing, whereas RESULT
  // below refuses the same scalar.
  EXPECT_EQ(sp->flags, ISSCALAR | HASINTEGER);
  clear();
  EXPECT_TRUE(reports(run({scalar(4), oper(OP_RESULT)}), "975 - RESULT"));
}

}  // namespace
