// The count audit: a count one above or one below its holders, and a
// block no one holds, show at the audit that follows; after the session's
// release, a block still live shows as well.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/audit.h"
#include "core/globals.h"
#include "core/refderef.h"
#include "front/symtab.h"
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

// The lines of `lines` that `before` does not hold: what a test's blocks
// made, whatever other tests of the same process left.
std::string fresh(const std::string &lines, const std::string &before) {
  std::string kept;
  size_t at = 0;
  while (at < lines.size()) {
    size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    std::string line = lines.substr(at, end - at);
    if (!line.empty() && before.find(line + "\n") == std::string::npos) kept += line + "\n";
    at = end + 1;
  }
  return kept;
}

}  // namespace

TEST(CountAudit, ReportsEachCountThatDiffersFromItsHolders) {
  ASSERT_TRUE(audit_requested);
  if (!audit_on()) GTEST_SKIP() << "built without the count audit";
  clear_stack();
  const std::string before = audit_lines();
  auto ours = [&](const std::string &lines) { return fresh(lines, before); };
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

// One block's contents walked by two rules (a vector's items, a scalar's
// item): neither count can be right, and the audit says so.
// The walks trust a value's flags to say what its items hold: flags that
// say less hide what the items hold from every release (a leak to come),
// flags that say more send a walk into items that hold nothing of the
// kind. Both show, as does the count they hide; the value at the top of
// the stack and one nested in it, each broken both ways.
TEST(CountAudit, ReportsFlagsThatSayLessOrMoreThanTheItemsHold) {
  ASSERT_TRUE(audit_requested);
  if (!audit_on()) GTEST_SKIP() << "built without the count audit";
  clear_stack();
  const std::string before = audit_lines();
  auto ours = [&](const std::string &lines) { return fresh(lines, before); };
  *++sp = vec({nested(vec({item_octo({1, 2, 3, 4, 5, 6, 7, 8}), item_int(3)})), item_int(4)});
  ASSERT_EQ(sp->flags & OWNSREFS, STRUCTURED);
  EXPECT_EQ(ours(audit_lines()), "");
  space *inner = items(*sp)[0].sub;
  ASSERT_EQ(inner->flags & OWNSREFS, HASOCTONION);
  struct breakage {
    space *value;
    u32 flags;
    std::string lines;
  } table[] = {
      {sp, sp->flags & ~STRUCTURED,
       "count audit mismatch: block of 40 bytes, count 1, holders 0, not reached\n"
       "count audit mismatch: block of 40 bytes, count 1, holders 0, not reached\n"
       "count audit mismatch: block of 64 bytes, count 1, holders 0, not reached\n"
       "count audit mismatch: block of 80 bytes, count 1, holders 0, not reached\n"
       "count audit mismatch: flags say none, items hold STRUCTURED, value at stack[1]\n"},
      {sp, sp->flags | HASFILE,
       "count audit mismatch: flags say STRUCTURED|HASFILE, items hold STRUCTURED, value at stack[1]\n"},
      {inner, inner->flags & ~HASOCTONION,
       "count audit mismatch: block of 64 bytes, count 1, holders 0, not reached\n"
       "count audit mismatch: flags say none, items hold HASOCTONION, value at stack[1]/data/items[0]/sub\n"},
      {inner, inner->flags | STRUCTURED,
       "count audit mismatch: flags say STRUCTURED|HASOCTONION, items hold HASOCTONION, value at "
       "stack[1]/data/items[0]/sub\n"},
  };
  for (const breakage &b : table) {
    SCOPED_TRACE(b.lines);
    u32 right = b.value->flags;
    b.value->flags = b.flags;
    EXPECT_EQ(ours(audit_lines()), b.lines);
    b.value->flags = right;
    EXPECT_EQ(ours(audit_lines()), "");
  }
  clear_stack();
}

TEST(CountAudit, ReportsABlockReachedAsTwoKinds) {
  ASSERT_TRUE(audit_requested);
  if (!audit_on()) GTEST_SKIP() << "built without the count audit";
  clear_stack();
  const std::string before = audit_lines();
  *++sp = vec({nested(int_scalar(2)), item_int(3)});
  element *cells = items(*sp);
  ++sp;
  *sp = int_scalar(4);
  dropref(sp->data_pointer);
  sp->data_pointer = cells;
  addref(cells);
  EXPECT_EQ(fresh(audit_lines(), before),
            "count audit mismatch: items of 80 bytes, reached as scalar item too, first held at stack[1]/data\n");
  dropref(cells);
  --sp;
  clear_stack();
  EXPECT_EQ(fresh(audit_lines(), before), "");
}

// The table half: a global table with a binding, its root level, and a
// table kept past its level, which the kept list alone holds. Each count
// the table rules let go of is one holder: one more or one less than its
// holders is reported, wherever it lies.
class CountAuditTables : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(audit_requested);
    if (!audit_on()) GTEST_SKIP() << "built without the count audit";
    clear_stack();
    before = audit_lines();
    memory = makehashtab();
    variables = makemeaning(memory);
    binding = hashtab(memory, stringdup("probe"))->value;
    *binding = int_scalar(5);
    own = makesmallhashtab();
    keep_table(own);
    dropref(own);  // the kept list's count
    // An address on the stack of a binding that lives in the kept table:
    // it holds the binding and the table, and a root so reaches the table.
    space a{};
    a.rank = ADDRESS;
    a.flags = ISADDRESS;
    a.depth = 1;
    a.shape_pointer = stringdup("o");
    a.data_pointer = smallhashtab(own, stringdup("o"))->value;
    hold_binding(static_cast<space *>(a.data_pointer));
    *++sp = a;
  }
  void TearDown() override {
    if (!memory) return;
    clear_stack();
    hashwipe(memory);
    release_kept();
    let_go_level(variables);
    variables = nullptr;
    dropref(memory);
    memory = nullptr;
    EXPECT_EQ(now(), "");
  }
  std::string now() { return fresh(audit_lines(), before); }

  std::string before;
  space *binding = nullptr;
  bucket *own = nullptr;
};

