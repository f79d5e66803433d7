// The compile driver and the literal and keyword rules of the scanner:
// program texts compiled from a string, and the records they leave.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/exception.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/refderef.h"
#include "front/fill.h"
#include "front/symtab.h"

namespace {

// Compiles short program texts with fill into one static block of records, then checks the
// records, their count, the text left over and what went to stderr and stdout. The fixture gives
// the previous chunk back before it fills the block again, so one test can run many texts, but
// records and pointers into them hold only until the next compile. Counts include the closing END
// record, so a chunk of one literal counts 2, and an abandoned chunk counts 0. Literals and
// keywords run from tables; the last test grows a vector through an emitter without the fixture.
space code[CODEBLOCK];

class ScannerFill : public ::testing::Test {
 protected:
  bucket *table = nullptr;
  scope_rec *scope = nullptr;
  int count = 0;
  std::string err, out;

  // stepping and kalmet_op are globals that outlive a test, so they are cleared here; the table
  // and scope are new, so a name entered by one test is not seen by the next.
  void SetUp() override {
    table = makehashtab();
    scope = makemeaning(table);
    stepping = 0;
    kalmet_op = 0;
  }
  // The records go first, because a VARIABLE record points at the scope's table and at a name and
  // value inside it. The table is wiped while it is still held, and the fixture's own reference to
  // it is dropped last.
  void TearDown() override {
    release();
    hashwipe(table);
    let_go_level(scope);
    dropref(table);
    stepping = 0;
  }
  void release() {
    if (count <= 0) return;
    // The release of a scalar does not walk its item, so the octonion
    // block of a scalar constant is dropped here.
    double *octonions[CODEBLOCK];
    int n = 0;
    // The bound leaves out the END record, and only rank 0 records are looked at.
    for (int k = 0; k < count - 1; ++k) {
      element *e = code[k].rank == 0 ? items(code[k]) : nullptr;
      if (e && e->kind == OCTONION) {
        octonions[n++] = e->o;
        // The pointer moves to the local array before cleanup runs, so the block can still be
        // reached and dropped once the records are gone.
        e->o = nullptr;
      }
    }
    cleanup(code);
    for (int k = 0; k < n; ++k) dropref(octonions[k]);
    // A zero count makes a second release do nothing, as when TearDown follows a compile that was
    // abandoned.
    count = 0;
  }
  // Compiles one chunk of `text`; returns what is left of the text.
  std::string compile(const std::string &text, int mode = 0) {
    release();
    // fill moves p forward through this copy while buffer keeps its start, which dropref needs
    // later.
    char *buffer = stringdup(text.c_str());
    char *p = buffer;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    count = fill(code, scope, quads, nullptr, &p, mode);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    // p points into buffer, so the remaining text must be copied before the buffer is dropped.
    std::string rest = p;
    dropref(buffer);
    return rest;
  }
  // OPERATOR and VARIABLE records keep their name in shape_pointer, the field that holds the shape
  // of an array; use this only on records that carry a name.
  const char *name_of(int k) { return static_cast<const char *>(code[k].shape_pointer); }
  element *item(int k) { return items(code[k]); }
};

constexpr u32 INT_FLAGS = ISSCALAR | HASINTEGER;
constexpr u32 REAL_FLAGS = ISSCALAR | HASREAL;

// One literal and the scalar it must compile to. Components not listed in v are zero, so {1, 0, 0,
// 0, 2} also demands that the last three parts of 1l2 are 0.
struct ScalarCase {
  const char *text;
  i32 kind;
  u32 flags;
  u16 representation;
  u16 attributes;
  double v[8];
};

const double INF = INFINITY;

// The last period of each text ends the chunk. A decimal point makes a REAL even of a whole value
// (1.5E3), and so does a value beyond 2147483647 in size, -2147483648 included. In d2p90 the size
// is 2 and the angle 90 degrees, giving 2cos 90 = 0 and 2sin 90 = 2. Up to eight binary digits
// give ASCII and nine give INTEGER, leading zeros counted. Strings are split after \xAF because a
// hex escape would take the following digit as its own.
const ScalarCase SCALARS[] = {
    {"5.", INTEGER, INT_FLAGS, REPR_NUMBER, 0, {5}},
    {"1E5.", INTEGER, INT_FLAGS, REPR_NUMBER, 0, {100000}},
    {"1E+5.", INTEGER, INT_FLAGS, REPR_NUMBER, 0, {100000}},
    {"1E-5.", REAL, REAL_FLAGS, REPR_NUMBER, 0, {1e-5}},
    {"1.5E3.", REAL, REAL_FLAGS, REPR_NUMBER, 0, {1500}},
    {"2147483647.", INTEGER, INT_FLAGS, REPR_NUMBER, 0, {2147483647}},
    {"2147483648.", REAL, REAL_FLAGS, REPR_NUMBER, 0, {2147483648.0}},
    {"-2147483648.", REAL, REAL_FLAGS, REPR_NUMBER, 0, {-2147483648.0}},
    {"-2147483647.", INTEGER, INT_FLAGS, REPR_NUMBER, 0, {-2147483647}},
    {"-7.9.", REAL, REAL_FLAGS, REPR_NUMBER, 0, {-7.9}},
    {"\xAF" "5.", INTEGER, INT_FLAGS, REPR_NUMBER, 0, {-5}},
    {"2E\xAF" "1.", REAL, REAL_FLAGS, REPR_NUMBER, 0, {0.2}},
    {".5.", REAL, REAL_FLAGS, REPR_NUMBER, 0, {0.5}},
    {"Inf.", REAL, REAL_FLAGS, REPR_NUMBER, 0, {INF}},
    {"-Inf.", REAL, REAL_FLAGS, REPR_NUMBER, 0, {-INF}},
    {"Infinity.", REAL, REAL_FLAGS, REPR_NUMBER, 0, {INF}},
    {"3i4.", COMPLEX, ISSCALAR | HASCOMPLEX, REPR_CARTESIAN, 0, {3, 4}},
    {"#3i4.", COMPLEX, ISSCALAR | HASCOMPLEX, REPR_NUMBER, 0, {3, 4}},
    {"r3i4.", COMPLEX, ISSCALAR | HASCOMPLEX, REPR_CARTESIAN, ATTR_R, {3, 4}},
    {"#r-3i\xAF" "4.", COMPLEX, ISSCALAR | HASCOMPLEX, REPR_NUMBER, ATTR_R, {-3, -4}},
    {"Infinityi2.", COMPLEX, ISSCALAR | HASCOMPLEX, REPR_CARTESIAN, 0, {INF, 2}},
    {"1j2.", QUATERNION, ISSCALAR | HASQUATERNION, REPR_CARTESIAN, 0, {1, 0, 2, 0}},
    {"1i2k4.", QUATERNION, ISSCALAR | HASQUATERNION, REPR_CARTESIAN, 0, {1, 2, 0, 4}},
    {"1jinf.", QUATERNION, ISSCALAR | HASQUATERNION, REPR_CARTESIAN, 0, {1, 0, INF, 0}},
    {"1i2j3.", QUATERNION, ISSCALAR | HASQUATERNION, REPR_CARTESIAN, 0, {1, 2, 3, 0}},
    {"1l2.", OCTONION, ISSCALAR | HASOCTONION, REPR_CARTESIAN, 0, {1, 0, 0, 0, 2}},
    {"1i2j3k4l5m6n7o8.", OCTONION, ISSCALAR | HASOCTONION, REPR_CARTESIAN, 0,
     {1, 2, 3, 4, 5, 6, 7, 8}},
    {"1nnan.", OCTONION, ISSCALAR | HASOCTONION, REPR_CARTESIAN, 0, {1, 0, 0, 0, 0, 0, NAN}},
    {"d2p90.", COMPLEX, ISSCALAR | HASCOMPLEX, REPR_POLAR, ATTR_DEGREES, {0, 2}},
    {"2p0.", COMPLEX, ISSCALAR | HASCOMPLEX, REPR_POLAR, 0, {2, 0}},
    {"r2q1.", QUATERNION, ISSCALAR | HASQUATERNION, REPR_POLAR, ATTR_R,
     {2 * std::cos(1.0), 0, 2 * std::sin(1.0), 0}},
    {"dr1r90.", QUATERNION, ISSCALAR | HASQUATERNION, REPR_POLAR, ATTR_DEGREES | ATTR_R,
     {0, 0, 0, 1}},
    {"3s0.", OCTONION, ISSCALAR | HASOCTONION, REPR_POLAR, 0, {3}},
    {"0#101.", ASCII, ISSCALAR | HASASCII, REPR_BINARY, 0, {5}},
    {"0#00000101.", ASCII, ISSCALAR | HASASCII, REPR_BINARY, 0, {5}},
    {"0#000000101.", INTEGER, INT_FLAGS, REPR_BINARY, 0, {5}},
    {"0#1|1.", ASCII, ISSCALAR | HASASCII, REPR_BINARY, 0, {5}},
    {"0#11111111111111111111111111111111.", INTEGER, INT_FLAGS, REPR_BINARY, 0, {-1}},
    {"`0#1000001`.", ASCII, ISSCALAR | HASASCII, REPR_BINARY, 0, {65}},
    {"#PI.", REAL, REAL_FLAGS, REPR_NUMBER, ATTR_NAMED, {3.141592653589793}},
    {"-#PI.", REAL, REAL_FLAGS, REPR_NUMBER, ATTR_NAMED, {-3.141592653589793}},
    {"#SQRT1_2.", REAL, REAL_FLAGS, REPR_NUMBER, ATTR_NAMED, {0.7071067811865476}},
    {"#LOGe10.", REAL, REAL_FLAGS, REPR_NUMBER, ATTR_NAMED, {2.302585092994046}},
    {"#SIN.", INTEGER, INT_FLAGS, REPR_PARAMETER, ATTR_NAMED, {1}},
    {"#ATANH.", INTEGER, INT_FLAGS, REPR_PARAMETER, ATTR_NAMED, {-7}},
    {"#END.", INTEGER, INT_FLAGS, REPR_PARAMETER, ATTR_NAMED, {0}},
    {"T.", INTEGER, INT_FLAGS, REPR_BOOLEAN, ATTR_NAMED, {1}},
    {"#FALSE.", INTEGER, INT_FLAGS, REPR_BOOLEAN, ATTR_NAMED, {0}},
    {"'a'.", ASCII, ISSCALAR | HASASCII, REPR_TEXT, 0, {'a'}},
    {"''''.", ASCII, ISSCALAR | HASASCII, REPR_TEXT, 0, {'\''}},
    {"'`0#1000010`'.", ASCII, ISSCALAR | HASASCII, REPR_BINARY, 0, {'B'}},
};

// The value of component k of a scalar item.
double component(const element *e, int k) {
  // A double holds every character and 32-bit integer exactly, so one expected column serves all
  // kinds. k matters only for kinds with several parts. An unknown kind gives NaN, which fails any
  // comparison with a number.
  switch (e->kind) {
    case ASCII: return e->a;
    case INTEGER: return e->i;
    case REAL: return e->r;
    case COMPLEX: return e->c[k];
    case QUATERNION: return e->q[k];
    case OCTONION: return e->o[k];
    default: return NAN;
  }
}

int components(i32 kind) {
  return kind == COMPLEX ? 2 : kind == QUATERNION ? 4 : kind == OCTONION ? 8 : 1;
}

TEST_F(ScannerFill, ScalarLiterals) {
  for (const ScalarCase &c : SCALARS) {
    SCOPED_TRACE(c.text);
    compile(c.text);
    // The scalar and END. The assertion ends the whole test, since the checks below would read
    // records that are not there.
    ASSERT_EQ(count, 2);
    const space &s = code[0];
    EXPECT_EQ(s.rank, 0);
    EXPECT_EQ(s.flags, c.flags);
    EXPECT_EQ(s.depth, 0);
    EXPECT_EQ(s.elements, 1u);
    EXPECT_EQ(s.shape_pointer, nullptr);
    EXPECT_EQ(s.last_index, 0u);
    const element *e = items(s);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, c.kind);
    EXPECT_EQ(e->representation, c.representation);
    EXPECT_EQ(e->attributes, c.attributes);
    for (int k = 0; k < components(c.kind); ++k) {
      double got = component(e, k), want = c.v[k];
      // NaN differs from itself and the difference of two infinities is NaN, so neither can go
      // through EXPECT_NEAR. The tolerance is for polar forms: the cosine of 90 degrees comes out
      // near 6e-17 in doubles, not 0.
      if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << k;
      else if (std::isinf(want) || c.kind <= INTEGER)
        EXPECT_EQ(got, want) << k;
      else
        EXPECT_NEAR(got, want, 1e-15) << k;
    }
    if (c.attributes & ATTR_NAMED) {
      // The name is the text as spelled, without the closing period: "-#PI." must leave "-#PI",
      // sign included.
      std::string spelled(c.text, std::strlen(c.text) - 1);
      EXPECT_STREQ(e->name, spelled.c_str());
    } else if (c.kind != QUATERNION) {
      EXPECT_EQ(e->name, nullptr);
    }
    EXPECT_EQ(err, "");
    EXPECT_TRUE(isend(code[1]));
  }
}

