// Flag words of values against the same values made another way: what the
// workspace text of a value makes when it is read back, and the constant
// of the same items. Equal values have equal flags at every level, and
// their nested items the same header (none) whatever made them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/machine.h"
#include "front/symtab.h"
#include "scanner_fixture.h"
#include "test_values.h"

namespace {

// The flag word of v and of every value nested in it, as "0x... (...)".
std::string flagtree(const space &v) {
  char word[16];
  std::snprintf(word, sizeof word, "%#x", v.flags);
  std::string out = word;
  if (v.rank < 0 || !v.data_pointer) return out;
  u32 n = v.rank == 0 ? 1 : v.elements;
  for (u32 i = 0; i < n; ++i) {
    const element &e = items(v)[i];
    if (e.kind == SUBARRAY && e.sub) out += " (" + flagtree(*e.sub) + ")";
  }
  return out;
}

// Every nested item of v at every level whose representation or attribute
// word is not 0, as "item K: repr R attr A" lines; `count` counts the
// nested items met.
std::string nested_headers(const space &v, int &count) {
  std::string out;
  if (v.rank < 0 || !v.data_pointer) return out;
  u32 n = v.rank == 0 ? 1 : v.elements;
  for (u32 i = 0; i < n; ++i) {
    const element &e = items(v)[i];
    if (e.kind != SUBARRAY || !e.sub) continue;
    ++count;
    if (e.representation || e.attributes) {
      char line[64];
      std::snprintf(line, sizeof line, "item %u: repr %#x attr %#x\n", i, e.representation, e.attributes);
      out += line;
    }
    out += nested_headers(*e.sub, count);
  }
  return out;
}

std::string nested_headers(const space &v) {
  int count = 0;
  std::string out = nested_headers(v, count);
  return count ? out : "no nested item";
}

class WorkspaceFlags : public ScannerChunk {
 protected:
  void SetUp() override {
    ScannerChunk::SetUp();
    tv::reset_machine();
  }
  void TearDown() override {
    tv::clear_stack();
    ScannerChunk::TearDown();
  }
  // Compiles and runs the chunks of `text` at top level, as LOAD does; the
  // errors they report.
  std::string run(const std::string &text) {
    std::string errors, rest = text;
    while (rest.find_first_not_of(" \n") != std::string::npos) {
      rest = compile(rest);
      errors += err;
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      sp = machine(code, scope, stack + 1, stack + 1, sp, quads, 0, 0);
      testing::internal::GetCapturedStdout();
      errors += testing::internal::GetCapturedStderr();
      release();
    }
    return errors;
  }
  const space *bound(const char *name) {
    bucket *b = checkhash(table, name);
    return b && b->value ? b->value : nullptr;
  }
  // What `tree` says of `expression` bound to v, then of v as the workspace
  // text of the table reads it back into a wiped table.
  std::pair<std::string, std::string> round_trip(const std::string &expression,
                                                 std::string (*tree)(const space &) = flagtree) {
    EXPECT_EQ(run(expression + " @v SET."), "") << expression;
    const space *v = bound("v");
    if (!v) return {};
    std::string before = tree(*v);
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    remember(f, scope);
    std::fclose(f);
    std::string saved(text, size);
    std::free(text);
    hashwipe(table);
    EXPECT_EQ(bound("v"), nullptr);
    EXPECT_EQ(run(saved), "") << saved;
    v = bound("v");
    EXPECT_NE(v, nullptr) << saved;
    return {before, v ? tree(*v) : ""};
  }
};

// Values whose text is an expression (MARK ... COLLECT ... RESHAPE, or a
// constant beside items that need a word after them): truth values of the
// comparisons, LOGICAL items, nested items beside simple ones, items that
// hold only nested values, a matrix, one-item vectors made from a scalar,
// nested strings.
const char *const expressions[] = {
    "(3i4 1i2j3k4) ((2.0) (0.1 ((64 2147483647.0 1i0)))) NOTEQUIVALENT",
    "(1 2 3) ((1 2) 2.0 (3i4 (1 1.0))) EQUIVALENT",
    "((1.0 0.0) (0.0 1.0)) 0.0 NOTEQUIVALENT",
    "MARK (1.0 2.0) LOGICAL (3 4) COLLECT",
    "MARK 'ab' 1.0 LOGICAL (1 2) 3i4 COLLECT",
    "(1i2j3k4 (1 2.0) ((3i4))) 0.5 LESS",
    "((1 2) 2 (3 4) 5) (2 2) RESHAPE 1 NOTEQUIVALENT",
    "((1 2) 3.0 (4)) 1.0 NOTEQUIVALENT REST",
    "((1.0) (2.0)) (1.0 3.0) NOTEQUIVALENT",
    "MARK 'ab' 'cd' COLLECT",
    "(1 'ab' 2) (2) RESHAPE",
};

TEST_F(WorkspaceFlags, WorkspaceTextReadsBackTheFlags) {
  for (const char *e : expressions) {
    auto [before, after] = round_trip(e);
    EXPECT_NE(before, "") << e;
    EXPECT_EQ(after, before) << e;
    tv::clear_stack();
  }
}

// The same items made by a constant, by COLLECT and RESHAPE (what a
// workspace reads back), by the dyadic and monadic frames, by a cut and by
// CATENATE.
struct same_value {
  const char *constant;
  const char *made;
};

const same_value same_values[] = {
    {"((1.0) (1.0 ((1.0 1.0 1.0))))", "(3i4 1i2j3k4) ((2.0) (0.1 ((64 2147483647.0 1i0)))) NOTEQUIVALENT"},
    {"((1.0) (1.0 ((1.0 1.0 1.0))))",
     "MARK MARK 1.0 1.0 COLLECT (1) RESHAPE MARK 1.0 MARK MARK 1.0 1.0 1.0 COLLECT (3) RESHAPE "
     "MARK 1.0 1.0 1.0 COLLECT (3) RESHAPE COLLECT (1) RESHAPE COLLECT (2) RESHAPE COLLECT (2) RESHAPE"},
    {"(0.1 (1 2))", "MARK 0.1 (1 2) COLLECT"},
    {"(0.1 (1 2))", "(0.1 (1 2) 5) (2) RESHAPE"},
    {"(0.1 (1 2))", "(0.1 (1 2)) NEGATIVE NEGATIVE"},
    {"((1.0 2.0) (3.0 4.0))", "MARK (1.0 2.0) (3.0 4.0) COLLECT"},
    {"((1.0 2.0) (3.0 4.0))", "((1.0 2.0) (3.0 4.0) 5) (2) RESHAPE"},
    {"((1.0 2.0) (3.0 4.0))", "((1.0 2.0) (3.0 4.0)) 1.0 MULTIPLY"},
    {"(2.0)", "2.0 (1.0) MULTIPLY"},
    {"((2.0))", "2.0 ((1.0)) MULTIPLY"},
    {"('ab' 'cd')", "MARK 'ab' 'cd' COLLECT"},
    {"(1 'ab')", "(1 'ab' 2) (2) RESHAPE"},
    {"(1 (2 3) 2.5)", "(1 (2 3)) 2.5 CATENATE"},
    {"(1 2 (3 4))", "(1 2) ((3 4)) CATENATE"},
    // A complex item is complex whatever its imaginary part, however POWER
    // made it.
    {"#4i0", "2i0 POW2"},
    {"#7.3890560989306504i0", "2i0 POWE"},
    {"#100i0", "2i0 POW10"},
    {"#4i0", "2 2i0 POWER"},
    {"(#4i0 #8i0)", "2 (2i0 3i0) POWER"},
    {"(#4i0 #8i0)", "(2i0 3i0) POW2"},
    // An operand with no items brings no kind, and one item is one.
    {"(2.5)", "2.5 '' CATENATE"},
    {"('a')", "'a' () CATENATE"},
    {"(1i2)", "MARK 1i2 '' COLLECT ENLIST"},
    {"(1 2)", "MARK 1 () 2 '' COLLECT ENLIST"},
    // An enclosed scalar whose item EACH makes simple is a one-item vector.
    {"(2.0)", "1.0 SCALAR MONADIC 1 ADD ; EACH"},
};

TEST_F(WorkspaceFlags, EqualValuesHaveEqualFlags) {
  for (const same_value &c : same_values) {
    ASSERT_EQ(run(std::string(c.constant) + " " + c.made), "") << c.made;
    ASSERT_EQ(sp - stack, 2) << c.made;
    EXPECT_EQ(flagtree(stack[2]), flagtree(stack[1])) << c.constant << " against " << c.made;
    tv::clear_stack();
  }
}

// Nested items made by every maker: EACH and MASK, in place and in a new
// block; the frames in place over simple items that carry a representation
// or attributes (integers, polar items in degrees, truth values); the
// frames and REDUCE over nested items; ENCLOSE, COLLECT and DECAPSULATE;
// and what the cuts and CATENATE copy of them.
// The workspace text gives a nested item back with no header, so none has
// one, whatever made it.
const char *const nested_makers[] = {
    "(1 2) MONADIC RAVEL ; EACH",
    "(1 2) 0 ADD MONADIC RAVEL ; EACH",
    "((1 2) (3 4)) MONADIC 1 ADD ; EACH",
    "(1.5 2i3 1d30) 0 ADD MONADIC RAVEL ; EACH",
    "((1 2) 3 (4 5)) (1 1 1) MONADIC RAVEL ; MASK",
    "(1 2 3) 0 ADD (1 1 1) MONADIC RAVEL ; MASK",
    "(1 2 3) 0 ADD `(4 5)` CIRCULAR",
    "(1 2 3) `(4 5)` CIRCULAR",
    "(1d30 2d45) 0 ADD `(4 5)` ADD",
    "(1d30 2d45) `(4 5)` MULTIPLY",
    "(1 2) 0 ADD `(1 2)` LESS",
    "(1 2) 1 LESS `(1 2)` AND",
    "((1 2) (3 4)) 0 ADD 1 ADD NEGATIVE",
    "((1 2) (3 4) (5 6) (7 8)) (2 2) RESHAPE 0 ADD ADD REDUCE",
    "((1 2) (3 4) (5 6) (7 8)) (2 2) RESHAPE MULTIPLY REDUCELASTAXIS",
    "(1 2) MONADIC RAVEL ; EACH (2 1) RESHAPE ADD REDUCE",
    "(1 2) MONADIC RAVEL ; EACH ENCLOSE",
    "MARK (1 2) MONADIC RAVEL ; EACH 3 COLLECT",
    "(1i2 3i4j5k6) DECAPSULATE",
    "(1 2) MONADIC RAVEL ; EACH (3 4) CATENATE 5 RESHAPE REVERSE",
    "(1 2) MONADIC RAVEL ; EACH FIRST",
};

TEST_F(WorkspaceFlags, NestedItemsCarryNoHeaderWhateverMadeThem) {
  for (const char *e : nested_makers) {
    auto [before, after] = round_trip(e, nested_headers);
    EXPECT_EQ(before, "") << e;
    EXPECT_EQ(after, "") << e;
    tv::clear_stack();
    hashwipe(table);
  }
}

}  // namespace
