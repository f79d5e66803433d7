// The instruction tables: numbering, names, categories, operator codes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/instructions.h"

namespace {

// The code of an opcode in reading order, as defined (before the exchange).
std::string defined_code(int op) {
  // The defined table keeps the first character in the high byte, so shifting gives reading order
  // on a host of either byte order: (' ' << 8) | '-' becomes " -".
  u16 v = Addressnames_defined[op];
  return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}

// The two bytes of the live table in memory order.
std::string memory_code(int op) {
  // Looks at the raw bytes, so the answer depends on the host's byte order and on whether
  // exchange_addressnames has run. On a little-endian host a value of (' ' << 8) | '-' lies in
  // memory as "- ". The explicit length 2 keeps NUL bytes in the string.
  const char *p = reinterpret_cast<const char *>(&Addressnames[op]);
  return std::string(p, 2);
}

}  // namespace

TEST(TablesInstructions, OpcodesAndNames) {
  struct row {
    int op;
    const char *name;
  };
  const row rows[] = {
      {OP_NIHIL, "NIHIL"},         {OP_INPUT, "INPUT"},       {OP_POSITION, "POSITION"},
      {OP_ROLL, "ROLL"},           {OP_ACOSECH, "ACOSECH"},   {OP_LOG10, "LOG10"},
      {OP_RAVEL, "RAVEL"},         {OP_DO, "DO"},             {OP_ADD, "ADD"},
      {OP_NOTEQUIVALENT, "NOTEQUIVALENT"}, {OP_RESHAPE, "RESHAPE"}, {OP_CATENATE, "CATENATE"},
      {OP_TRANSPOSEGENERAL, "TRANSPOSEGENERAL"}, {OP_CONTEXT, "CONTEXT"},
      {OP_FUNCTIONEND, "FUNCTIONEND"}, {OP_ENDPROCESS, "ENDPROCESS"}, {OP_WRAP, "WRAP"},
      {OP_IF_YES, "IF_YES"},       {OP_IF_NO, "IF_NO"},       {OP_LARGE, "LARGE"},
      {OP_SGIG, "SGIG"},           {OP_SLIL, "SLIL"},         {OP_UNNAMED_269, ""},
  };
  // Paired with rows by position: numbers[i] is the opcode of rows[i]. A new row needs its number
  // at the same index, because the check below compares only the two lengths.
  const int numbers[] = {0, 1, 6, 39, 64, 73, 86, 121, 122, 148, 160, 161, 211, 216,
                         243, 255, 256, 259, 260, 264, 265, 268, 269};
  // Must stop the test here, since the loop indexes numbers with the bounds of rows.
  ASSERT_EQ(std::size(rows), std::size(numbers));
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(rows[i].op, numbers[i]) << rows[i].name;
    EXPECT_STREQ(Instructions[rows[i].op], rows[i].name);
  }
  // One more than the last opcode, 269, so it serves as the exclusive bound of the loops over the
  // tables.
  EXPECT_EQ(NINSTRUCTIONS, 270);
  // Some of these constants share their value with an opcode: MARK_WRAP is 256 like OP_WRAP,
  // TAG_SGIG 265 like OP_SGIG and TAG_SLIL 268 like OP_SLIL. Renumbering one side alone breaks
  // that match.
  EXPECT_EQ(MARK_WRAP, 256);
  EXPECT_EQ(MARK_REFLECT, 257);
  EXPECT_EQ(MARK_EXACT, 258);
  EXPECT_EQ(MARK_BASIC, 261);
  EXPECT_EQ(MARK_SMALL, 263);
  EXPECT_EQ(TAG_SGIG, 265);
  EXPECT_EQ(TAG_SAIG, 266);
  EXPECT_EQ(TAG_SAIL, 267);
  EXPECT_EQ(TAG_SLIL, 268);
  // As a u16, -5 is 65531, far above the last opcode, so this mark cannot be mistaken for an index
  // into the tables.
  EXPECT_EQ(MARK_WRAPPED_FUNCTION, u16(-5));
}

TEST(TablesInstructions, NamesAreUniqueUpperCaseAndNulPadded) {
  std::set<std::string> seen;
  for (int op = 0; op < NINSTRUCTIONS; ++op) {
    // With no NUL among the 32 bytes strnlen returns 32, and the assertion stops before the name
    // is used as a C string.
    size_t n = strnlen(Instructions[op], 32);
    ASSERT_LT(n, 32u) << op;
    for (size_t k = n; k < 32; ++k) EXPECT_EQ(Instructions[op][k], 0) << op;
    for (size_t k = 0; k < n; ++k) {
      char c = Instructions[op][k];
      EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') << op;
    }
    // Opcode 269 has an empty name and is left out. For the others insert reports false when the
    // name was already seen; looking an opcode up by its name relies on there being one match.
    if (op < 269) {
      EXPECT_TRUE(seen.insert(Instructions[op]).second) << Instructions[op];
    }
  }
  EXPECT_EQ(Instructions[269][0], 0);
}