TEST_F(ScannerFill, NaNAndTheSignsAroundNumbers) {
  compile("NaN.");
  ASSERT_EQ(count, 2);
  EXPECT_EQ(item(0)->kind, REAL);
  EXPECT_TRUE(std::isnan(item(0)->r));

  // The sign belongs to the number; with a blank it is SUBTRACT.
  compile("1-2.");
  // The records are 1, -2 and END; with blanks around the sign, below, they are 1, SUBTRACT, 2 and
  // END.
  ASSERT_EQ(count, 3);
  EXPECT_EQ(item(0)->i, 1);
  EXPECT_EQ(item(1)->i, -2);
  compile("1 - 2.");
  ASSERT_EQ(count, 4);
  EXPECT_EQ(code[1].rank, OPERATOR);
  EXPECT_EQ(opcode_of(code[1]), OP_SUBTRACT);
  EXPECT_STREQ(name_of(1), "-");

  // A signed NaN is SUBTRACT and NaN; 1infi2 is 1 and the complex infi2.
  compile("-NaN.");
  ASSERT_EQ(count, 3);
  EXPECT_EQ(opcode_of(code[0]), OP_SUBTRACT);
  EXPECT_TRUE(std::isnan(item(1)->r));
  compile("1infi2.");
  ASSERT_EQ(count, 3);
  EXPECT_EQ(item(0)->kind, INTEGER);
  EXPECT_EQ(item(1)->kind, COMPLEX);
  EXPECT_EQ(item(1)->c[0], INF);
  EXPECT_EQ(item(1)->c[1], 2);

  // 1.i2 is the integer 1, then the local name i2 (longer than the period).
  compile("1.i2");
  ASSERT_EQ(count, 4);  // and ENDPROCESS at the end of input
  EXPECT_EQ(item(0)->i, 1);
  EXPECT_EQ(code[1].rank, VARIABLE);
  EXPECT_STREQ(name_of(1), "i2");

  // #LN2 takes no minus: SUBTRACT, then the constant.
  compile("-#LN2.");
  // Compare "-#PI." in the table above, where sign and constant make one record; here the name
  // stays "#LN2" without the sign.
  ASSERT_EQ(count, 3);
  EXPECT_EQ(opcode_of(code[0]), OP_SUBTRACT);
  EXPECT_STREQ(item(1)->name, "#LN2");
}

