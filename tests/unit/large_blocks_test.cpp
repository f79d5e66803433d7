// Large blocks while the coprocessors run: a block made again after one of
// its size was freed reads as zero, whether the main thread clears it alone
// or with a thread per unit, and to whichever thread reads it first.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/coprocessor.h"
#include "core/refderef.h"

namespace {

bool all_zero(const unsigned char *p, size_t n) {
  for (size_t k = 0; k < n; ++k)
    if (p[k]) return false;
  return true;
}

class LargeBlocksSplit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    processors = started_processors = 4;
    MIN_PARALLEL = 4;
    makeslots(4);
    ASSERT_EQ(startworkers(), 4u);
  }
  static void TearDownTestSuite() {
    stopworkers();
    processors = started_processors = 1;
    MIN_PARALLEL = 1001;
  }
  void SetUp() override {
    processors = 4;
    MIN_PARALLEL = 4;
  }
  void TearDown() override { MIN_PARALLEL = 4; }
};

// Made, dirtied and dropped three times with the work split, then once with
// the split threshold above the block's items (the main thread clears it
// alone).
TEST_F(LargeBlocksSplit, BlockMadeAgainReadsAsZero) {
  constexpr size_t big = size_t(80) << 20;  // above the size cleared in parts
  for (int round = 0; round < 4; ++round) {
    if (round == 3) MIN_PARALLEL = u32(big / sizeof(element)) + 1;
    auto *p = static_cast<unsigned char *>(newblock(big));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(refcount(p), 1);
    EXPECT_EQ(blocksize(p), big);
    EXPECT_TRUE(all_zero(p, big)) << "round " << round;
    std::memset(p, 0xA5, big);
    dropref(p);
    EXPECT_EQ(p, nullptr);
  }
}

// A smaller request that takes the freed block, read first from other
// threads, slice by slice as the units would: zero throughout.
TEST_F(LargeBlocksSplit, SlicesTouchedFirstByOtherThreadsReadAsZero) {
  constexpr size_t big = size_t(80) << 20, units = 4, slice = big / units;
  auto *p = static_cast<unsigned char *>(newblock(big));
  std::memset(p, 0x3C, big);
  dropref(p);
  auto *q = static_cast<unsigned char *>(newblock(big - 4096));
  ASSERT_NE(q, nullptr);
  std::vector<int> clean(units, 0);
  std::vector<std::thread> ts;
  for (size_t u = 0; u < units; ++u)
    ts.emplace_back([&, u] {
      unsigned char *s = q + u * slice;
      size_t n = u + 1 == units ? big - 4096 - u * slice : slice;
      clean[u] = all_zero(s, n);
      std::memset(s, 0x11, n);
    });
  for (auto &t : ts) t.join();
  for (size_t u = 0; u < units; ++u) EXPECT_TRUE(clean[u]) << "slice " << u;
  EXPECT_EQ(blocksize(q), big - 4096);
  dropref(q);
}

}  // namespace
