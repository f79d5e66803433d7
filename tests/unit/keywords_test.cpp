// Every spelling of the keyword table compiles to its instruction: the
// table the scanner's rules are generated from is read back here, so a
// spelling that lost its rule, or a rule that lost its action, shows.
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "scanner_fixture.h"

namespace {

// One line of keywords.tab. An empty string means that the option was not given, and a spelling
// needs a word boundary unless the line says noboundary. The line number counts from 1 and is used
// in failure messages.
struct Row {
  std::string instruction;
  std::vector<std::string> spellings;
  std::string operand, flag, action, then, constant;
  bool boundary = true;
  int line = 0;
};

// Turns the table's notation into the text to be scanned: \xB0 becomes the single byte 0xB0, and
// a{RUN}b becomes "a b".
std::string unescape(const std::string &s) {
  std::string r;
  for (size_t k = 0; k < s.size(); ++k) {
    // Both hex digits must lie inside the string, otherwise the backslash is copied as it is. For
    // a four-character \xB0 at k = 0, 3 < 4 holds; k then moves by 3 and the loop's own step
    // passes the last digit.
    if (s[k] == '\\' && k + 3 < s.size() + 0 && s[k + 1] == 'x') {
      r += static_cast<char>(std::stoi(s.substr(k + 2, 2), nullptr, 16));
      k += 3;
    } else {
      r += s[k];
    }
  }
  // The words of a multi-word spelling, joined by one blank.
  for (const char *run : {"{RUNQ}", "{RUN}"})
    for (size_t at; (at = r.find(run)) != std::string::npos;) r.replace(at, std::strlen(run), " ");
  return r;
}

std::vector<Row> table_rows() {
  std::string path = std::string(__FILE__);
  // The table is found relative to this source file, so the compiled-in path must contain
  // "/tests/". If the file cannot be opened the result has no rows and loops over it check
  // nothing; TableIsComplete is the test that notices.
  path = path.substr(0, path.rfind("/tests/")) + "/front/keywords.tab";
  std::ifstream in(path, std::ios::binary);
  std::vector<Row> rows;
  std::string line;
  // A spelling is a quoted run of characters other than quote and backslash, or of \xHH escapes. A
  // quote inside a spelling must therefore be written as \x22.
  std::regex spelling("\"((?:[^\"\\\\]|\\\\x[0-9A-Fa-f]{2})*)\"");
  for (int number = 1; std::getline(in, line); ++number) {
    // Skipped lines still advance number, so row.line matches the line in the file.
    if (line.empty() || line[0] == '#') continue;
    Row row;
    row.line = number;
    std::istringstream head(line);
    head >> row.instruction;
    std::string rest = line.substr(row.instruction.size());
    for (std::sregex_iterator it(rest.begin(), rest.end(), spelling), end; it != end; ++it)
      row.spellings.push_back(unescape((*it)[1]));
    // The spellings are blanked out before the options are split, so a word inside quotes is never
    // taken for an option.
    std::istringstream opts(std::regex_replace(rest, spelling, " "));
    // Words that match no option are ignored. An int= or real= option is kept with its prefix,
    // because the compile test tells the two apart by the first letter.
    for (std::string opt; opts >> opt;) {
      if (opt == "noboundary") row.boundary = false;
      else if (opt.rfind("operand=", 0) == 0) row.operand = opt.substr(8);
      else if (opt.rfind("action=", 0) == 0) row.action = opt.substr(7);
      else if (opt.rfind("then=", 0) == 0) row.then = opt.substr(5);
      else if (opt.rfind("int=", 0) == 0 || opt.rfind("real=", 0) == 0) row.constant = opt;
      else if (opt == "INOUT" || opt == "GLOBAL" || opt == "ISPROBABLE" || opt == "GLOBALCHANGE") row.flag = opt;
    }
    rows.push_back(row);
  }
  return rows;
}

// An unknown name records a failure and yields 0, which is the opcode of NIHIL, so the caller
// continues with a valid index.
u16 opcode_named(const std::string &name) {
  for (u16 k = 0; k < NINSTRUCTIONS; ++k)
    if (name == Instructions[k]) return k;
  ADD_FAILURE() << "no instruction " << name;
  return 0;
}

// An absent operand means 0, a leading digit means a plain number, and anything else is the name
// of an instruction.
u16 operand_of(const std::string &operand) {
  if (operand.empty()) return 0;
  if (operand[0] >= '0' && operand[0] <= '9') return static_cast<u16>(std::stoi(operand));
  return opcode_named(operand);
}

u32 flag_named(const std::string &f) {
  if (f == "INOUT") return INOUT;
  if (f == "GLOBAL") return GLOBAL;
  if (f == "ISPROBABLE") return ISPROBABLE;
  if (f == "GLOBALCHANGE") return GLOBALCHANGE;
  return 0;
}

class ScannerKeywords : public ScannerChunk {};

TEST_F(ScannerKeywords, TableIsComplete) {
  std::vector<Row> rows = table_rows();
  ASSERT_GT(rows.size(), 250u);
  size_t spellings = 0;
  for (const Row &r : rows) spellings += r.spellings.size();
  EXPECT_GT(spellings, 560u);
}

// Each spelling, then a blank and a period: the records it leaves.
TEST_F(ScannerKeywords, EverySpellingCompilesItsInstruction) {
  for (const Row &row : table_rows()) {
    u16 opcode = opcode_named(row.instruction);
    for (const std::string &s : row.spellings) {
      SCOPED_TRACE("keywords.tab:" + std::to_string(row.line) + " " + s);
      if (row.action == "kw_break") {
        compile("1 " + s + " 2.");
        EXPECT_EQ(count, 0);  // abandons the chunk
        continue;
      }
      if (row.action == "kw_rewrite") {
        // The keyword needs an operator before it and takes over its record: the opcode becomes
        // the keyword's, ADD moves into the operand and the names are joined. The second record is
        // the one that ends the chunk.
        compile("ADD " + s + " .");
        ASSERT_EQ(count, 2);
        EXPECT_EQ(opcode_of(code[0]), opcode);
        EXPECT_EQ(code[0].operand, OP_ADD);
        EXPECT_EQ(name_of(code[0]), "ADD " + s);
        continue;
      }
      if (row.action == "kw_conditional") {
        compile("ADD " + s + " .");
        ASSERT_EQ(count, 2);
        EXPECT_EQ(opcode_of(code[0]), opcode);
        EXPECT_EQ(code[0].operand, OP_ADD);
        // YES is set for IF_YES alone; IF_NO leaves it clear, so both bits are compared.
        EXPECT_EQ(code[0].flags & (CONDITIONAL | YES),
                  CONDITIONAL | (opcode == OP_IF_YES ? u32(YES) : 0u));
        continue;
      }
      if (row.action == "kw_wrap") {
        // The modifier leaves no record of its own: it goes into the operand of the MASK that
        // follows.
        compile(s + " MASK .");
        ASSERT_EQ(count, 2);
        EXPECT_EQ(opcode_of(code[0]), OP_MASK);
        EXPECT_EQ(code[0].operand, opcode);
        EXPECT_EQ(name_of(code[0]), s + " MASK");
        continue;
      }
      compile(s + " .");
      // Index of the keyword's own record: 0, or 1 when a constant is placed before it.
      int at = 0;
      if (!row.constant.empty()) {
        // At least three records are needed: the constant, the operator and the end.
        ASSERT_GE(count, 3);
        ASSERT_EQ(code[0].rank, 0);
        element *e = items(code[0]);
        EXPECT_EQ(e->representation, REPR_PARAMETER);
        EXPECT_EQ(e->attributes, ATTR_HIDDEN);
        // The prefixes int= and real= are 4 and 5 characters long. The quotient is spelled out
        // because stod would stop at the slash and give 1.0.
        double want = row.constant[0] == 'i' ? std::stod(row.constant.substr(4))
                      : row.constant == "real=1.0/3.0" ? 1.0 / 3.0
                                                        : std::stod(row.constant.substr(5));
        EXPECT_EQ(e->kind == REAL ? e->r : double(e->i), want);
        at = 1;
      }
      // Guarantees that code[at + 1] exists for the check of the following instruction.
      ASSERT_GT(count, at + 1);
      EXPECT_EQ(code[at].rank, OPERATOR);
      EXPECT_EQ(opcode_of(code[at]), opcode);
      EXPECT_EQ(code[at].operand, operand_of(row.operand));
      EXPECT_EQ(name_of(code[at]), s);
      if (!row.then.empty()) {
        EXPECT_EQ(opcode_of(code[at + 1]), opcode_named(row.then));
        EXPECT_EQ(name_of(code[at + 1]), "");
      }
      if (row.action == "kw_run") continue;
      // In a definition the keyword marks the function.
      compile("MONADIC " + s + " ; .");
      ASSERT_EQ(code[0].rank, FUNCTION);
      u32 flag = flag_named(row.flag);
      if (flag) {
        EXPECT_TRUE(code[0].flags & flag);
      }
      // The expected flag is masked out, so this fails only on one of the other three. GLOBAL is
      // not among the flags refused here.
      EXPECT_FALSE(code[0].flags & (INOUT | ISPROBABLE | GLOBALCHANGE) & ~flag);
    }
  }
}

// A spelling that needs a boundary is not itself before a letter; the
// others are.
TEST_F(ScannerKeywords, WordBoundary) {
  for (const Row &row : table_rows()) {
    // Keywords with an action depend on what stands around them and are left to the other tests.
    if (!row.action.empty()) continue;
    for (const std::string &s : row.spellings) {
      unsigned char last = static_cast<unsigned char>(s.back());
      bool word = (last >= 'A' && last <= 'Z') || (last >= 'a' && last <= 'z');
      if (!word) continue;
      SCOPED_TRACE(s);
      // With a required boundary, s followed by q must scan as something else. Without one, s is
      // recognised and q is left for the next token.
      compile(s + "q .");
      bool same = count >= 2 && code[0].rank == OPERATOR && name_of(code[0]) == s;
      EXPECT_EQ(same, !row.boundary);
    }
  }
}

struct TextCase {
  const char *text;
  std::vector<u16> opcodes;  // of the OPERATOR records in order
};

TEST_F(ScannerKeywords, SymbolsNextToOtherTokens) {
  // The number of operators need not match the words: ROOT leaves RECIPROCAL and POWER, while "+
  // //" leaves only REDUCE.
  const TextCase cases[] = {
      {"value .", {OP_OR}},
      {"!^x .", {OP_EXECUTE, OP_AND}},
      {"1 2 3 + // .", {OP_REDUCE}},
      {"x SIN .", {OP_CIRCULAR}},
      {"2 ROOT .", {OP_RECIPROCAL, OP_POWER}},
      {"FIRST \"|\" ELEMENT .", {OP_FIRST}},
      {"LSB\nOPEN .", {OP_OPEN}},
      {"NEW LARGE CONTEXT .", {OP_CONTEXT}},
  };
  for (const TextCase &c : cases) {
    SCOPED_TRACE(c.text);
    compile(c.text);
    std::vector<u16> got;
    // The last record ends the chunk and is left out.
    for (int k = 0; k < count - 1; ++k)
      if (code[k].rank == OPERATOR) got.push_back(opcode_of(code[k]));
    EXPECT_EQ(got, c.opcodes);
  }
}

TEST_F(ScannerKeywords, RewriteWithoutOperator) {
  // The three numbers keep their records and // leaves none, so with the end there are 4.
  compile("1 2 3 // .");
  ASSERT_EQ(count, 4);
  EXPECT_EQ(reports("79 - missing scalar function/operator to the left of REDUCE/SCAN operator."), 1);
  EXPECT_EQ(code[2].rank, 0);
  compile("\xB0.\xAB .");  // first slot: no record before it
  EXPECT_EQ(count, 1);
  EXPECT_EQ(reports("74 - missing scalar function/operator to the left of OUTERPRODUCT operator."), 1);
}

TEST_F(ScannerKeywords, ConditionalForms) {
  compile("5 ?Y .");
  ASSERT_EQ(count, 2);
  EXPECT_EQ(code[0].flags & (CONDITIONAL | YES), CONDITIONAL | YES);
  // After the semicolon there is nothing for ?N to attach to, so it gets a record of its own with
  // the wrapped-function mark as operand.
  compile("MONADIC 1 ; ?N .");
  ASSERT_EQ(count, 3);
  EXPECT_EQ(code[1].rank, OPERATOR);
  EXPECT_EQ(code[1].flags, u32(ISFUNCTION));
  EXPECT_EQ(opcode_of(code[1]), OP_IF_NO);
  EXPECT_EQ(code[1].operand, MARK_WRAPPED_FUNCTION);
  compile("MAX ?Y .");
  EXPECT_EQ(code[0].elements, 0u);
  EXPECT_EQ(name_of(code[0]), "MAX ?Y");
}

TEST_F(ScannerKeywords, WrapWithoutMask) {
  compile("WRAP\n MASK .");
  ASSERT_EQ(count, 2);
  EXPECT_EQ(out, "\n");
  EXPECT_EQ(code[0].operand, OP_WRAP);
  compile("WRAP 3 MASK .");
  EXPECT_EQ(reports("982 - WRAP/REFLECT modifier available only for MASK."), 1);
  ASSERT_EQ(count, 2);  // the 3 is consumed; MASK compiles alone
  EXPECT_EQ(code[0].operand, 0);
  EXPECT_EQ(name_of(code[0]), "MASK");
  compile("REFLECT");  // end of input while MASK is awaited
  ASSERT_EQ(count, 2);
  EXPECT_EQ(opcode_of(code[0]), OP_ENDPROCESS);
}

TEST_F(ScannerKeywords, ShadowedParameterWordKeepsItsConstant) {
  // With the name already in the table, SIN still leaves its constant 1, but a variable follows in
  // place of the operator.
  hashtab(table, stringdup("SIN"));
  compile("SIN .");
  ASSERT_EQ(count, 3);
  EXPECT_EQ(items(code[0])->i, 1);
  EXPECT_EQ(code[1].rank, VARIABLE);
}

}  // namespace