TEST_F(ScannerFill, NilAndStrings) {
  // The two empty vectors differ: #NIL has depth 0 and no character flag, while '' has depth 1 and
  // HASASCII. Both have length 0 in the shape and no data block, so their items must not be read.
  compile("#NIL.");
  ASSERT_EQ(count, 2);
  EXPECT_EQ(code[0].rank, 1);
  EXPECT_EQ(code[0].flags, ISVECTOR | ISEMPTY);
  EXPECT_EQ(code[0].depth, 0);
  EXPECT_EQ(code[0].elements, 0u);
  EXPECT_EQ(code[0].data_pointer, nullptr);
  EXPECT_EQ(shape(code[0])[0].i, 0);

  compile("''.");
  ASSERT_EQ(count, 2);
  EXPECT_EQ(code[0].rank, 1);
  EXPECT_EQ(code[0].flags, ISVECTOR | HASASCII | ISEMPTY);
  EXPECT_EQ(code[0].depth, 1);
  EXPECT_EQ(code[0].last_index, 0u);
  EXPECT_EQ(code[0].data_pointer, nullptr);

  // The doubled quote becomes one character and the bits 1000001 become 65, 'A', at index 5, the
  // only item marked REPR_BINARY. That leaves eight items with last_index 7. A one-character
  // string, by contrast, is a scalar, as 'a' in the table shows.
  compile("'it''s `0#1000001` x'.");
  ASSERT_EQ(count, 2);
  const char want[] = "it's A x";
  ASSERT_EQ(code[0].elements, 8u);
  EXPECT_EQ(code[0].flags, ISVECTOR | HASASCII);
  EXPECT_EQ(code[0].depth, 1);
  EXPECT_EQ(code[0].last_index, 7u);
  EXPECT_EQ(shape(code[0])[0].i, 8);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(item(0)[k].kind, ASCII);
    EXPECT_EQ(item(0)[k].a, static_cast<unsigned char>(want[k]));
    EXPECT_EQ(item(0)[k].representation, k == 5 ? REPR_BINARY : REPR_TEXT);
  }

  // A double quote inside a string is echoed, not stored; a newline is kept.
  compile("'a\"b\nc'.");
  ASSERT_EQ(count, 2);
  // Of the five characters between the quotes, a, b, the newline and c are stored, which puts the
  // newline at index 2.
  EXPECT_EQ(code[0].elements, 4u);
  EXPECT_EQ(item(0)[2].a, '\n');
  EXPECT_EQ(out, "\"");
}