TEST_F(CountAuditTables, ReportsEachCountThatDiffersFromItsHolders) {
  EXPECT_EQ(now(), "");
  struct broken {
    const char *what;
    void *block;
    i32 holders;
    const char *kind_and_size;
    const char *path;
  };
  const broken table[] = {
      {"a binding", binding, 1, "binding of 56 bytes", "memory/'probe'/value"},
      {"the root level", variables, 1, "level of 48 bytes", "variables"},
      {"the global table", memory, 2, "table of 2105480 bytes", "memory"},
      {"a kept table", own, 2, "table of 8232 bytes", "stack"},
  };
  for (const broken &b : table)
    for (i32 by : {1, -1}) {
      SCOPED_TRACE(std::string(b.what) + (by > 0 ? " up" : " down"));
      ASSERT_EQ(refcount(b.block), b.holders);
      setcount(b.block, b.holders + by);
      EXPECT_EQ(now(), "count audit mismatch: " + std::string(b.kind_and_size) + ", count " +
                           std::to_string(b.holders + by) + ", holders " + std::to_string(b.holders) +
                           ", first held at " + b.path + "\n");
      setcount(b.block, b.holders);
      EXPECT_EQ(now(), "");
    }
}

// A kept table that no root reaches once the chunk's collection has run
// outlives its last outside holder: it is reported, and its count that no
// holder explains with it.
TEST_F(CountAuditTables, ReportsAKeptTableThatNoRootReaches) {
  bucket *lost = makesmallhashtab();
  keep_table(lost);  // the list's count, and the creator's: a cycle's stand-in
  collect_now();  // the creator's count is a holder from outside: kept
  std::string lines = now();
  EXPECT_NE(lines.find("count audit mismatch: a kept table that no root reaches"), std::string::npos);
  EXPECT_NE(lines.find("count audit mismatch: table of 8232 bytes, count 2, holders 1"), std::string::npos);
  dropref(lost);
  collect_now();  // the list alone holds it: it goes
  EXPECT_EQ(now(), "");
}

// What the session's release leaves live is reported: here the global
// table, which it did not let go of.
TEST_F(CountAuditTables, ReportsWhatIsLiveAfterTheSessionsRelease) {
  testing::internal::CaptureStderr();
  audit_session_end();
  std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_NE(lines.find("count audit mismatch: binding of 56 bytes, count 1, "
                       "live after the session's release\n"),
            std::string::npos);
  EXPECT_NE(lines.find("count audit mismatch: block of 6 bytes, count 1, live after the session's release "
                       "\"probe\"\n"),
            std::string::npos);
  // The last line starts a line of its own.
  EXPECT_NE(lines.find("\ncount audit: "), std::string::npos);
}
