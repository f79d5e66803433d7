// A 16-bit character has no workspace text: its code reads back as a text
// of hexadecimal digits and no word makes one, so SAVE refuses a value
// holding one wherever it stands. An 8-bit character in the same place has
// a text.
#include <gtest/gtest.h>

#include <functional>

#include "core/support.h"
#include "print_values.h"

using namespace pv;

namespace {

struct Place {
  const char *what;
  std::function<space(element)> make;
};

const Place places[] = {
    {"alone", [](element c) { return sc(c); }},
    {"in a text", [](element c) { return vec({A('a'), c}); }},
    {"beside an integer", [](element c) { return vec({c, I(7)}); }},
    {"in a nested vector", [](element c) { return vec({S(vec({A('a'), c})), I(7)}); }},
    {"in a matrix", [](element c) { return val({c, I(7), I(7), c}, {2, 2}); }},
};

TEST(WorkspaceUnicode, SixteenBitCharactersAreRefusedWhereverTheyStand) {
  for (const Place &p : places) {
    space wide = p.make(U(0x3B1));
    EXPECT_FALSE(rereadable(&wide, nullptr)) << p.what;
    release(wide);
    space narrow = p.make(A('b'));
    EXPECT_TRUE(rereadable(&narrow, nullptr)) << p.what;
    release(narrow);
  }
}

}  // namespace