TEST_F(ScannerFill, BitLiteralsTooLong) {
  // 40 digits after the leading zeros: the first 32 are used.
  compile("0#001111111111111111111111111111111100000000.");
  ASSERT_EQ(count, 2);
  EXPECT_EQ(item(0)->kind, INTEGER);
  // The 32 digits kept are all ones, which is -1 as a signed 32-bit integer.
  EXPECT_EQ(item(0)->i, -1);
  EXPECT_NE(err.find("\n809 - the binary number is too long for any internal representation. "
                     "Using only the first (leftmost) 32 binary digits, after stripping leading "
                     "zeros.\n"),
            std::string::npos)
      << err;

  compile("`0#0101000001`.");
  ASSERT_EQ(count, 2);
  // The leading zero is stripped here too: 0101000001 becomes 101000001, whose first eight digits
  // 10100000 are 0xA0. With the zero kept, the result would be 0x50.
  EXPECT_EQ(item(0)->a, 0xA0);
  EXPECT_NE(err.find("\n810 - the binary number representing a character is too long for "
                     "internal representation. Using only the first (leftmost) 8 binary "
                     "digits.\n"),
            std::string::npos)
      << err;
  stepping = 0;
}

TEST_F(ScannerFill, ChunkEnds) {
  // The blank after the period is read ahead and skipped.
  std::string rest = compile("1 2 ADD . 3");
  ASSERT_EQ(count, 4);
  EXPECT_EQ(code[2].rank, OPERATOR);
  EXPECT_EQ(code[2].flags, ISOPERATOR);
  EXPECT_EQ(opcode_of(code[2]), OP_ADD);
  EXPECT_EQ(code[2].operand, 0);
  EXPECT_STREQ(name_of(2), "ADD");
  EXPECT_EQ(code[2].scope, nullptr);
  EXPECT_EQ(rest, "3");

  // The end of input adds ENDPROCESS, named by nothing, and END.
  rest = compile("3");
  ASSERT_EQ(count, 3);
  EXPECT_EQ(item(0)->i, 3);
  EXPECT_EQ(opcode_of(code[1]), OP_ENDPROCESS);
  // The name is an empty string and not a null pointer; EXPECT_STREQ tells the two apart.
  EXPECT_STREQ(name_of(1), "");
  EXPECT_EQ(rest, "");
  EXPECT_EQ(kalmet_op, 0);

  // END needs no boundary: ENDX ends the chunk and the X is lost.
  rest = compile("1 ENDX 2");
  ASSERT_EQ(count, 2);
  // The blank stays in the text here, unlike the blank after a period.
  EXPECT_EQ(rest, " 2");

  // A period with its newline.
  rest = compile("1.\n2");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(rest, "2");
}