TEST(TablesInstructions, Lengths) {
  // Called here so that the lengths are read after it, whichever tests ran before.
  initinstrlens();
  // A length counts the closing NUL: "NIHIL" has 5 characters and gives 6. The nameless entry 269
  // gives 0 and not 1, which is why the loop below ends before it.
  EXPECT_EQ(Instructionlengths[OP_NIHIL], 6);
  EXPECT_EQ(Instructionlengths[OP_ADD], 4);
  EXPECT_EQ(Instructionlengths[OP_DO], 3);
  EXPECT_EQ(Instructionlengths[OP_GRADEDOWNCOLLATING], 19);
  EXPECT_EQ(Instructionlengths[OP_SLIL], 5);
  EXPECT_EQ(Instructionlengths[269], 0);
  for (int op = 0; op < 269; ++op)
    EXPECT_EQ(Instructionlengths[op], std::strlen(Instructions[op]) + 1) << op;
}

TEST(TablesInstructions, CategoriesOfOpcodes) {
  struct row {
    int op;
    u16 category;
  };
  const row rows[] = {
      {OP_CONTEXT, category_niladic},          {OP_COUNTTOMARK, category_niladic},
      {OP_CLEAR, category_niladic_sync},       {OP_ENDPROCESS, category_niladic_sync},
      {OP_TRACE, category_niladic_debug},      {OP_RUN, category_niladic_debug},
      {OP_STEP, category_niladic_debug_step},  {OP_RANDOMISE, category_niladic_source},
      {OP_NIHIL, category_niladic_control},    {OP_FUNCTIONEND, category_niladic_control},
      {OP_WIPE, category_niladic_control_sync}, {OP_POSITION, category_monadic_scalar},
      {OP_LOG10, category_monadic_scalar},     {OP_SEED, category_monadic},
      {OP_REWIND, category_monadic},           {OP_CLOSE, category_monadic_sync},
      {OP_SCAN, category_monadic_sync},        {OP_SCANLASTAXIS, category_monadic_sync},
      {OP_REDUCE, category_monadic_sync},      {OP_REDUCELASTAXIS, category_monadic_sync},
      {OP_SERIAL, category_monadic_control},   {OP_PARALLEL, category_monadic_control_sync},
      {OP_ADD, category_dyadic_scalar},        {OP_NOTEQUIVALENT, category_dyadic_scalar},
      {OP_GROUP, category_dyadic},             {OP_INDEXAXIS, category_dyadic},
      {OP_WRITE, category_dyadic_wait},        {OP_RESHAPE, category_dyadic_wait},
      {OP_TRANSPOSEGENERAL, category_dyadic_wait}, {OP_DIP, category_dyadic_control},
      {OP_POKE, category_dyadic_control_wait}, {OP_EXTRODUCE, category_triadic},
      {OP_DEEP, category_triadic_control},     {OP_OPTIMISED, category_optimised},
      {OP_WRAP, category_modifier},            {OP_LARGE, category_modifier},
      {OP_SGIG, category_niladic},             {269, category_niladic},
  };
  for (const row &r : rows) {
    EXPECT_EQ(Types[r.op], r.category) << Instructions[r.op];
    EXPECT_EQ(category_of(u16(r.op)), r.category);
  }
  // Category 0 is also category_niladic, so these entries cannot be told from niladic opcodes by
  // their category alone.
  for (int op = 265; op < NTYPES; ++op) EXPECT_EQ(Types[op], 0) << op;
  // Numbers above the last opcode still get an answer, 0, up to the largest u16.
  EXPECT_EQ(category_of(272), 0);
  EXPECT_EQ(category_of(65535), 0);

  // How many opcodes each category has.
  std::map<u16, int> count;
  // Only categories that occur get an entry in the map, so the comparison also notices a category
  // that appears or vanishes.
  for (int op = 0; op < NINSTRUCTIONS; ++op) ++count[Types[op]];
  // The counts add up to 270, the number of opcodes. Moving one opcode to another category
  // therefore changes two of them.
  const std::map<u16, int> expected = {
      {0, 9},  {1, 10}, {2, 2},   {3, 1},  {4, 6},  {6, 8},  {7, 1},
      {10, 66}, {12, 12}, {13, 32}, {14, 12}, {15, 5}, {18, 27}, {20, 8},
      {21, 50}, {22, 4}, {23, 3},  {28, 2}, {30, 2}, {35, 1}, {36, 9},
  };
  EXPECT_EQ(count, expected);
}

