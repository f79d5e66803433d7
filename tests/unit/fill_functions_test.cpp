// Function definitions: headers, bodies, their ends and the diagnostics.
#include "scanner_fixture.h"

namespace {

class ScannerFunctions : public ScannerChunk {};

struct HeaderCase {
  const char *text;
  i16 arguments;
  u16 locals;
  const char *name;
};

TEST_F(ScannerFunctions, Headers) {
  const HeaderCase cases[] = {
      {": ; .", -1, 0, ":"},
      {"FUNCTION ; .", -1, 0, "FUNCTION"},
      {"NEADIC ; .", -1, 0, "NEADIC"},
      {"NILADIC ; .", 0, 0, "NILADIC"},
      {"MONADIC ; .", 1, 0, "MONADIC"},
      {"DYADIC ; .", 2, 0, "DYADIC"},
      {"TRIADIC ; .", 3, 0, "TRIADIC"},
      {"ARGS 2 FUNCTION ; .", 2, 0, "ARGS 2 FUNCTION"},
      {"ARGS 2FUNCTION ; .", 2, 0, "ARGS 2FUNCTION"},
      {"ARGS2 FUNCTION ; .", 2, 0, "ARGS2 FUNCTION"},
      {"ARGS \xAF" "1 FUNCTION ; .", -1, 0, "ARGS -1 FUNCTION"},
      {"VARS 3 DYADIC ; .", 2, 3, "VARS 3 DYADIC"},
      {"VARS -1 NILADIC ; .", 0, 65535, "VARS -1 NILADIC"},
      {"ARGS 1 VARS 2 FUNCTION ; .", 1, 2, "ARGS 1 VARS 2 FUNCTION"},
      {"VARS 2\nARGS 3 FUNCTION ; .", 3, 2, "VARS 2\nARGS 3 FUNCTION"},
      {"VARS 3 NEADIC ; .", -1, 0, "VARS 3 NEADIC"},
  };
  for (const HeaderCase &c : cases) {
    SCOPED_TRACE(c.text);
    compile(c.text);
    ASSERT_EQ(count, 2);
    const space &f = code[0];
    EXPECT_EQ(f.rank, FUNCTION);
    EXPECT_EQ(f.flags, u32(ISFUNCTION));
    EXPECT_EQ(f.depth, c.arguments);
    EXPECT_EQ(locals_of(code[0]), c.locals);
    EXPECT_EQ(name_of(f), c.name);
    EXPECT_EQ(f.elements, 2u);
  }
  EXPECT_EQ(err, "Warning, a NEADIC can not have local VARS!");
  compile("FUNCTIONS .");  // a keyword, not a header
  EXPECT_EQ(opcode_of(code[0]), OP_FUNCTIONS);
}

TEST_F(ScannerFunctions, BodyLayout) {
  compile("MONADIC 1 ADD ; .");
  ASSERT_EQ(count, 2);
  const space &f = code[0];
  EXPECT_EQ(f.elements, 4u);
  space *b = body_of(f);
  EXPECT_EQ(b[0].rank, FUNCTION);
  EXPECT_EQ(b[0].elements, 3u);
  EXPECT_EQ(b[0].data_pointer, b);
  EXPECT_EQ(b[1].rank, 0);
  EXPECT_EQ(opcode_of(b[2]), OP_ADD);
  EXPECT_EQ(opcode_of(b[3]), OP_FUNCTIONEND);
  EXPECT_EQ(name_of(b[3]), ";");
  EXPECT_EQ(b[3].scope, scope);
  EXPECT_TRUE(isend(b[4]));
  EXPECT_EQ(blocksize(b), 5 * sizeof(space));
  EXPECT_EQ(funcvars, 0);
}

TEST_F(ScannerFunctions, NestedDefinitionsAndTheirState) {
  compile("VARS 3 DYADIC &3 VARS 1 MONADIC &1 ; &3 FUNCTIONEND .");
  ASSERT_EQ(count, 2);
  EXPECT_EQ(err, "");
  space *outer = body_of(code[0]);
  EXPECT_EQ(outer[2].rank, FUNCTION);
  EXPECT_EQ(opcode_of(outer[4]), OP_FUNCTIONEND);
  EXPECT_EQ(name_of(outer[4]), "FUNCTIONEND");
}

TEST_F(ScannerFunctions, Diagnostics) {
  compile("; 1 .");
  EXPECT_EQ(err, "[Ordex] error: No FUNCTION pending!\n");
  EXPECT_EQ(count, 2);
  compile("MONADIC 1 ADD .");
  EXPECT_EQ(err, "\nFUNCTION definition pending, the FUNCTION is forcibly finished.\n");
  ASSERT_EQ(count, 2);
  EXPECT_EQ(name_of(body_of(code[0])[3]), ".");
  // Nested definitions are all finished, and the END lies at top level.
  compile("MONADIC MONADIC 1 .");
  ASSERT_EQ(count, 2);
  EXPECT_EQ(reports("forcibly finished"), 2);
  compile("MONADIC 1");  // end of input
  ASSERT_EQ(count, 3);
  EXPECT_EQ(code[0].rank, FUNCTION);
  EXPECT_EQ(opcode_of(code[1]), OP_ENDPROCESS);
}

TEST_F(ScannerFunctions, InputOutputAndProbableMarks) {
  compile("MONADIC PRINT ; MONADIC ROLL ; MONADIC .x ; .");
  EXPECT_TRUE(code[0].flags & INOUT);
  EXPECT_TRUE(code[1].flags & ISPROBABLE);
  space *b = body_of(code[2]);
  scope_rec *local = b[2].scope;  // FUNCTIONEND keeps the local table
  EXPECT_NE(local, scope);
  EXPECT_EQ(b[1].table, local->table);  // the record holds the table, not the level
  // Out of the chain, and held with its table by the FUNCTIONEND record:
  // the body's release takes both (leak detection sees the rest). It still
  // holds the level it was made in: the definition's chain.
  EXPECT_EQ(local->parent, scope);
  EXPECT_NE(scope->child, local);
  EXPECT_EQ(b[2].data_pointer, local->table);
  release();
}

TEST_F(ScannerFunctions, BodyBounds) {
  for (int n : {1022, 1023}) {
    SCOPED_TRACE(n);
    std::string text = "MONADIC";
    for (int k = 0; k < n; ++k) text += " 1";
    compile(text + " ; .");
    ASSERT_EQ(count, 2);
    EXPECT_EQ(reports("807 - programme storage full."), n == 1022 ? 0 : 1);
    EXPECT_EQ(code[0].elements, u32(n) + 2);
    EXPECT_TRUE(isend(body_of(code[0])[n + 2]));
  }
  // Far too long: reported, and the chunk is given up before the block ends.
  std::string text = "MONADIC";
  for (int k = 0; k < 1500; ++k) text += " 1";
  compile(text + " ; .");
  EXPECT_EQ(count, 0);
  EXPECT_GE(reports("807 - programme storage full."), 1);
}

TEST_F(ScannerFunctions, AbandonedDefinitionIsReleased) {
  compile("MONADIC 1 'ab' MONADIC (1 2) BREAK");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(pcsp, 1);
}

}  // namespace