TEST_F(ScannerFill, NewlineModes) {
  // In mode 1 the newline ends the chunk, leaving 1, 2, ADD and END; in mode 0 it only separates,
  // so 3 joins the same chunk and the count is 5.
  std::string rest = compile("1 2 ADD\n3.", 1);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(rest, "3.");
  compile("1 2 ADD\n3.", 0);
  EXPECT_EQ(count, 5);

  stepping = 1;
  compile("\n", 2);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(opcode_of(code[0]), OP_ENDPROCESS);
  EXPECT_STREQ(name_of(0), "\n");
  stepping = 0;
  compile("\n", 2);
  // Input that runs out adds ENDPROCESS, as the empty text does in the next test, so a lone END
  // shows that the newline itself closed the chunk.
  EXPECT_EQ(count, 1);
}

TEST_F(ScannerFill, WordAtTheVeryEnd) {
  // The last word has nothing after it to end it, yet must still be compiled before ENDPROCESS and
  // END are added.
  compile("1 2 ADD");
  ASSERT_EQ(count, 5);
  EXPECT_EQ(opcode_of(code[2]), OP_ADD);
  EXPECT_EQ(opcode_of(code[3]), OP_ENDPROCESS);
  compile("#PI");
  ASSERT_EQ(count, 3);
  EXPECT_EQ(item(0)->attributes, ATTR_NAMED);
  compile("");
  ASSERT_EQ(count, 2);
  EXPECT_EQ(opcode_of(code[0]), OP_ENDPROCESS);
}

