// The count audit: a count one above or one below its holders, and a
// block no one holds, show at the audit that follows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/audit.h"
#include "core/globals.h"
#include "core/refderef.h"
#include "tests/unit/test_values.h"

using namespace tv;

namespace {

// Before the first block: the registry keeps only the blocks made after
// the audit is on.
const bool audit_requested = (setenv("KALMET_AUDIT", "1", 0), true);

std::string audit_lines() {
  testing::internal::CaptureStderr();
  audit_chunk();
  return testing::internal::GetCapturedStderr();
}

// The lines about what this test holds (the stack's values, its probe):
// blocks other tests of the same process left are not its concern.
std::string ours(const std::string &lines) {
  std::string kept;
  size_t at = 0;
  while (at < lines.size()) {
    size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    std::string line = lines.substr(at, end - at);
    if (line.find("stack[") != std::string::npos || line.find("audit probe") != std::string::npos)
      kept += line + "\n";
    at = end + 1;
  }
  return kept;
}

}  // namespace

TEST(CountAudit, ReportsEachCountThatDiffersFromItsHolders) {
  ASSERT_TRUE(audit_requested);
  if (!audit_on()) GTEST_SKIP() << "built without the count audit";
  clear_stack();
  *++sp = vec({nested(int_scalar(1)), nested(vec({item_int(2), item_int(3)})), item_int(4)});
  EXPECT_EQ(ours(audit_lines()), "");
  space *inner = items(*sp)[1].sub;

  addref(inner);  // a count no holder has: a leak to come
  EXPECT_EQ(ours(audit_lines()),
            "count audit mismatch: nested record of 40 bytes, count 2, holders 1, "
            "first held at stack[1]/data/items[1]/sub\n");
  dropref(inner);
  EXPECT_EQ(ours(audit_lines()), "");

  // A second holder of the whole value, and one count of a nested item
  // lost: a use after free to come.
  sp[1] = sp[0];
  ++sp;
  referencepoint(sp);
  element *shared_items = items(*items(*sp)[1].sub);
  EXPECT_EQ(refcount(shared_items), 2);
  setcount(shared_items, 1);
  EXPECT_EQ(ours(audit_lines()),
            "count audit mismatch: block of 80 bytes, count 1, holders 2, "
            "first held at stack[1]/data/items[1]/sub/data\n");
  setcount(shared_items, 2);
  EXPECT_EQ(ours(audit_lines()), "");

  char *probe = stringdup("audit probe");  // held by no one
  EXPECT_EQ(ours(audit_lines()), "count audit mismatch: block of 12 bytes, count 1, holders 0, not reached \"audit probe\"\n");
  dropref(probe);
  clear_stack();
  EXPECT_EQ(ours(audit_lines()), "");
}
