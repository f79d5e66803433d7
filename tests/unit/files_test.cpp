// The directory constraint: the lexical table and names that resolve
// through symbolic links.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/refderef.h"
#include "front/files.h"
#include "tests/unit/temp_dir.h"

namespace {

// The number is the exact return value expected: 1 for a name that may be used, 0 for one that is
// refused.
struct path_case {
  const char *name;
  int allowed;
};

TEST(FilesCheckpath, LexicalTable) {
  // Only a whole component ".." climbs, so "..." and "..x" are ordinary names. The depth may never
  // fall below the start, even for a moment: "a/../b" goes 1, 0, 1 and is allowed, "a/../../b"
  // goes 1, 0, -1 and is refused.
  const path_case cases[] = {
      {"data.txt", 1}, {"dir/data.txt", 1}, {"a/../b", 1},   {"./a", 1},
      {"a/..", 1},     {"...", 1},          {"..x/y", 1},    {"a//b", 1},
      {"", 1},         {"/etc/x", 0},       {"..", 0},       {"../a", 0},
      {"a/../../b", 0}, {"./../a", 0},      {"a/../..", 0},  {"a/b/../../..", 0},
      {"/", 0},        {"./..", 0},
  };
  for (const path_case &c : cases) EXPECT_EQ(checkpath_lexical(c.name), c.allowed) << c.name;
}

// Runs in a fresh directory that holds links out and in.
class FilesLinks : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(mkdir("sub", 0700), 0);
    ASSERT_EQ(symlink("/", "root"), 0);
    ASSERT_EQ(symlink("..", "up"), 0);
    ASSERT_EQ(symlink("sub", "inner"), 0);
    // symlink does not look at its target, so links to missing places, and one to itself, can be
    // made.
    ASSERT_EQ(symlink("/nonexistent_kalmet_dir/x", "dangling_out"), 0);
    ASSERT_EQ(symlink("sub/new", "dangling_in"), 0);
    ASSERT_EQ(symlink("loop", "loop"), 0);
  }
};

TEST_F(FilesLinks, LinksOutsideAreRefused) {
  // "up/x" never climbs lexically and is refused only because of where the link leads. A missing
  // target or directory is no reason to refuse, as long as the place it would have lies inside.
  const path_case cases[] = {
      {"root", 0},          {"root/etc/passwd", 0}, {"up/x", 0},        {"up", 0},
      {"dangling_out", 0},  {"loop", 0},            {"inner/f", 1},     {"inner", 1},
      {"dangling_in", 1},   {"sub/../new", 1},      {"missing/dir/f", 1}, {"new.txt", 1},
      {"sub/../../x", 0},
  };
  for (const path_case &c : cases) EXPECT_EQ(checkpath(c.name), c.allowed) << c.name;
}

// One character makes a scalar of rank 0, other lengths a vector of rank 1. The caller releases
// the block with dereferencepoint.
space text(const char *s, u32 n) {
  space v{};
  v.rank = n == 1 ? 0 : 1;
  v.flags = (n == 1 ? ISSCALAR : ISVECTOR) | HASASCII;
  v.elements = n;
  element *e = static_cast<element *>(newblock_n(n, sizeof(element)));
  for (u32 k = 0; k < n; ++k) {
    e[k].kind = ASCII;
    e[k].a = static_cast<unsigned char>(s[k]);
  }
  v.data_pointer = e;
  return v;
}

TEST(FilesName, FromCharacterValues) {
  // Starts at a value that no case expects, so the later 0 must have been written by the call.
  int why = -1;
  space v = text("ab", 2);
  char *name = filename_of(v, &why);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "ab");
  EXPECT_EQ(why, 0);
  dropref(name);
  dereferencepoint(&v);

  space c = text("x", 1);
  name = filename_of(c, &why);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "x");
  dropref(name);

  // Only the description changes from here on; the block still holds the one character. Reason 1
  // stands for values that are not purely characters, reason 2 for too high a rank.
  c.flags = ISSCALAR | HASINTEGER;
  EXPECT_EQ(filename_of(c, &why), nullptr);
  EXPECT_EQ(why, 1);
  c.flags = ISVECTOR | HASASCII | HASINTEGER | COMPLEXED;
  EXPECT_EQ(filename_of(c, &why), nullptr);
  EXPECT_EQ(why, 1);
  c.flags = ISARRAY | HASASCII;
  c.rank = 2;
  EXPECT_EQ(filename_of(c, &why), nullptr);
  EXPECT_EQ(why, 2);
  // The description is put back to match the block before the value is released.
  c.rank = 0;
  c.flags = ISSCALAR | HASASCII;
  dereferencepoint(&c);
}

}  // namespace