TEST_F(ScannerFill, UnfinishedStringAtTheEnd) {
  compile("1 'abc");
  // The open string leaves no record at all: only 1, ENDPROCESS and END remain.
  ASSERT_EQ(count, 3);
  EXPECT_EQ(item(0)->i, 1);
  EXPECT_EQ(opcode_of(code[1]), OP_ENDPROCESS);
  EXPECT_TRUE(isend(code[2]));
}

TEST_F(ScannerFill, Comments) {
  compile("\"a note\" 1.");
  ASSERT_EQ(count, 3);
  EXPECT_EQ(code[0].rank, OPERATOR);
  EXPECT_EQ(code[0].flags, ISOPERATOR);
  EXPECT_EQ(opcode_of(code[0]), OP_NOOP);
  // A closed comment is kept as a NOOP whose operand is OP_CONTEXT and whose name is the comment's
  // text, so it counts as a record.
  EXPECT_EQ(code[0].operand, OP_CONTEXT);
  EXPECT_STREQ(name_of(0), "a note");

  // Opened by 0xBC and closed by the double quote, the comment keeps the inner 0xBC as text. The
  // literal is split because a and b are hex digits and would join the escape.
  compile("\xBC" "a\xBC" "b\" 1.");
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(name_of(0), "a\xBC" "b");

  // Without a double quote the comment ends at the last 0xBC.
  compile("\xBC x \xBC 1");
  ASSERT_EQ(count, 4);
  EXPECT_STREQ(name_of(0), " x ");
  EXPECT_EQ(item(1)->i, 1);

  // Never closed: the rest is echoed.
  compile("\"abc\n");
  ASSERT_EQ(count, 2);
  EXPECT_EQ(opcode_of(code[0]), OP_ENDPROCESS);
  EXPECT_EQ(out, "abc\n");
}