TEST(TablesInstructions, CategoryRules) {
  struct row {
    u16 category;
    bool checked;
    int operands;
    wait_rule wait;
    int scalar_operands;
  };
  // The scalar operand count equals the operand count for 10 and 18 and is 0 for the rest. Only 35
  // and 36 are unchecked.
  const row rows[] = {
      {0, true, 0, WAIT_NEVER, 0},       {1, true, 0, WAIT_ALWAYS, 0},
      {2, true, 0, WAIT_NEVER, 0},       {3, true, 0, WAIT_NEVER, 0},
      {4, true, 0, WAIT_NEVER, 0},       {6, true, 0, WAIT_NEVER, 0},
      {7, true, 0, WAIT_ALWAYS, 0},      {10, true, 1, WAIT_NEVER, 1},
      {12, true, 1, WAIT_NEVER, 0},      {13, true, 1, WAIT_ALWAYS, 0},
      {14, true, 1, WAIT_NEVER, 0},      {15, true, 1, WAIT_ALWAYS, 0},
      {18, true, 2, WAIT_NEVER, 2},      {20, true, 2, WAIT_NEVER, 0},
      {21, true, 2, WAIT_WHEN_LARGE, 0}, {22, true, 2, WAIT_NEVER, 0},
      {23, true, 2, WAIT_WHEN_LARGE, 0}, {28, true, 3, WAIT_NEVER, 0},
      {30, true, 3, WAIT_NEVER, 0},      {35, false, 0, WAIT_NEVER, 0},
      {36, false, 0, WAIT_NEVER, 0},
  };
  for (const row &r : rows) {
    EXPECT_EQ(category_checked(r.category), r.checked) << r.category;
    EXPECT_EQ(category_operands(r.category), r.operands) << r.category;
    EXPECT_EQ(category_wait(r.category), r.wait) << r.category;
    EXPECT_EQ(category_scalar_operands(r.category), r.scalar_operands) << r.category;
    EXPECT_EQ(category_drops_empty(r.category), r.category == 18) << r.category;
    // The two categories that merge flags are the two with scalar operands; of these only 18 also
    // drops empty values.
    EXPECT_EQ(category_merges_flags(r.category), r.category == 10 || r.category == 18);
  }
}

TEST(TablesInstructions, OperatorCodes) {
  struct row {
    int op;
    const char *code;
  };
  const row rows[] = {
      {OP_NIHIL, "in"},         {OP_INPUT, "qi"},        {OP_NEGATIVE, "sg"},
      {OP_RECIPROCAL, "`|"},    {OP_ROLL, "\"?"},        {OP_RAVEL, ",a"},
      {OP_DO, " +"},            {OP_ADD, " -"},          {OP_SUBTRACT, " *"},
      {OP_DIVIDE, " |"},        {OP_MAXIMUM, "**"},      {OP_CATENATE, ",a"},
      {OP_INNERPRODUCT, "\\\\"}, {OP_SCAN, "\\a"},       {OP_YIELDTO, "; "},
      {OP_FUNCTIONEND, "||"},   {OP_PARALLEL, "!|"},     {OP_INFIX, "  "},
      {OP_TRACE, "  "},         {OP_STEP, "  "},         {OP_ENDPROCESS, "oo"},
      {OP_SMALL, "ll"},         {OP_LARGE, "\0\0"},
  };
  for (const row &r : rows) {
    // The length is given because the code of OP_LARGE is two NULs; building from the pointer
    // alone would yield an empty string.
    std::string want(r.code, 2);
    EXPECT_EQ(defined_code(r.op), want) << Instructions[r.op];
  }
  // As defined: first character in the high byte.
  EXPECT_EQ(Addressnames_defined[OP_ADD], u16((' ' << 8) | '-'));

  // Only RAVEL/CATENATE, INFIX/TRACE/STEP and 264..269 share a code.
  std::map<std::string, std::vector<int>> users;
  // Opcodes are appended in rising order, so each list comes out sorted.
  for (int op = 0; op < NINSTRUCTIONS; ++op) users[defined_code(op)].push_back(op);
  std::vector<std::vector<int>> shared;
  for (auto &[code, ops] : users)
    if (ops.size() > 1) shared.push_back(ops);
  // The lists stand in the map's order of codes: two NULs sort first, then two blanks, then ",a"
  // for 86 and 161.
  const std::vector<std::vector<int>> expected = {
      {264, 265, 266, 267, 268, 269}, {249, 250, 251}, {86, 161}};
  EXPECT_EQ(shared, expected);
}

TEST(TablesInstructions, ExchangeOnce) {
  // The test holds whether or not the exchange was made earlier in the process, because a repeated
  // call must change nothing.
  exchange_addressnames();
  for (int op = 0; op < NINSTRUCTIONS; ++op)
    EXPECT_EQ(memory_code(op), defined_code(op)) << Instructions[op];
  EXPECT_EQ(memory_code(OP_ADD), " -");
  // A second call must not reverse the codes again.
  exchange_addressnames();
  EXPECT_EQ(memory_code(OP_ADD), " -");
  EXPECT_EQ(memory_code(OP_NEGATIVE), "sg");
}
