// The value printer, dumps, stack files and the debug printers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/debugprint.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/math.h"
#include "core/support.h"
#include "print_values.h"

using namespace pv;

namespace {

// Runs disass into a captured stream and returns what it wrote. A nonzero readable asks for the
// text that can be read back, 0 for the inspection layout. The level also matters in the
// inspection layout: an empty vector gives "." at level 0 but "#NIL" at level 1.
std::string show(space &v, int readable, int level = 0, const char *prefix = "") {
  return capture([&](FILE *f) { disass(f, prefix, &v, level, readable); });
}

// One row of the value table. It holds a maker instead of a finished value, so nothing is
// allocated while the static table is set up, and each test gets a fresh value that it must
// release itself.
struct Case {
  const char *what;
  std::function<space()> make;
  const char *readable;   // re-readable form, level 0
  // Null means that only the re-readable form is checked for this row.
  const char *inspected;  // inspection form, level 0 (labelled layout)
};

// Scalar items that own a block the walkers do not reach.
void release_all(space &v) {
  // The item is reached through the data block, so its own block has to be dropped before release
  // takes the value apart. Only a scalar is handled: a row with an octonion inside a vector would
  // need its own clean-up here.
  if (v.rank == 0 && v.data_pointer && items(v)[0].kind == OCTONION) dropref(items(v)[0].o);
  release(v);
}

// The cases negate this constant to get a NaN with the sign bit set, which the re-readable form
// must show as "nan NEGATIVE".
const double NAN_ = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

// Takes modulus and angle but stores the real and imaginary parts: a polar item holds cartesian
// parts and REPR_POLAR only changes how it is shown. For m = 2 and t = pi/2 the parts are 0 and 2,
// so the re-readable form is "0i2 POLAR DEG" and the inspection form "d2p90". The expected "0"
// needs a conversion that gives an exact zero; a plain cosine of that angle would leave about
// 6e-17 in the 17-digit output.
space polar2(double m, double t, u16 attr = 0) {
  double in[2] = {m, t}, c[2];
  cartesiancomplex(c, in);
  return sc(C(c[0], c[1], REPR_POLAR, attr));
}

// The re-readable form must lose nothing: 0.1 is written with 17 significant digits, a -0 keeps
// its sign, and words after the constant set what the constant can't carry, as in "1i2 DEG". The
// inspection form rounds to 10 digits and drops such detail. When an item needs a word of its own,
// the "( ... )" form can't be used and the items are collected from the stack instead: {1.0 as
// boolean, 2.5} becomes "MARK 1.0 1 LOGICAL POWER 2.5 COLLECT ( 2 ) RESHAPE".
const Case value_cases[] = {
    {"integer", [] { return sc(I(3)); }, " 3", " 3"},
    {"negative integer", [] { return sc(I(-2147483647 - 1)); },
     " 0#10000000000000000000000000000000 NUMBER", " -2147483648"},
    {"real", [] { return sc(R(2.5)); }, " 2.5", " 2.5"},
    {"real digits", [] { return sc(R(0.1)); }, " 0.10000000000000001", " 0.1"},
    {"integral real scalar", [] { return sc(R(3.0)); }, " 3.0", " 3"},
    {"negative zero scalar", [] { return sc(R(-0.0)); }, " -0.0", " 0"},
    {"negative zero among reals", [] { return vec({R(-0.0), R(1.5)}); }, " ( -0.0 1.5 )", " -0 1.5"},
    {"integral real beyond the integer range", [] { return sc(R(1e10)); }, " 10000000000.0", " 1e+10"},
    {"integral rule bound of a scalar", [] { return sc(R(2147483647.0, REPR_BOOLEAN)); },
     " 2147483647.0 1 LOGICAL POWER", " T"},
    {"integral rule bound of a mixed value", [] { return vec({I(0), R(2147483647.0, REPR_BOOLEAN)}); },
     " MARK 0 2147483647.0 1 LOGICAL POWER COLLECT ( 2 ) RESHAPE", " 0 2147483647"},
    {"mixed value uses the integer rules",
     [] { return vec({I(1), R(1.0, REPR_BOOLEAN), R(2.5)}); },
     " MARK 1 1.0 1 LOGICAL POWER 2.5 COLLECT ( 3 ) RESHAPE", " 1 T 2.5"},
    {"homogeneous reals keep the real format", [] { return vec({R(1.0, REPR_BOOLEAN), R(2.5)}); },
     " MARK 1.0 1 LOGICAL POWER 2.5 COLLECT ( 2 ) RESHAPE", " 1 2.5"},
    {"NaN", [] { return sc(R(NAN_)); }, " nan", " nan"},
    {"NaN with its sign bit", [] { return sc(R(-NAN_)); }, " nan NEGATIVE", " -nan"},
    {"infinities", [] { return vec({R(INF), R(-INF)}); }, " ( inf -inf )", " inf -inf"},
    {"vector", [] { return vec({I(1), I(2), I(3)}); }, " ( 1 2 3 )", " 1 2 3"},
    {"one-item vector", [] { return vec({I(7)}); }, " ( 7 )", " 7"},
    {"matrix", [] { return val({I(1), I(2), I(3), I(4), I(5), I(6)}, {2, 3}); },
     " ( 1 2 3 4 5 6 ) [ 2 3 ]", " 1 2\n 3 4\n 5 6"},
    {"rank 3", [] { return val({I(1), I(2), I(3), I(4), I(5), I(6), I(7), I(8)}, {2, 2, 2}); },
     " ( 1 2 3 4 5 6 7 8 ) [ 2 2 2 ]", " 1 2\n 3 4\n\n 5 6\n 7 8"},
    {"text", [] { return text("ab"); }, " 'ab'", "ab"},
    {"text with a quote", [] { return text("a'b"); }, " 'a''b'", "a'b"},
    {"text matrix", [] { return val({A('a'), A('b'), A('c'), A('d')}, {2, 2}); }, " 'abcd' [ 2 2 ]",
     "ab\ncd"},
    {"character scalar", [] { return text("a"); }, " 'a'", "a"},
    {"quote character scalar", [] { return text("'"); }, " ''''", "'"},
    {"text with bytes a string cannot hold", [] { return text("a\"`0#"); },
     " ( 97 34 96 48 35 ) ENASCII", "a\"`0#"},
    {"binary character", [] { return sc(A(5, REPR_BINARY)); }, " '`0#00000101`'", "\x05"},
    {"unicode scalar", [] { return sc(U(0x3B1)); }, " '3B1'", " 3B1"},
    {"boolean", [] { return vec({I(1, REPR_BOOLEAN), I(0, REPR_BOOLEAN)}); }, " ( T F )", " T F"},
    {"binary integer", [] { return sc(I(5, REPR_BINARY)); }, " 0#00000000000000000000000000000101",
     " 5"},
    {"named scalar", [] { return sc(named(R(3.141592653589793), stringdup("#PI"))); }, " #PI", " #PI"},
    {"named item", [] { return vec({named(I(1, REPR_BOOLEAN), "T"), R(1.5)}); }, " ( T 1.5 )",
     " T 1.5"},
    {"hidden scalar", [] { return sc(I(9, REPR_NUMBER, ATTR_HIDDEN)); }, "", ""},
    {"complex with #", [] { return sc(C(1, 2, REPR_NUMBER)); }, " #1i2", " 1i2"},
    {"complex with r", [] { return sc(C(3, -4, REPR_CARTESIAN, ATTR_R)); }, " r3i-4", " r3i-4"},
    {"complex with zero imaginary part", [] { return sc(C(3, 0)); }, " 3i0", " 3"},
    {"complex with # and zero imaginary part", [] { return sc(C(3, 0, REPR_NUMBER)); }, " #3i0", " 3"},
    {"complex NaN part", [] { return sc(C(1, -NAN_)); }, " 1inan CONJUGATE", " 1i-nan"},
    {"quaternion", [] { return sc(Q(1, 2, 3, 4)); }, " 1i2j3k4", " 1i2j3k4"},
    {"quaternion of two parts", [] { return sc(Q(1, 2, 0, 0)); }, " 1i2j0", " 1i2"},
    {"quaternion j part", [] { return sc(Q(1, 0, 2, 0)); }, " 1i0j2", " 1i0j2"},
    {"octonion", [] { return sc(O({1, 0, 0, 0, 2, 0, 0, 0})); }, " 1i0j0k0l2", " 1i0j0k0l2"},
    {"real octonion", [] { return sc(O({5, 0, 0, 0, 0, 0, 0, 0}, REPR_NUMBER)); }, " #5i0j0k0l0", " 5"},
    // A part left out reads back as +0: a -0 part is written.
    {"complex with a negative zero part", [] { return sc(C(-1, -0.0)); }, " -1i-0", " -1"},
    {"quaternion with a negative zero last part", [] { return sc(Q(-1, -2, -3, -0.0)); }, " -1i-2j-3k-0",
     " -1i-2j-3"},
    {"octonion with negative zero parts",
     [] { return sc(O({-1, -2, -3, -4, -0.0, -0.0, -0.0, -0.0})); }, " -1i-2j-3k-4l-0m-0n-0o-0",
     " -1i-2j-3k-4"},
    {"octonion with a negative zero part before zeros", [] { return sc(O({1, 0, -0.0, 0, 0, 0, 0, 0})); },
     " 1i0j-0k0l0", " 1"},
    {"octonion in full", [] { return sc(O({1, 2, 3, 4, 5, 6, 7, 8})); }, " 1i2j3k4l5m6n7o8",
     " 1i2j3k4l5m6n7o8"},
    {"polar complex in degrees", [] { return polar2(2, 3.141592653589793 / 2, ATTR_DEGREES); }, " 0i2 POLAR DEG",
     " d2p90"},
    {"polar prefixes", [] { return polar2(2, 3.141592653589793 / 2, ATTR_DEGREES | ATTR_R); },
     " r0i2 POLAR DEG", " rd2p90"},
    {"polar complex in radians", [] { return sc(C(-3, 0, REPR_POLAR)); }, " -3i0 POLAR",
     " 3p3.141592654"},
    {"polar complex of angle 0", [] { return sc(C(2, 0, REPR_POLAR)); }, " 2i0 POLAR", " 2"},
    {"polar quaternion", [] { return sc(Q(0, 0, 2, 0, REPR_POLAR)); }, " 0i0j2 POLAR",
     " 2p0q1.570796327"},
    {"polar octonion", [] { return sc(O({-1, 0, 0, 0, 0, 0, 0, 0}, REPR_POLAR)); },
     " -1i0j0k0l0 POLAR", " 1p3.141592654"},
    {"polar item of a vector", [] { return vec({I(1), C(0, 2, REPR_POLAR, ATTR_DEGREES)}); },
     " MARK 1 0i2 POLAR DEG COLLECT ( 2 ) RESHAPE", " 1 d2p90"},
    {"empty vector", [] { return emptyvec(); }, "#NIL\n", ".\n"},
    {"empty text", [] { return emptyvec(HASASCII); }, " ''", ".\n"},
    {"nested vectors", [] { return vec({S(vec({I(1), I(2)})), S(vec({I(3), I(4)}))}, ISSTRUCTURE); },
     " ( ( 1 2 ) ( 3 4 ) )", "  ( 1 2 )   ( 3 4 ) "},
    {"nested text last", [] { return vec({I(1), S(text("ab"))}); }, " ( 1 'ab'  )", " 1 'ab'"},
    // In a vector the scanner reads "'Z'" and "'''" as characters: such a
    // text is written as its characters.
    {"nested text of a character and a quote", [] { return vec({A('a'), S(text("Z' ")), A('b')}); },
     " ( 'a' ( 'Z' '''' ' ' ) 'b'  )", nullptr},
    {"nested text that starts with a quote", [] { return vec({I(1), S(text("''x"))}); },
     " ( 1 ( '''' '''' 'x' )  )", nullptr},
    {"nested text of a character and a line feed", [] { return vec({I(1), S(text("Z'\n"))}); },
     " MARK 1 'Z''\n' COLLECT ( 2 ) RESHAPE", nullptr},
    {"nested matrix", [] { return vec({S(val({I(1), I(2), I(3), I(4)}, {2, 2})), I(5)}); },
     " ( ( 1 2 3 4 ) [ 2 2 ] 5 )", "  ( 1 2\n 3 4 ) [ 2 2 ]  5"},
    // As the scanner makes them: depth 1, integer and character kind.
    {"nested empty items", [] { return vec({I(1), S(emptyvec(HASINTEGER, 1)), S(emptyvec(HASASCII, 1))}); },
     " ( 1 () ''  )", nullptr},
    {"characters in a mixed vector", [] { return vec({I(1), A('a'), A('b'), I(2), A('\'')}); },
     " ( 1 'a' 'b' 2 '''' )", " 1 ab 2 '"},
    {"binary character in a mixed vector", [] { return vec({I(1), A(5, REPR_BINARY)}); },
     " MARK 1 0#00000101 COLLECT ( 2 ) RESHAPE", " 1 \x05"},
    {"named constant that vectors do not take", [] { return vec({named(I(0), "#END"), R(0.5)}); },
     " MARK #END 0.5 COLLECT ( 2 ) RESHAPE", " #END 0.5"},
    {"enclosed vector", [] { return enclosed(vec({I(1), I(2), I(3)})); }, " `( 1 2 3 )`",
     " `(  1 2 3  )`"},
    {"enclosed reals keep their digits", [] { return enclosed(vec({R(0.1), I(2)})); },
     " `( 0.10000000000000001 2 )`", " `(  0.1 2  )`"},
    {"enclosed matrix keeps its shape", [] { return enclosed(val({I(1), I(2), I(3), I(4)}, {2, 2})); },
     " `( 1 2 3 4 )` [ 2 2 ]", " `(  1 2\n 3 4  )`"},
    {"conditional constant", [] { return sc(I(5), CONDITIONAL | YES); }, " 5 IF_YES", " 5"},
    {"conditional constant, no", [] { return vec({I(5), I(6)}, CONDITIONAL); }, " ( 5 6 ) IF_NO",
     " 5 6"},
    {"item of no kind", [] { return sc(el(KIND_NONE)); }, " ???", " ???"},
    // Forms where a word after the constant sets what no constant carries.
    {"quaternion with a negative NaN real part", [] { return sc(Q(-NAN_, NAN_, 1, 2)); },
     " naninanj1k2 NEGATIVE CONJUGATE", nullptr},
    {"cartesian complex in degrees", [] { return sc(C(1, 2, REPR_CARTESIAN, ATTR_DEGREES)); },
     " 1i2 DEG", nullptr},
    {"binary real", [] { return sc(R(1.5, REPR_BINARY)); }, " 1.5 BINARY", nullptr},
    {"logical complex", [] { return sc(C(0.5, 0.25, REPR_LOGICAL)); }, " 0.5i0.25 LOGICAL", nullptr},
    {"parameter without its name", [] { return sc(I(3, REPR_PARAMETER)); }, " #TAN DEASCII", nullptr},
    {"enclosed scalar of a scalar", [] {
       // Enclosing a scalar is expected to give the word SCALAR after the item, not the "`( ...
       // )`" brackets that enclosed vectors and matrices get.
       space v = enclosed(sc(I(5)));
       return v;
     }, " 5 SCALAR", nullptr},
    {"conditional item of a vector", [] { return vec({S(vec({I(5), I(6)}, CONDITIONAL | YES)), I(7)}); },
     " MARK 1 CHECK ( 5 6 ) IF_YES 7 COLLECT ( 2 ) RESHAPE", nullptr},
    {"array without items", [] {
       // Starts as an ordinary one-item vector and gives up its data block, while its flags and
       // shape stay those of a vector with one item. The expected texts differ from those of the
       // empty vector row: here they start with a space and have no line feed.
       space v = vec({I(1)});
       dropref(v.data_pointer);
       return v;
     }, " #NIL", " ."},
};

// googletest finds this overload through the namespace of Case and uses it to name the parameter
// in its messages. Without it, the struct would be shown as raw bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.what; }

class PrintValue : public ::testing::TestWithParam<Case> {};

// Both forms are printed from the same value, re-readable first, so a printer that changed its
// input would also upset the second check. The checks are EXPECT and not ASSERT, so the release at
// the end is reached even when a text differs.
TEST_P(PrintValue, BothForms) {
  const Case &c = GetParam();
  space v = c.make();
  EXPECT_EQ(show(v, 1), c.readable) << c.what;
  if (c.inspected) {
    EXPECT_EQ(show(v, 0), c.inspected) << c.what;
  }
  release_all(v);
}

// The makers are not run at this point, only copied; each one runs inside its own test. googletest
// requires the names given by case_name to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Print, PrintValue, ::testing::ValuesIn(value_cases), case_name<Case>);

// Prints each form twice and then compares the item block byte by byte with a copy taken before.
TEST(PrintForms, PrintingLeavesTheValueAsItWas) {
  double in[4] = {2, 0.5, 0.25, 0.125}, c[4];
  // The polar quaternion is the item most likely to show a change, because the printer has to work
  // out modulus and angles from the stored cartesian parts and might do so in place.
  cartesianquat(c, in);
  space v = vec({S(text("ab")), I(1), Q(c[0], c[1], c[2], c[3], REPR_POLAR), R(0.1)});
  // The 4 must match the number of items in v. Only the item block is copied; whatever the items
  // point to, such as the characters of the nested text, is not part of the comparison.
  std::vector<unsigned char> before(static_cast<unsigned char *>(v.data_pointer),
                                    static_cast<unsigned char *>(v.data_pointer) + 4 * sizeof(element));
  std::string first = show(v, 1), again = show(v, 1);
  EXPECT_EQ(first, again);
  EXPECT_EQ(show(v, 0), show(v, 0));
  EXPECT_EQ(0, std::memcmp(before.data(), v.data_pointer, before.size()));
  release(v);
}

// The indent is three spaces for each level: level 2 puts six before "#NIL" and level 1 puts
// three.
TEST(PrintForms, PrefixAndLevels) {
  space e = emptyvec();
  EXPECT_EQ(show(e, 1, 2), "      #NIL\n");
  EXPECT_EQ(show(e, 0, 1), "   #NIL\n");
  space h = sc(I(1, REPR_NUMBER, ATTR_HIDDEN));
  // A hidden value suppresses its own text but not the prefix, so exactly "P:" is left.
  EXPECT_EQ(show(h, 1, 0, "P:"), "P:");
  space n = sc(named(R(2.718281828459045), stringdup("#E")));
  EXPECT_EQ(show(n, 0, 0, "P:"), "P: #E");
  space t = text("ab");
  EXPECT_EQ(show(t, 0, 1), " ab") << "source layout of the inspection form";
  space m = val({A('a'), A('b'), A('c'), A('d')}, {2, 2});
  // At level 0 the same matrix is inspected as "ab\ncd". Above level 0 it gains a leading space
  // and its shape, since the text then stands inside a larger layout.
  EXPECT_EQ(show(m, 0, 1), " ab\ncd [ 2 2 ]");
  for (space *v : {&e, &h, &n, &t, &m}) release(*v);
}

// The expected text is 3894 characters long: 2 for " (", then 10 x 2 + 90 x 3 + 900 x 4 = 3890 for
// the numbers with their spaces, and 2 for " )". Output that was cut or split at some buffer size
// would not match.
TEST(PrintForms, LongValuesStream) {
  std::vector<element> cells;
  std::string want = " (";
  for (int k = 0; k < 1000; ++k) {
    cells.push_back(I(k));
    want += " " + std::to_string(k);
  }
  space v = vec(cells);
  EXPECT_EQ(show(v, 1), want + " )");
  release(v);
}

TEST(PrintForms, DeepNestingDoesNotOverflow) {
  space v = vec({I(1)});
  // Each round hands the previous vector to the new one as its item, so only the outermost value
  // is released at the end.
  for (int k = 0; k < 5000; ++k) v = vec({S(v)});
  std::string s = show(v, 1);
  EXPECT_NE(s.find("???"), std::string::npos);
  std::string t = show(v, 0);
  EXPECT_NE(t.find("???"), std::string::npos);
  release(v);
}

// The counterpart of Case for instructions, names, addresses and functions. It is a type of its
// own so that these rows run in a separate suite.
struct RecordCase {
  const char *what;
  std::function<space()> make;
  const char *readable;
  const char *inspected;
};

// Re-readable text gives a conditional instruction by its own name if it has one ("?Y+"), else by
// the operator it guards ("ADD"); the inspection form lists both parts. Slots count from 0 in the
// value but from 1 in print, so slot 2 reads "&3". The argument count picks the word for a
// function: 0 NILADIC, 1 MONADIC, 2 DYADIC, 4 "ARGS 4 FUNCTION", and -1 the name given or ":".
// Constants in a body keep all their digits in both forms.
const RecordCase record_cases[] = {
    {"instruction by name", [] { return op(OP_ADD, "ADD"); }, " ADD", " . OPERATOR:\t\tADD"},
    {"instruction by symbol", [] { return op(OP_ADD, "+"); }, " +", " . OPERATOR:\t\t+"},
    {"instruction without name", [] { return op(OP_ADD); }, " ADD", " . OPERATOR:\t\tADD"},
    {"jump", [] { return op(OP_JUMP, "JUMP"); }, " JUMP\n", " . OPERATOR:\t\tJUMP"},
    {"comment", [] { return op(OP_NOOP, "note", OP_CONTEXT); }, " \"note\"\n", " . COMMENT:\t\tnote"},
    {"label definition", [] { return op(OP_NOOP, "%L"); }, " %L\n", " . OPERATOR:\t\t%L"},
    {"local label", [] {
       // The label text goes into data_pointer and not into the name argument of op. That is the
       // difference from the "label definition" row, and it changes the layout from " %L\n" to "\n
       // %here".
       space r = op(OP_NOOP);
       r.data_pointer = stringdup("%here");
       return r;
     }, "\n  %here", " . LOCAL LABEL:\t%here"},
    {"print", [] { return op(OP_PRINT, "PRINT"); }, " PRINT", " . OPERATOR:\t\tPRINT\n"},
    {"reduction", [] { return op(OP_REDUCE, nullptr, OP_ADD); }, " REDUCE",
     " . OPERATOR:\t\tADD . OPERATOR:\t\tREDUCE"},
    {"conditional instruction", [] { return op(OP_IF_YES, nullptr, OP_ADD); }, " ADD",
     " . OPERATOR:\t\tADD . OPERATOR:\t\tIF_YES"},
    {"conditional reduction", [] { return op(OP_IF_NO, nullptr, OP_REDUCE, OP_ADD); }, " ADD REDUCE",
     " . OPERATOR:\t\tADD REDUCE . OPERATOR:\t\tIF_NO"},
    {"conditional with its name", [] { return op(OP_IF_YES, "?Y+", OP_ADD); }, " ?Y+",
     " . OPERATOR:\t\tADD . OPERATOR:\t\t?Y+"},
    {"conditional call", [] { return op(OP_IF_YES, nullptr, MARK_WRAPPED_FUNCTION); }, " IF_YES",
     " . OPERATOR:\t\tIF_YES"},
    {"global name", [] { return nameref(VARIABLE, ISOPERATOR | ISVARIABLE, TAG_SGIG, "x"); }, "\nx",
     " . GLOBAL VARIABLE:\tx"},
    {"SAIG name", [] { return nameref(VARIABLE, ISVARIABLE, TAG_SAIG, "x"); }, "\n _x",
     " . SAIG . VARIABLE:\t _x"},
    {"SAIL name", [] { return nameref(VARIABLE, ISVARIABLE, TAG_SAIL, "x"); }, "\n $x",
     " . SAIL VARIABLE:\t $x"},
    {"SLIL name", [] { return nameref(VARIABLE, ISVARIABLE, TAG_SLIL, "x"); }, "\n .x",
     " . LOCAL VARIABLE:\t .x"},
    {"global address", [] { return nameref(ADDRESS, ISOPERATOR | ISADDRESS, TAG_SGIG, "x"); }, " @x",
     " . GLOBAL ADDRESS:\tx"},
    {"SAIG address", [] { return nameref(ADDRESS, ISOPERATOR | ISADDRESS, TAG_SAIG, "x"); }, " @_x",
     " . SAIG . GLOBAL ADDRESS:\t_x"},
    {"SAIL address", [] { return nameref(ADDRESS, ISADDRESS, TAG_SAIL, "x"); }, " @$x",
     " . SAIL ADDRESS:\t$x"},
    {"stack variable", [] { return slotref(LOCALVARIABLE, 0); }, " &1", " . STACK VARIABLE:\t&1"},
    {"stack address", [] { return slotref(LOCALADDRESS, 2); }, " @&3", " . STACK ADDRESS:\t&3"},
    {"label", [] { return rec(LABEL, ISOPERATOR, "%L1"); }, "\n @%L1", " . LABEL:\t\t%L1"},
    {"unused", [] { return rec(UNUSED, ISOPERATOR); }, " . Unused name!\n", " . Unused name!\n"},
    {"invalid", [] { return rec(INVALID, ISOPERATOR); }, " . Unused symbol!\n", " . Unused symbol!\n"},
    {"frame-slot address", [] {
       // The pointer leads into the stack array itself and not to a block of its own. There is no
       // name to write for such an address, so the re-readable form falls back to "#NIL".
       space r = rec(ADDRESS, ISLOCAL | ISADDRESS);
       r.data_pointer = &stack[1];
       return r;
     }, " #NIL", " ADDRESS:\t(frame slot)"},
    {"unset local", [] { return rec(VARIABLE, 0); }, "\n #NIL", " VARIABLE:\t(unset)"},
    {"dyadic function", [] {
       // Two arguments give DYADIC and the count of 3 gives "VARS 3"; the body's slots 0 and 1
       // come out as "&1 &2".
       return function(2, 3, {slotref(LOCALVARIABLE, 0), slotref(LOCALVARIABLE, 1), op(OP_ADD, "ADD")});
     }, "\n VARS 3 DYADIC\n    &1 &2 ADD ;\n", "\n VARS 3 DYADIC\n    &1 &2 ADD ;\n"},
    {"four arguments", [] { return function(4, 0, {op(OP_ADD, "ADD")}); },
     "\n ARGS 4 FUNCTION\n    ADD ;\n", "\n ARGS 4 FUNCTION\n    ADD ;\n"},
    {"open arguments", [] { return function(-1, 0, {op(OP_ADD, "ADD")}, 0, "NEADIC"); }, "\n NEADIC ADD ;\n",
     "\n NEADIC ADD ;\n"},
    {"open arguments, no name", [] { return function(-1, 0, {}); }, "\n : ;\n", "\n : ;\n"},
    {"operator function", [] { return function(1, 0, {op(OP_ADD, "ADD")}, ISOPERATOR); },
     "\n MONADIC\n    ADD ; OPERATOR\n", "\n MONADIC\n    ADD ; OPERATOR\n"},
    {"function body prints constants re-readable", [] { return function(0, 0, {sc(R(0.1)), op(OP_JUMP, "JUMP")}); },
     "\n NILADIC\n    0.10000000000000001 JUMP\n    ;\n", "\n NILADIC\n    0.10000000000000001 JUMP\n    ;\n"},
};

void PrintTo(const RecordCase &c, std::ostream *os) { *os << c.what; }

class PrintRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(PrintRecord, BothLayouts) {
  const RecordCase &c = GetParam();
  space v = c.make();
  EXPECT_EQ(show(v, 1), c.readable) << c.what;
  if (c.inspected) {
    EXPECT_EQ(show(v, 0), c.inspected) << c.what;
  }
  // Plain release is enough here, as no row of this table makes an octonion scalar.
  release(v);
}

INSTANTIATE_TEST_SUITE_P(Print, PrintRecord, ::testing::ValuesIn(record_cases), case_name<RecordCase>);

// A stream that notes PrintOut at every write.
struct noted {
  std::string text;
  // Stays as long as text, so position k tells the state of PrintOut when byte k of text was
  // written.
  std::string printout;  // one '1' or '0' per byte written
};

// Write callback of the stream. It reads PrintOut at the moment the bytes arrive, and returns n to
// report them all as taken; a smaller count would be treated as a write error.
ssize_t note_write(void *cookie, const char *buf, size_t n) {
  noted *w = static_cast<noted *>(cookie);
  w->text.append(buf, n);
  w->printout.append(n, PrintOut ? '1' : '0');
  return static_cast<ssize_t>(n);
}

// fopencookie is an extension of the GNU C library. The stream keeps a pointer to w, so w has to
// outlive it, and the caller closes the stream.
FILE *noting(noted &w) {
  cookie_io_functions_t io{nullptr, note_write, nullptr, nullptr};
  FILE *f = fopencookie(&w, "w", io);
  // Buffering must be off. Otherwise the bytes would reach note_write only at a flush or at
  // fclose, when PrintOut may already be clear again, and the marks would be wrong.
  setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

TEST(PrintDump, TitleThenInspectionForm) {
  space v = sc(I(3));
  noted w;
  FILE *f = noting(w);
  dump(f, "\n\n", &v);
  std::fclose(f);
  EXPECT_EQ(w.text, "\n\n 3");
  // Four bytes, four marks: dump sets PrintOut before it writes the title, not just for the value,
  // and the next check wants it cleared afterwards.
  EXPECT_EQ(w.printout, "1111");
  EXPECT_EQ(PrintOut, 0);
  space e = emptyvec();
  EXPECT_EQ(capture([&](FILE *g) { dump(g, "\n\n", &e); }), "\n\n.\n");
  space a = op(OP_ADD, "ADD");
  EXPECT_EQ(capture([&](FILE *g) { dump(g, "Instruction:\n", &a); }), "Instruction:\n . OPERATOR:\t\tADD");
  for (space *p : {&v, &e, &a}) release(*p);
}

// dumpstack writes the slots from the first to the last, the last one included, in re-readable
// form. Each value is followed by a line feed and the whole by ".\n". "#NIL" and the function
// bring line feeds of their own, which is why three stand in a row between them.
TEST(PrintDump, StackFile) {
  space slots[5] = {sc(I(1)), vec({I(2), I(3)}), text("ab"), emptyvec(),
                    function(1, 0, {op(OP_ADD, "ADD")})};
  noted w;
  FILE *f = noting(w);
  dumpstack(f, &slots[0], &slots[4]);
  std::fclose(f);
  EXPECT_EQ(w.text, " 1\n ( 2 3 )\n 'ab'\n#NIL\n\n\n MONADIC\n    ADD ;\n\n.\n");
  // PrintOut is set while a value is written and clear for the separators.
  std::string want;
  for (const char *part : {" 1", "\n", " ( 2 3 )", "\n", " 'ab'", "\n", "#NIL\n", "\n",
                           "\n MONADIC\n    ADD ;\n", "\n", ".\n"}) {
    // A lone "\n" is a separator. The function's text also begins with a line feed but is longer,
    // so it still counts as a value.
    bool value = part[0] != '\n' || std::strlen(part) > 1;
    // The end mark has two characters and doesn't start with a line feed, so the rule above would
    // take it for a value.
    if (!std::strcmp(part, ".\n")) value = false;
    want.append(std::strlen(part), value ? '1' : '0');
  }
  EXPECT_EQ(w.printout, want);
  // With the first slot above the last the range is empty, and only the end mark is written.
  EXPECT_EQ(capture([&](FILE *g) { dumpstack(g, &slots[1], &slots[0]); }), ".\n");
  space hidden = sc(I(1, REPR_NUMBER, ATTR_HIDDEN));
  // A hidden value writes nothing, yet its separator still appears.
  EXPECT_EQ(capture([&](FILE *g) { dumpstack(g, &hidden, &hidden); }), "\n.\n");
  for (space &s : slots) release(s);
  release(hidden);
}

// The debug printers write to the standard output and take no stream, so googletest's own capture
// is used instead of capture(). googletest allows one such capture at a time, so f must not call
// stdout_of itself.
std::string stdout_of(const std::function<void()> &f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// Names come out in a fixed order, whatever the order in the expression. CONDITIONAL always brings
// a second word, YES or NO, while YES without CONDITIONAL prints nothing. A value of 0 gives END,
// but set bits that have no name to show leave just the space and the line feed.
TEST(PrintDebug, FlagNames) {
  const std::pair<u32, const char *> cases[] = {
      {0, "  END\n"},
      {ISSCALAR | HASINTEGER, "  HASINTEGER ISSCALAR\n"},
      {CONDITIONAL, "  CONDITIONAL NO\n"},
      {CONDITIONAL | YES, "  CONDITIONAL YES\n"},
      {YES, " \n"},
      {0x0C000000, " \n"},
      {ISOPERATOR | ISVARIABLE | GLOBAL | GLOBALCHANGE | COMPLEXED,
       "  ISVARIABLE COMPLEXED GLOBAL GLOBALCHANGE ISOPERATOR\n"},
      {0xFFFFFFFF,
       "  ISVARIABLE ISLOCAL ISADDRESS ISFUNCTION INOUT COMPLEXED GLOBAL GLOBALCHANGE STRUCTURED"
       " HASASCII HASUNICODE HASINTEGER HASREAL HASCOMPLEX HASQUATERNION HASOCTONION HASFUNCTION"
       " ISSCALAR ISONEELEMENT ISVECTOR ISARRAY ISSTRUCTURE ISEMPTY HASFILE ISPROBABLE SAMERANK"
       " LEFTSCALAR CONDITIONAL YES ISOPERATOR\n"},
  };
  for (const auto &[flags, want] : cases) EXPECT_EQ(stdout_of([&] { type(flags); }), want) << flags;
  EXPECT_EQ(stdout_of([] { detail_type("value:", ISVECTOR); }), " value: ISVECTOR\n");
}

// A null pointer has no count, and refr reports -777 for it; the expected texts of the At test
// rely on that number.
TEST(PrintDebug, ReferenceCounts) {
  EXPECT_EQ(refr(nullptr), -777);
  EXPECT_EQ(refer(nullptr), nullptr);
  void *p = newblock(8);
  EXPECT_EQ(refr(p), 1);
  addref(p);
  EXPECT_EQ(refr(p), 2);
  // The block's header starts 16 bytes before the pointer that callers hold.
  EXPECT_EQ(refer(p), static_cast<char *>(p) - 16);
  // One drop for the reference from newblock and one for addref.
  dropref(p);
  dropref(p);
}

// The expected texts run in the same order: flag names, a line with kind, depth and shape, the two
// reference counts, then the value in re-readable form and an empty line.
TEST(PrintDebug, At) {
  space v = sc(I(5));
  EXPECT_EQ(stdout_of([&] { at(&v); }),
            "  HASINTEGER ISSCALAR\nSCALAR depth 0, elements 1  shape: [ ]\n"
            "refr(data_pointer) 1, refr(shape_pointer) -777\n 5\n\n");
  // Unlike the scalar above, a 2 by 3 matrix has a shape block, so its second count is 1 and not
  // -777.
  space m = val({I(1), I(2), I(3), I(4), I(5), I(6)}, {2, 3});
  EXPECT_EQ(stdout_of([&] { at(&m); }),
            "  HASINTEGER ISARRAY\nrank 2 depth 1, elements 6  shape: [ 2 3 ]\n"
            "refr(data_pointer) 1, refr(shape_pointer) 1\n ( 1 2 3 4 5 6 ) [ 2 3 ]\n\n");
  space a = op(OP_ADD, "ADD");
  EXPECT_EQ(stdout_of([&] { at(&a); }),
            "  ISOPERATOR\nOPERATOR depth 122, elements 0 ADD\n"
            "refr(data_pointer) -777, refr(shape_pointer) 1\n ADD\n\n");
  space f = function(2, 3, {});
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with this
  // text". What follows the counts is left unchecked.
  EXPECT_EQ(stdout_of([&] { at(&f); }).rfind("  ISFUNCTION\nFUNCTION arguments 2, locals 3, elements 0 "
                                            "refr(data_pointer) 1, refr(shape_pointer) -777\n",
                                            0),
            0u);
  // With no flags at all the value is shown as END, and both pointers report -777.
  space end = rec(0, 0);
  EXPECT_EQ(stdout_of([&] { at(&end); }),
            "  END\nSCALAR depth 0, elements 0  shape: [ ]\n"
            "refr(data_pointer) -777, refr(shape_pointer) -777, refr(shape_pointer) NONE\n\n END\n\n");
  // Only checks that at gets through a variable that has nothing set; the text it prints is not
  // fixed.
  space unset = rec(VARIABLE, 0);
  EXPECT_NO_FATAL_FAILURE(stdout_of([&] { at(&unset); }));
  // The two values made by rec are left out, as they were given neither a name nor data.
  for (space *p : {&v, &m, &a, &f}) release(*p);
}

}  // namespace