TEST_F(ScannerFill, ProgrammeStorage) {
  std::string text;
  for (int k = 0; k < 1100; ++k) text += "1 ";
  text += ".";
  compile(text);
  ASSERT_EQ(count, 1101);
  size_t reports = 0;
  for (size_t at = err.find("807 - programme storage full."); at != std::string::npos;
       at = err.find("807 - programme storage full.", at + 1))
    ++reports;
  // 76 is 1100 less 1024. Despite the reports the chunk is compiled whole, as the count of 1101
  // shows.
  EXPECT_EQ(reports, 76u);
  stepping = 0;

  // More than the block holds: the chunk is abandoned, nothing written past it.
  text.clear();
  for (int k = 0; k < 3000; ++k) text += "ADD ";
  compile(text);
  EXPECT_EQ(count, 0);
  stepping = 0;
}

TEST_F(ScannerFill, ChunkTooLongIsReadThroughToItsEnd) {
  // None of it is kept; the text after its period is the next chunk, and
  // the rest of it says nothing (neither 807 nor the scanner's warnings).
  std::string text;
  for (int k = 0; k < 3000; ++k) text += "1 ";
  // The periods inside the comment and the string must not end the skipped chunk. The first one
  // that does stands after "1 1", and the blank behind it is skipped, so "7 ." is left.
  std::string rest = compile(text + "\"a. b.\" 'c.d' ; 1 1 . 7 .");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(rest, "7 .");
  // Equal first and last positions mean the message comes at most once; they are also equal when
  // it is absent, so the next line is needed as well.
  EXPECT_EQ(err.find("812 - the chunk is too long"), err.rfind("812 - the chunk is too long"));
  EXPECT_NE(err.find("812 - the chunk is too long"), std::string::npos);
  EXPECT_EQ(err.find("No FUNCTION pending"), std::string::npos);
  size_t reports = 0;
  for (size_t at = err.find("807 - "); at != std::string::npos; at = err.find("807 - ", at + 1))
    ++reports;
  // Far fewer than the 3000 numbers in the text: the reports stop once the chunk is given up.
  EXPECT_EQ(reports, 1021u);
  EXPECT_EQ(reports_muted, 0);
  stepping = 0;
  compile(rest);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(items(code[0])->i, 7);
}

TEST_F(ScannerFill, RecoveryPointIsGivenBack) {
  // Only the address of this buffer is used. It is never filled by sigsetjmp, so a jump through it
  // would be undefined.
  sigjmp_buf outer;
  recovery_point = &outer;
  compile("1 2 BREAK 3.");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(recovery_point, &outer);
  stepping = 1;
  compile("RUN 1.");
  // With stepping set, RUN leaves no record and clears stepping, so only 1 and END are compiled.
  // The same text with stepping at 0 compiles RUN as an instruction and counts 3.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(stepping, 0);
  compile("RUN 1.");
  EXPECT_EQ(count, 3);
  EXPECT_EQ(opcode_of(code[0]), OP_RUN);
  EXPECT_EQ(recovery_point, &outer);
  // outer ends with this function, so the global must not go on pointing at it.
  recovery_point = nullptr;
}

// operand0 belongs to the first listed operator only; operands of later ones are not checked.
struct KeywordCase {
  const char *text;
  u16 opcodes[4];
  u16 operand0;
};

// Each text compiles OPERATOR records with these opcodes (0 ends the list).
const KeywordCase KEYWORDS[] = {
    {"+1.", {OP_ADD}, 0},
    {"ADD.", {OP_ADD}, 0},
    {"\xB9.", {OP_MULTIPLY}, 0},
    {"\xB0\xB9.", {OP_DIRECTION}, 0},
    {"TELL.", {OP_PRINT}, OP_NOOP},
    {"FORMTEXT.", {OP_DISASSEMBLE}, OP_TEXTWRITE},
    {"RANDOMISED.", {OP_RANDOMISE}, 0},
    {"~^5.", {OP_NOT, OP_AND}, 0},
    {"//x.", {OP_DIVIDE, OP_DIVIDE}, 0},
    {"TRACEALL.", {OP_TRACE}, OP_REST},
    {"OFF 1.", {OP_ENDPROCESS}, 0},
    {"VARS.", {OP_VARIABLES}, 0},
    {"SED.", {OP_REWIND}, 0},
    {"ADD;", {OP_ADD}, 0},
};

