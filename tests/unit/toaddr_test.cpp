// Key texts: nibble text, real and component forms, and keys of values,
// instructions and functions.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>

#include "core/instructions.h"
#include "core/math.h"
#include "core/support.h"
#include "print_values.h"

using namespace pv;

namespace {

// The block from TOAddr holds the text and its closing NUL and nothing more, so blocksize less 1
// is the key's length. Building the string from that length keeps codes whose bytes are 0. The one
// reference to the block is dropped here; v is left for the test to release.
std::string keyof(space v) {
  char *k = TOAddr(v, 0);
  std::string s(k, blocksize(k) - 1);
  EXPECT_EQ(refcount(k), 1);
  EXPECT_EQ(k[s.size()], '\0');
  dropref(k);
  return s;
}

// Digits run from @ (0) to O (15), lowest nibble first: 100 is 0x64, so D for 4 comes before F for
// 6. A minus sign precedes the magnitude, which for INT_MIN is 0x80000000 and does not fit an int.
TEST(PrintKeyNumbers, NibbleText) {
  const std::pair<int, const char *> cases[] = {
      {0, "@"},    {1, "A"},   {15, "O"},  {16, "@A"},          {100, "DF"},
      {255, "OO"}, {-1, "-A"}, {-16, "-@A"}, {INT_MAX, "OOOOOOOG"}, {INT_MIN, "-@@@@@@@H"},
  };
  for (auto [n, want] : cases) {
    char out[16];
    EXPECT_EQ(itox(out, n), static_cast<int>(std::strlen(want))) << n;
    EXPECT_STREQ(out, want) << n;
  }
}

// A real is a power of two, a colon, then base-16 digits, highest first. For 100.5, E is 5 and
// 100.5 / 32 is 3 + 2/16 + 4/256, hence CBD. The number's own sign follows the colon; a minus
// before it belongs to the exponent, as for 0.1, which is 0.4 / 4.
TEST(PrintKeyNumbers, RealAndComponentForms) {
  const std::pair<double, const char *> real_cases[] = {
      {0.5, "@:@H"}, {1.5, "@:AH"}, {100.5, "E:CBD"}, {-100.5, "E:-CBD"}, {0.1, "-B:@FFFFFFFFFFFFFH"},
  };
  for (auto [v, want] : real_cases) {
    char out[64];
    EXPECT_EQ(rtox(out, v), static_cast<int>(std::strlen(want))) << v;
    EXPECT_STREQ(out, want) << v;
  }
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, const char *> component_cases[] = {
      {std::nan(""), "X"}, {inf, ""},  {-inf, "-"}, {3.0, "C"}, {-0.0, "@"},
      {-2.0, "-B"},        {0.5, "@:@H"}, {3e9, nullptr},
  };
  for (auto [v, want] : component_cases) {
    char out[64], real[64];
    int n = realtox(out, v);
    // 3e9 is whole but above INT_MAX, so it does not get the short integer form that 3.0 does; the
    // expected text is what rtox gives for it.
    if (!want) {
      rtox(real, v);
      want = real;
    }
    EXPECT_EQ(n, static_cast<int>(std::strlen(want))) << v;
    EXPECT_STREQ(out, want) << v;
  }
  // Very large and very small reals still give base-16 digits.
  for (double v : {1e300, 5e-324, 1.7976931348623157e308}) {
    char out[64];
    int n = rtox(out, v);
    ASSERT_GT(n, 2);
    for (int k = 0; k < n; ++k) EXPECT_TRUE(out[k] == '-' || out[k] == ':' || (out[k] >= '@' && out[k] <= 'O'));
  }
}

// make builds its value only when the test runs, so the test owns a fresh one and can release it.
struct KeyCase {
  const char *what;
  std::function<space()> make;
  std::string key;
};

// The two bytes of the instruction's entry, high byte first. The braced list gives a string of
// length 2 even when both are 0, as the OP_LARGE row needs. Rows of key_cases call this during
// static initialisation, so the table must be filled by then.
std::string code(u16 op) {
  return {static_cast<char>(Addressnames_defined[op] >> 8), static_cast<char>(Addressnames_defined[op] & 0xFF)};
}

// Each number follows a backslash, while plain text stands bare. A matrix ends with its extents:
// [$B$C] is 2 by 3. Different values may share a key: 3.0 keys like 3, and a character scalar like
// a one-character vector. In the function with locals, vACdY&A is 7 characters, so a space brings
// the next code to position 8.
const KeyCase key_cases[] = {
    {"integer scalar", [] { return sc(I(5)); }, "`\\E)`"},
    {"integer vector", [] { return vec({I(1), I(2), I(3)}); }, "(\\A\\B\\C)"},
    {"one-item vector differs from the scalar", [] { return vec({I(1)}); }, "(\\A)"},
    {"text", [] { return text("abc"); }, "abc"},
    {"character scalar and one-character vector", [] { return text("a"); }, "a"},
    {"one-character vector", [] { return vec({A('a')}); }, "a"},
    {"nested text", [] { return vec({I(1), S(text("abc"))}); }, "(\\A('abc'))"},
    {"text matrix", [] { return val({A('a'), A('b'), A('c'), A('d'), A('e'), A('f')}, {2, 3}); },
     "abcdef[$B$C]"},
    {"integer matrix", [] { return val({I(1), I(2), I(3), I(4)}, {2, 2}); }, "(\\A\\B\\C\\D)[$B$B]"},
    {"real scalar", [] { return sc(R(0.5)); }, "`\\@:@H)`"},
    {"integral real keys like the integer", [] { return vec({R(3.0), R(0.5)}); }, "(\\C\\@:@H)"},
    {"special reals", [] { return vec({R(std::nan("")), R(HUGE_VAL), R(-HUGE_VAL), R(-0.0)}); },
     "(\\X\\Z\\-Z\\@)"},
    {"character items", [] { return vec({I(1), A('x'), U(0x3B1)}); }, "(\\A'x''3B1')"},
    {"complex", [] { return sc(C(1, 2, REPR_NUMBER)); }, "`\\#AiB)`"},
    {"complex without its zero part", [] { return sc(C(3, 0)); }, "`\\C)`"},
    {"quaternion", [] { return sc(Q(1, 0, 2, 0)); }, "`\\Ai@jB)`"},
    {"octonion", [] { return sc(O({1, 0, 0, 0, 0, 0, 0, -1})); }, "`\\Ai@j@k@l@m@n@o-A)`"},
    {"polar complex", [] { return sc(C(-3, 0, REPR_POLAR)); }, "`\\Cp" + [] {
       // -3 + 0i has magnitude 3 and angle pi, so the key is C, p and then the text realtox gives
       // for pi.
       char t[64];
       realtox(t, 3.141592653589793);
       return std::string(t);
     }() + ")`"},
    {"infinite component", [] { return sc(C(1, HUGE_VAL)); }, "`\\Ai)`"},
    {"conditional constant", [] { return sc(I(5), CONDITIONAL | YES); }, "`\\E)`?y"},
    {"conditional, no", [] { return vec({I(5), I(6)}, CONDITIONAL); }, "(\\E\\F)?n"},
    {"empty vector", [] { return emptyvec(); }, "."},
    {"empty text", [] { return emptyvec(HASASCII); }, "."},
    {"empty record", [] { return rec(VARIABLE, ISEMPTY, "x"); }, "."},
    {"value without items", [] {
       space v = vec({I(1)});
       dropref(v.data_pointer);
       return v;
     }, "$."},
    {"enclosed vector", [] { return enclosed(vec({I(1), I(2)})); }, "`((\\A\\B)))`"},
    {"item of no kind", [] { return vec({I(1), el(KIND_FILLER)}); }, "(\\A??? )"},
    {"instruction", [] { return op(OP_ADD, "ADD"); }, " -"},
    {"reduce add", [] { return op(OP_REDUCE, nullptr, OP_ADD); }, "Us"},
    {"scan add", [] { return op(OP_SCAN, nullptr, OP_ADD); }, "Us"},
    {"outer product", [] { return op(OP_OUTERPRODUCT, nullptr, OP_MULTIPLY); }, "Rp"},
    {"reduce and, or", [] { return op(OP_SCANLASTAXIS, nullptr, OP_AND); }, "La"},
    {"scan axis or", [] { return op(OP_SCANAXIS, nullptr, OP_OR); }, "Na"},
    {"reduce subtract", [] { return op(OP_REDUCE, nullptr, OP_SUBTRACT); }, code(OP_SUBTRACT) + code(OP_REDUCE)},
    {"reduce along an axis", [] { return op(OP_REDUCEAXIS, nullptr, OP_ADD); }, code(OP_ADD) + code(OP_REDUCEAXIS)},
    {"mask", [] { return op(OP_MASK); }, code(OP_MASK)},
    {"mask wrap", [] { return op(OP_MASK, nullptr, MARK_WRAP); }, code(OP_WRAP) + code(OP_MASK)},
    {"check with text", [] {
       // elements is the length of the copied text without its NUL. The key is the instruction's
       // code followed by that text.
       space r = op(OP_CHECK);
       r.data_pointer = stringdup("abc");
       r.elements = 3;
       return r;
     }, code(OP_CHECK) + "abc"},
    {"noop with text", [] {
       // Here the text alone is the key; the instruction's code does not appear.
       space r = op(OP_NOOP);
       r.data_pointer = stringdup("%lab");
       r.elements = 4;
       return r;
     }, "%lab"},
    {"conditional instruction", [] { return op(OP_IF_YES, nullptr, OP_ADD); }, code(OP_ADD) + code(OP_IF_YES)},
    {"conditional reduction", [] { return op(OP_IF_NO, nullptr, OP_REDUCE, OP_ADD); },
     code(OP_ADD) + code(OP_REDUCE) + code(OP_IF_NO)},
    {"conditional call", [] { return op(OP_IF_YES, nullptr, MARK_WRAPPED_FUNCTION); }, code(OP_IF_YES)},
    {"code of no characters", [] { return op(OP_LARGE); }, std::string(2, '\0')},
    {"stack variable", [] { return slotref(LOCALVARIABLE, 0); }, "&A"},
    {"stack address", [] { return slotref(LOCALADDRESS, 15); }, "@&@A"},
    {"address", [] { return nameref(ADDRESS, ISADDRESS, TAG_SAIL, "x"); }, "@x "},
    {"label", [] { return rec(LABEL, ISOPERATOR, "%L"); }, "@%L "},
    {"global name", [] { return nameref(VARIABLE, ISVARIABLE, TAG_SGIG, "abc"); }, "abc "},
    {"SAIL name", [] { return nameref(VARIABLE, ISVARIABLE, TAG_SAIL, "x"); }, "$x "},
    {"SLIL name", [] { return nameref(VARIABLE, ISVARIABLE, TAG_SLIL, "x"); }, ".x "},
    {"SAIG name", [] { return nameref(VARIABLE, ISVARIABLE, TAG_SAIG, "x"); }, "_x "},
    {"unset binding", [] { return nameref(VARIABLE, ISVARIABLE, TAG_SAIG, nullptr); }, "_ "},
    {"unused", [] { return rec(UNUSED, ISOPERATOR); }, "X"},
    {"invalid", [] { return rec(INVALID, ISOPERATOR); }, "Y"},
    {"monadic function", [] { return function(1, 0, {op(OP_ADD, "ADD")}); },
     "mO" + code(OP_ADD) + code(OP_FUNCTIONEND) + ";"},
    {"function with locals", [] { return function(2, 3, {slotref(LOCALVARIABLE, 0), op(OP_ADD)}); },
     "vACdY&A " + code(OP_ADD) + code(OP_FUNCTIONEND) + ";"},
    {"function heads", [] { return function(0, 0, {}); }, "nI" + code(OP_FUNCTIONEND) + ";"},
    {"triadic", [] { return function(3, 0, {}); }, "tR" + code(OP_FUNCTIONEND) + ";"},
    {"more arguments", [] { return function(17, 0, {}); }, "aRAAfU" + code(OP_FUNCTIONEND) + ";"},
    {"open arguments", [] { return function(-1, 0, {}); }, "fU" + code(OP_FUNCTIONEND) + ";"},
    {"operator function", [] { return function(0, 0, {}, ISOPERATOR); }, "nI" + code(OP_FUNCTIONEND) + ";oP"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in KeyCase's namespace.
void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.what; }

class PrintKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PrintKey, Text) {
  const KeyCase &c = GetParam();
  space v = c.make();
  EXPECT_EQ(keyof(v), c.key) << c.what;
  // A scalar octonion's component block is dropped before release(v), while the item pointing to
  // it can still be read. data_pointer is tested before items(v)[0] because a value or record may
  // have no items.
  if (v.rank == 0 && v.data_pointer && items(v)[0].kind == OCTONION) dropref(items(v)[0].o);
  release(v);
}

INSTANTIATE_TEST_SUITE_P(Print, PrintKey, ::testing::ValuesIn(key_cases), case_name<KeyCase>);

// TOAddr1 writes from the position given last and returns the new end, so calls can be chained on
// one buffer. The text ends at 3, so a space goes there and the code takes 4 and 5. The second
// code starts at 6, already even, and needs no space.
TEST(PrintKeyBuffer, OperatorCodesStartAtEvenPositions) {
  space t = text("abc");
  space a = op(OP_ADD, "ADD");
  char *buf = static_cast<char *>(newblock(16));
  int n = TOAddr1(t, 0, &buf, 16, 0);
  EXPECT_EQ(n, 3);
  n = TOAddr1(a, 0, &buf, 16, n);
  EXPECT_EQ(std::string(buf, n), "abc " + code(OP_ADD));
  EXPECT_EQ(buf[n], '\0');
  n = TOAddr1(a, 0, &buf, 16, n);
  EXPECT_EQ(std::string(buf, n), "abc " + code(OP_ADD) + code(OP_ADD));
  dropref(buf);
  release(t);
  release(a);
}

TEST(PrintKeyBuffer, GrowsForLongKeys) {
  // A small starting buffer: the text still comes out whole, and the
  // caller finds it through the buffer pointer.
  std::vector<element> cells;
  std::string want = "(";
  for (int k = 0; k < 5000; ++k) {
    cells.push_back(I(k * 977));
    char t[16];
    itox(t, k * 977);
    want += std::string("\\") + t;
  }
  want += ")";
  space v = vec(cells);
  // Four bytes cannot hold this key, so TOAddr1 puts a larger block in buf. A copy of the old
  // pointer must not be used after the call.
  char *buf = static_cast<char *>(newblock(4));
  int n = TOAddr1(v, 0, &buf, 4, 0);
  EXPECT_EQ(std::string(buf, n), want);
  EXPECT_GE(blocksize(buf), static_cast<size_t>(n) + 1);
  dropref(buf);
  EXPECT_EQ(keyof(v), want);

  // Several hundred records of a function body.
  std::vector<space> body;
  // The head is two characters long, so each two-character code falls at an even position and no
  // spaces come between them.
  std::string fwant = "nI";
  for (int k = 0; k < 600; ++k) {
    body.push_back(op(OP_ADD));
    fwant += code(OP_ADD);
  }
  space f = function(0, 0, body);
  EXPECT_EQ(keyof(f), fwant + code(OP_FUNCTIONEND) + ";");

  // Nested values of many items each.
  std::vector<element> outer;
  std::string nwant = "(";
  for (int k = 0; k < 20; ++k) {
    outer.push_back(S(text("abcdefghij")));
    nwant += "('abcdefghij')";
  }
  space nested = vec(outer);
  EXPECT_EQ(keyof(nested), nwant + ")");
  release(v);
  release(f);
  release(nested);
}

TEST(PrintKeyBuffer, DeepNestingDoesNotOverflow) {
  space v = vec({I(1)});
  for (int k = 0; k < 5000; ++k) v = vec({S(v)});
  EXPECT_NE(keyof(v).find("??? "), std::string::npos);
  release(v);
}

TEST(PrintKeyBuffer, KeyingLeavesTheValue) {
  space v = vec({R(3.0), C(1, 2, REPR_POLAR), S(text("ab"))});
  // Keying writes 3.0 as an integer and the complex number in polar form, and the item bytes must
  // not change for it. For the nested text these bytes hold only a pointer; its characters are
  // covered by the two equal keys.
  std::vector<unsigned char> before(static_cast<unsigned char *>(v.data_pointer),
                                    static_cast<unsigned char *>(v.data_pointer) + 3 * sizeof(element));
  std::string k1 = keyof(v), k2 = keyof(v);
  EXPECT_EQ(k1, k2);
  EXPECT_EQ(0, std::memcmp(before.data(), v.data_pointer, before.size()));
  EXPECT_EQ(items(v)[0].kind, REAL);
  release(v);
}

}  // namespace