TEST_F(ScannerFill, Keywords) {
  for (const KeywordCase &c : KEYWORDS) {
    SCOPED_TRACE(c.text);
    compile(c.text);
    int k = 0;
    // Numbers and names between the operators are passed over, and the walk stops at the listed 0.
    // For "//x." the two DIVIDE records bring k to 2, where the list ends, so x is not examined,
    // nor would further operators be.
    for (int r = 0; r < count - 1 && k < 4 && c.opcodes[k]; ++r) {
      if (code[r].rank != OPERATOR) continue;
      EXPECT_EQ(opcode_of(code[r]), c.opcodes[k]) << r;
      if (k == 0) {
        EXPECT_EQ(code[r].operand, c.operand0);
      }
      ++k;
    }
    // Testing k == 4 first keeps a full list from being read past its end.
    EXPECT_TRUE(k == 4 || c.opcodes[k] == 0) << "missing instruction " << k;
  }
}

TEST_F(ScannerFill, UserMeaningShadowsKeyword) {
  // Entering the name in the scope's table is enough to turn ADD from a keyword into a variable.
  bucket *b = hashtab(table, stringdup("ADD"));
  ASSERT_NE(b, nullptr);
  compile("1 ADD.");
  ASSERT_EQ(count, 3);
  const space &r = code[1];
  EXPECT_EQ(r.rank, VARIABLE);
  EXPECT_EQ(r.flags, ISOPERATOR | ISVARIABLE);
  EXPECT_EQ(r.depth, 1);
  EXPECT_EQ(r.operand, TAG_SGIG);
  EXPECT_EQ(r.elements, 3u);
  EXPECT_EQ(r.table, scope->table);
  // Pointer equality: the record shares the bucket's name and value and holds no copies.
  EXPECT_EQ(r.shape_pointer, b->name);
  EXPECT_EQ(r.data_pointer, b->value);

  // "::" makes the next keyword the built-in one, across a number.
  compile(":: 5 ADD ADD.");
  // The records are 5, the built-in ADD, the user's ADD and END. "::" leaves none of its own, and
  // its effect is used up by the first keyword.
  ASSERT_EQ(count, 4);
  EXPECT_EQ(code[1].rank, OPERATOR);
  EXPECT_EQ(code[2].rank, VARIABLE);
  EXPECT_EQ(kalmet_op, 0);
}

}  // namespace

namespace {

TEST(ScannerEmitters, NamedVectorConstantGrowsTheVector) {
  space v{};
  string_open(&v);  // the same opened layout: rank 1, shape [0], last_index -1
  element *e = named_vector_constant(&v, HASREAL, REAL, REPR_NUMBER, ATTR_NAMED, "#PI");
  e->r = 3.0;
  EXPECT_EQ(v.flags & (HASREAL | COMPLEXED), u32(HASREAL));
  e = named_vector_constant(&v, HASINTEGER, INTEGER, REPR_BOOLEAN, ATTR_NAMED, "T");
  e->i = 1;
  EXPECT_EQ(v.elements, 2u);
  EXPECT_EQ(v.last_index, 1u);
  EXPECT_EQ(shape(v)[0].i, 2);
  // The first item alone left COMPLEXED clear; adding an INTEGER beside a REAL sets it.
  EXPECT_TRUE(v.flags & COMPLEXED);
  EXPECT_STREQ(items(v)[0].name, "#PI");
  // The first item is read again through items(v), not through an old pointer, to show that
  // growing the vector kept its value and name.
  EXPECT_EQ(items(v)[0].r, 3.0);
  EXPECT_STREQ(items(v)[1].name, "T");
  EXPECT_EQ(items(v)[1].representation, REPR_BOOLEAN);
  // Each item holds its own name here, so the names are dropped while the data block that points
  // to them still exists.
  for (int k = 0; k < 2; ++k) dropref(items(v)[k].name);
  dropref(v.data_pointer);
  dropref(v.shape_pointer);
}

}  // namespace
