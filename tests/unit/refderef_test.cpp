// Block counting rules and the deep walks.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/coprocessor.h"
#include "core/refderef.h"
#include "tests/unit/test_values.h"

namespace {

space scalar_of(i32 kind) {
  space s{};
  s.flags = ISSCALAR | kindbit(kind);
  s.elements = 1;
  element *e = static_cast<element *>(newblock(sizeof(element)));
  e->kind = kind;
  e->representation = REPR_NUMBER;
  s.data_pointer = e;
  return s;
}

// A vector of `n` nested integer scalars sharing nothing.
space nested_vector(u32 n) {
  space v{};
  v.rank = 1;
  v.flags = ISVECTOR | STRUCTURED | ISSTRUCTURE;
  v.elements = n;
  v.last_index = n - 1;
  v.depth = 1;
  element *sh = static_cast<element *>(newblock(sizeof(element)));
  sh->kind = INTEGER;
  sh->i = i32(n);
  v.shape_pointer = sh;
  element *e = static_cast<element *>(newblock_n(n, sizeof(element)));
  for (u32 i = 0; i < n; ++i) {
    space *inner = static_cast<space *>(newblock(sizeof(space)));
    *inner = scalar_of(INTEGER);
    e[i].kind = SUBARRAY;
    e[i].sub = inner;
  }
  v.data_pointer = e;
  return v;
}

}  // namespace

TEST(Blocks, NewBlockHasCountOneAndIsZeroed) {
  char *p = static_cast<char *>(newblock(16));
  EXPECT_EQ(refcount(p), 1);
  EXPECT_EQ(blocksize(p), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
  dropref(p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(refcount(nullptr), -777);
}

TEST(Blocks, PermanentBlocksSurviveAddsAndDrops) {
  void *p = newblock(8);
  setcount(p, -1);
  for (int i = 0; i < 5; ++i) {
    addref(p);
    void *q = p;
    dropref(q);
    ASSERT_EQ(q, p);
  }
  EXPECT_EQ(refcount(p), -1);
  setcount(p, 1);
  dropref(p);
}

TEST(Blocks, ReallocateCopiesSharedBlocksAndKeepsTheOld) {
  char *p = stringdup("abcdef");
  addref(p);  // held twice
  char *q = static_cast<char *>(Reallocate(p, 4));
  ASSERT_NE(q, p);
  EXPECT_EQ(refcount(q), 1);
  EXPECT_EQ(std::memcmp(q, "abcd", 4), 0);
  EXPECT_STREQ(p, "abcdef");
  EXPECT_EQ(refcount(p), 2);
  // Held once: resized with its contents, grown part zeroed.
  q = static_cast<char *>(Reallocate(q, 64));
  EXPECT_EQ(refcount(q), 1);
  EXPECT_EQ(std::memcmp(q, "abcd", 4), 0);
  EXPECT_EQ(q[63], 0);
  dropref(q);
  dropref(p);
  dropref(p);
}

// Large blocks (their own mappings in the plain build): a block made again
// after one of its size was freed reads as zero, whether the main thread
// clears it alone or with a thread per unit, and to whichever thread reads
// it first; Reallocate keeps the items across every change of size, into
// and out of the large range.
bool all_zero(const unsigned char *p, size_t n) {
  for (size_t k = 0; k < n; ++k)
    if (p[k]) return false;
  return true;
}

// One block of `big` bytes made, checked zero, dirtied and dropped.
void made_dirtied_dropped(size_t big, int round) {
  auto *p = static_cast<unsigned char *>(newblock(big));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(refcount(p), 1);
  EXPECT_EQ(blocksize(p), big);
  EXPECT_TRUE(all_zero(p, big)) << "round " << round;
  std::memset(p, 0xA5, big);
  dropref(p);
  EXPECT_EQ(p, nullptr);
}

TEST(Blocks, LargeBlockMadeAgainReadsAsZero) {
  constexpr size_t big = size_t(48) << 20;
  for (int round = 0; round < 3; ++round) made_dirtied_dropped(big, round);
  // A slightly smaller one may take the freed block: zero all the same.
  auto *q = static_cast<unsigned char *>(newblock(big - 4096));
  EXPECT_TRUE(all_zero(q, big - 4096));
  dropref(q);
}

class LargeBlocksSplit : public tv::FourUnitTest {
 protected:
  void TearDown() override { MIN_PARALLEL = 4; }
};

// Made, dirtied and dropped three times with the work split, then once with
// the split threshold above the block's items (the main thread clears it
// alone).
TEST_F(LargeBlocksSplit, BlockMadeAgainReadsAsZero) {
  constexpr size_t big = size_t(80) << 20;  // above the size cleared in parts
  for (int round = 0; round < 4; ++round) {
    if (round == 3) MIN_PARALLEL = u32(big / sizeof(element)) + 1;
    made_dirtied_dropped(big, round);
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

TEST(Blocks, ReallocateKeepsItemsAcrossTheLargeRange) {
  constexpr size_t small = 1000, big = size_t(8) << 20, bigger = size_t(40) << 20;
  auto *p = static_cast<unsigned char *>(newblock(small));
  for (size_t k = 0; k < small; ++k) p[k] = static_cast<unsigned char>(k * 7 + 1);
  for (size_t to : {big, bigger, big + 12345, big + 2000000, small / 2, bigger}) {
    size_t from = blocksize(p);
    size_t keep = from < to ? from : to;
    if (keep > small / 2) keep = small / 2;
    p = static_cast<unsigned char *>(Reallocate(p, to));
    ASSERT_EQ(blocksize(p), to);
    EXPECT_EQ(refcount(p), 1);
    for (size_t k = 0; k < keep; ++k) ASSERT_EQ(p[k], static_cast<unsigned char>(k * 7 + 1)) << to;
    if (to > from) {
      EXPECT_TRUE(all_zero(p + from, to - from)) << "grown to " << to;
    }
    // Dirty what lies beyond the kept items, so that a later growth must
    // clear it again.
    if (to > small) std::memset(p + small, 0x5A, to - small);
  }
  dropref(p);
}

TEST(Blocks, CountedStrings) {
  char *e = stringdup("");
  EXPECT_STREQ(e, "");
  EXPECT_EQ(refcount(e), 1);
  char *c = stringcat("name", "");
  EXPECT_STREQ(c, "name");
  char *d = stringcat("ab", "cd");
  EXPECT_STREQ(d, "abcd");
  dropref(e);
  dropref(c);
  dropref(d);
}

TEST(Walks, CopyOfNestedArrayCountsEveryNestedBlock) {
  space a = nested_vector(3);
  element *e = items(a);
  space b = a;
  referencepoint(&b);
  EXPECT_EQ(refcount(a.data_pointer), 2);
  EXPECT_EQ(refcount(a.shape_pointer), 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(refcount(e[i].sub), 2);
    EXPECT_EQ(refcount(e[i].sub->data_pointer), 2);
  }
  dereferencepoint(&a);
  ASSERT_NE(b.data_pointer, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(refcount(e[i].sub), 1);
    EXPECT_EQ(refcount(e[i].sub->data_pointer), 1);
  }
  dereferencepoint(&b);
  EXPECT_EQ(b.data_pointer, nullptr);
  EXPECT_EQ(b.shape_pointer, nullptr);
}

TEST(Walks, NestedScalarCountsOnlyItsItemBlock) {
  space v = nested_vector(1);
  // Make it a nested scalar: rank 0, one subarray item.
  dropref(v.shape_pointer);
  v.rank = 0;
  v.flags = ISSCALAR | STRUCTURED | ISSTRUCTURE;
  v.last_index = 0;
  space *inner = items(v)[0].sub;
  space copy = v;
  referencepoint(&copy);
  EXPECT_EQ(refcount(v.data_pointer), 2);
  EXPECT_EQ(refcount(inner), 1);
  EXPECT_EQ(refcount(inner->data_pointer), 1);
  dereferencepoint(&copy);
  EXPECT_EQ(refcount(v.data_pointer), 1);
  EXPECT_EQ(refcount(inner), 1);
  // The last holder of the item block releases the nested value with it
  // (the sanitizer build would report a leak otherwise).
  dereferencepoint(&v);
  EXPECT_EQ(v.data_pointer, nullptr);
}

TEST(Walks, OctonionScalarReleasesItsComponentsWithTheLastHolder) {
  space s = scalar_of(OCTONION);
  double *o = static_cast<double *>(newblock(8 * sizeof(double)));
  items(s)->o = o;
  space c = s;
  referencepoint(&c);
  dereferencepoint(&c);
  EXPECT_EQ(refcount(o), 1);
  dereferencepoint(&s);
  EXPECT_EQ(s.data_pointer, nullptr);
}

TEST(Walks, NamedScalarCountsItsName) {
  space s = scalar_of(INTEGER);
  element *e = items(s);
  e->attributes = ATTR_NAMED;
  e->name = stringdup("#IO");
  space c = s;
  referencepoint(&c);
  EXPECT_EQ(refcount(e->name), 2);
  dereferencepoint(&c);
  EXPECT_EQ(refcount(e->name), 1);
  dereferencepoint(&s);
}

TEST(Walks, LocalAddressOwnsNothing) {
  space slot = scalar_of(INTEGER);
  space a{};
  a.rank = ADDRESS;
  a.flags = ISLOCAL | ISADDRESS;
  a.data_pointer = &slot;
  referencepoint(&a);
  dereferencepoint(&a);
  EXPECT_EQ(refcount(slot.data_pointer), 1);
  dereferencepoint(&slot);
}

TEST(Walks, CleanupOfEmptyCodeBlockReleasesNothing) {
  space code[2]{};
  cleanup(code);
  EXPECT_EQ(code[0].flags, 0u);
}

namespace {

// A FUNCTION value whose compiled body (header, a nested FUNCTION record,
// END) holds a nested definition; headers designate their own bodies.
space function_with_definition(space **outer_body, space **inner_body) {
  auto *inner = static_cast<space *>(newblock_n(2, sizeof(space)));
  inner[0].rank = FUNCTION;
  inner[0].flags = ISFUNCTION;
  inner[0].data_pointer = inner;
  auto *outer = static_cast<space *>(newblock_n(3, sizeof(space)));
  outer[0].rank = FUNCTION;
  outer[0].flags = ISFUNCTION;
  outer[0].data_pointer = outer;
  outer[1].rank = FUNCTION;
  outer[1].flags = ISFUNCTION;
  outer[1].shape_pointer = stringdup("inner");
  outer[1].data_pointer = inner;
  space fn{};
  fn.rank = FUNCTION;
  fn.flags = ISFUNCTION;
  fn.shape_pointer = stringdup("outer");
  fn.data_pointer = outer;
  fn.elements = 2;
  *outer_body = outer;
  *inner_body = inner;
  return fn;
}

}  // namespace

TEST(Walks, FunctionBodyReleasesNestedDefinitionsWithItsLastHolder) {
  space *outer, *inner;
  space fn = function_with_definition(&outer, &inner);
  space copy = fn;
  referencepoint(&copy);
  EXPECT_EQ(refcount(outer), 2);
  dereferencepoint(&copy);
  EXPECT_EQ(refcount(outer), 1);
  EXPECT_EQ(refcount(inner), 1);
  // The last drop frees the nested record's name and body too (the
  // sanitizer build reports a leak otherwise).
  dereferencepoint(&fn);
  EXPECT_EQ(fn.data_pointer, nullptr);
}

namespace {

// An item of `kind` whose every pointer slot designates a block of its own
// (a nested record for the slots a walk enters), so that any count a walk
// takes shows.
struct probe_item {
  element e{};
  void *blocks[4] = {};
  explicit probe_item(i32 kind, bool named) {
    e.kind = kind;
    e.representation = REPR_NUMBER;
    e.attributes = named ? ATTR_NAMED : 0;
    if (kind == QUATERNION) return;  // no name slot, no pointers
    if (kind < 0) {
      // A whole record gathered as an item: its name and its binding.
      auto *r = reinterpret_cast<space *>(&e);
      blocks[0] = r->shape_pointer = static_cast<element *>(newblock(8));
      blocks[1] = r->data_pointer = newblock(sizeof(space));
      return;
    }
    if (named) blocks[0] = e.name = static_cast<char *>(newblock(8));
    if (kind == SUBARRAY) {
      blocks[1] = e.sub = static_cast<space *>(newblock(sizeof(space)));
    } else if (kind == OCTONION) {
      blocks[1] = e.o = static_cast<double *>(newblock(8 * sizeof(double)));
    } else if (kind == KIND_FILE) {
      blocks[1] = e.f.spare_pointer = newblock(8);
      blocks[2] = e.f.open_operand = static_cast<space *>(newblock(sizeof(space)));
    }
  }
  bool counted() const {
    for (void *b : blocks)
      if (b && refcount(b) != 1) return true;
    return false;
  }
  ~probe_item() {
    for (void *b : blocks)
      if (b) {
        setcount(b, 1);
        dropref(b);
      }
  }
};

}  // namespace

// Every walk asks item_holds: an item of any other kind is left alone, and
// an item of one of these kinds has its counts taken and given back.
TEST(ItemHolds, TheWalkCountsExactlyTheKindsItemHoldsNames) {
  const i32 kinds[] = {SUBARRAY, ASCII,         UNICODE,  INTEGER, REAL,     COMPLEX, QUATERNION,
                       OCTONION, KIND_FILLER,   KIND_FILE, LOCALVARIABLE, LOCALADDRESS, ADDRESS,
                       VARIABLE, LABEL,         FUNCTION};
  for (i32 kind : kinds)
    for (bool named : {false, true}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << (named ? " named" : ""));
      probe_item p(kind, named);
      holditem(&p.e);
      EXPECT_EQ(p.counted(), item_holds(kind));
      if (named && kind > 0 && kind != QUATERNION) {
        EXPECT_EQ(refcount(p.blocks[0]), array_counts_name(p.e) ? 2 : 1);
      }
      letgoitem(&p.e);
      EXPECT_FALSE(p.counted());
    }
  EXPECT_FALSE(item_holds(KIND_NONE));
  EXPECT_FALSE(item_holds(KIND_CONTINUATION));
  EXPECT_FALSE(item_holds(OPERATOR));
}

// A scalar's holder counts its item's name; an array counts only the names
// of octonion and file items. Moving an item between the two keeps that.
TEST(ItemHolds, NamesFollowTheRuleOfWhereTheItemGoes) {
  for (i32 kind : {REAL, OCTONION, KIND_FILE})
    for (bool sole : {true, false}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << (sole ? " sole" : " shared"));
      // The probe's counts are those of a scalar block and its holder; a
      // shared block has a second holder, with a count on the name.
      probe_item p(kind, true);
      if (!sole) addref(p.blocks[0]);
      element moved = p.e;
      scalar_item_to_array(&moved, sole);
      bool in_array = array_counts_name(p.e);
      i32 left = (sole ? 1 : 2) + (in_array && !sole ? 1 : 0) - (in_array && sole ? 0 : 1);
      if (left == 0) {
        EXPECT_EQ(moved.name, nullptr);  // its last count went, and the block
        p.blocks[0] = nullptr;
        continue;
      }
      EXPECT_EQ(refcount(p.blocks[0]), left);
      if (sole) continue;
      // The array's own holds go with it; the other holder's stay.
      letgoitem(&moved);
      EXPECT_EQ(refcount(p.blocks[0]), 1);
      EXPECT_FALSE(p.counted());
    }
  // From an array into a scalar of its own: the scalar's holder counts the
  // name whatever the kind.
  for (i32 kind : {REAL, OCTONION, KIND_FILE}) {
    probe_item p(kind, true);
    element copy = p.e;
    hold_as_scalar_item(&copy);
    EXPECT_EQ(refcount(p.blocks[0]), 2) << kind;
  }
}

// An item overwritten in place gives up what it holds: in an array's block
// the holder's holds and a name the array counts (the item keeps none); in
// a scalar's block the contents the block holds once, the holder keeping
// its count of the name. Losing a name gives up the count its holder had.
TEST(ItemHolds, AnItemOverwrittenInPlaceGivesUpWhatItsHolderHeld) {
  for (i32 kind : {SUBARRAY, REAL, OCTONION, KIND_FILE})
    for (bool scalar : {false, true}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << (scalar ? " in a scalar" : " in an array"));
      probe_item p(kind, true);
      element e = p.e;
      if (scalar) {
        hold_block_contents(&e);  // the block's one hold, beside the probe's
        addref(e.name);           // the scalar's holder's count of the name
      } else {
        holditem(&e);
      }
      bool counted_name = scalar ? item_named(e) : array_counts_name(e);
      letgo_overwritten(&e, scalar);
      for (int k = 1; k < 4; ++k) {
        if (!p.blocks[k]) continue;
        EXPECT_EQ(refcount(p.blocks[k]), 1) << "block " << k;
      }
      if (scalar) {
        EXPECT_EQ(refcount(p.blocks[0]), 2);
        EXPECT_EQ(e.name, p.blocks[0]);
      } else if (counted_name) {
        EXPECT_EQ(e.name, nullptr);
        EXPECT_EQ(e.attributes & ATTR_NAMED, 0);
      }
      unname_item(&e, scalar);
      EXPECT_FALSE(p.counted());
      EXPECT_EQ(e.attributes & ATTR_NAMED, 0);
    }
}

// A record gathered as an item is no nested value: no walk enters it.
TEST(ItemHolds, ARecordGatheredAsAnItemIsNoNestedArray) {
  space *rec = static_cast<space *>(newblock(sizeof(space)));
  rec->rank = ADDRESS;
  element e{};
  e.kind = SUBARRAY;
  e.sub = rec;
  EXPECT_EQ(nested_array(e), nullptr);
  rec->rank = 1;
  EXPECT_EQ(nested_array(e), rec);
  e.kind = INTEGER;
  EXPECT_EQ(nested_array(e), nullptr);
  dropref(rec);
}

// An item rewritten by a rule, in place or into a new block: the name its
// holder counts and the octonion block the result reuses, replaces or
// drops are settled once, whatever the rule wrote.
TEST(ItemHolds, AnItemRewrittenByARuleSettlesItsNameAndOctonionBlock) {
  enum rule { TO_REAL, TO_OCTONION, KEEP_NAME };
  struct row {
    i32 kind;
    bool scalar, in_place, shared_block;
    rule r;
    i32 name_after, block_after;
    bool block_reused;
  };
  const row rows[] = {
      // In place over an array's octonion: its counted name and its block go.
      {OCTONION, false, true, true, TO_REAL, 1, 1, false},
      // A block held once is written again; one held twice is replaced.
      {OCTONION, false, true, false, TO_OCTONION, 1, 1, true},
      {OCTONION, false, true, true, KEEP_NAME, 2, 1, false},
      // An array counts no real's name; a scalar's holder does.
      {REAL, false, true, false, TO_REAL, 2, 0, false},
      {REAL, true, true, false, TO_REAL, 1, 0, false},
      {REAL, true, true, false, KEEP_NAME, 2, 0, false},
      // Into a new block: the source keeps its holds, the result's holder
      // counts the result's name.
      {OCTONION, true, false, false, KEEP_NAME, 3, 1, false},
      {OCTONION, false, false, false, TO_OCTONION, 2, 1, false},
      {REAL, false, false, false, KEEP_NAME, 2, 0, false},
  };
  const double v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const row &w : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << w.kind << (w.scalar ? " scalar" : " array")
                                    << (w.in_place ? " in place" : " fresh") << " rule " << w.r);
    probe_item p(w.kind, true);
    addref(p.blocks[0]);  // the holder's count, beside the probe's
    if (w.shared_block) addref(p.blocks[1]);
    element fresh{};
    element &s = p.e, &d = w.in_place ? p.e : fresh;
    ASSERT_TRUE(rewrite_settles(s.kind, s.attributes, w.in_place));
    char *name = s.name;
    item_rewrite r = rewrite_begin(s, w.scalar, w.in_place);
    if (w.r == TO_REAL) {
      d.kind = REAL;
      d.r = 1.5;
      d.attributes = 0;
    } else {
      if (w.kind == OCTONION) {
        store_octonion(d, v);
      } else {
        d.kind = REAL;
        d.r = 1.5;
      }
      d.name = w.r == KEEP_NAME ? name : nullptr;
      d.attributes = w.r == KEEP_NAME ? ATTR_NAMED : 0;
    }
    rewrite_end(r, d, w.scalar, w.in_place);
    EXPECT_EQ(refcount(p.blocks[0]), w.name_after);
    if (w.kind == OCTONION) {
      EXPECT_EQ(refcount(p.blocks[1]), w.block_after);
      if (d.kind == OCTONION) {
        EXPECT_EQ(d.o == p.blocks[1], w.block_reused);
        EXPECT_EQ(d.o[7], 8.0);
        if (!w.block_reused) dropref(d.o);
      }
    }
  }
  // Items that hold nothing a rule could change take the plain rule.
  EXPECT_FALSE(rewrite_settles(REAL, 0, true));
  EXPECT_FALSE(rewrite_settles(OCTONION, 0, false));
  EXPECT_TRUE(rewrite_settles(INTEGER, ATTR_NAMED, false));
}

// ---- The moves of items and values between holders. Each is run on a
// nested, an octonion and a file item, named, in a block that its value
// holds alone or shares with a second holder. Every hold a move takes is
// one a later release gives back: once every holder has let go, each of
// the probe's blocks is back at the probe's own count.

namespace {

const i32 move_kinds[] = {SUBARRAY, OCTONION, KIND_FILE};

// A value holding a copy of p's item as its holder would: a scalar's block
// holds what the item holds once and its holder counts the name; an
// array's holder holds the item.
space holding(const probe_item &p, bool scalar) {
  space v{};
  auto *cell = static_cast<element *>(newblock(sizeof(element)));
  *cell = p.e;
  if (scalar) {
    hold_as_scalar_item(cell);
    v.flags = ISSCALAR | kindbit(p.e.kind);
  } else {
    holditem(cell);
    v.rank = 1;
    v.flags = ISVECTOR | ISONEELEMENT | kindbit(p.e.kind);
    auto *sh = static_cast<element *>(newblock(sizeof(element)));
    sh->kind = INTEGER;
    sh->i = 1;
    v.shape_pointer = sh;
    v.depth = 1;
  }
  v.elements = 1;
  v.data_pointer = cell;
  return v;
}

// A second holder of v's blocks, or an empty record.
space second_holder(const space &v, bool shared) {
  if (!shared) return space{};
  space other = v;
  referencepoint(&other);
  return other;
}

// Runs `move` on every kind's item held by a value v of each of
// `scalars` forms, alone and with a second holder `other`.
template <class F>
void each_holding(std::initializer_list<bool> scalars, F move) {
  for (i32 kind : move_kinds)
    for (bool scalar : scalars)
      for (bool shared : {false, true}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << (scalar ? " scalar" : " array")
                                        << (shared ? " shared" : " sole"));
        probe_item p(kind, true);
        space v = holding(p, scalar);
        space other = second_holder(v, shared);
        move(kind, scalar, shared, p, v, other);
      }
}

}  // namespace

TEST(ItemMoves, AValueMadePrivateKeepsEveryHoldersShare) {
  each_holding({false, true}, [](i32, bool, bool shared, probe_item &p, space &v, space &other) {
    element before = *items(v);
    element *cells = private_items(&v, 3);
    EXPECT_EQ(cells, items(v));
    EXPECT_EQ(refcount(cells), 1);
    EXPECT_GE(blocksize(cells), 3 * sizeof(element));
    EXPECT_EQ(std::memcmp(&before, cells, sizeof(element)), 0);
    EXPECT_EQ(cells[1].kind, KIND_NONE);
    EXPECT_EQ(cells[2].kind, KIND_NONE);
    if (shared) {
      EXPECT_NE(other.data_pointer, v.data_pointer);
      EXPECT_EQ(refcount(other.data_pointer), 1);
      dereferencepoint(&other);
    }
    EXPECT_TRUE(p.counted());  // v's holds, and only v's
    dereferencepoint(&v);
    EXPECT_FALSE(p.counted());
  });
}

TEST(ItemMoves, ItemsReplacedLetGoOfTheOldByTheirBlocksRule) {
  each_holding({false, true}, [](i32, bool, bool shared, probe_item &p, space &v, space &other) {
    auto *cells = static_cast<element *>(newblock(sizeof(element)));
    *cells = tv::item_int(7);
    replace_items(&v, cells);
    EXPECT_EQ(v.data_pointer, cells);
    EXPECT_EQ(refcount(cells), 1);
    EXPECT_EQ(p.counted(), shared);
    dereferencepoint(&other);
    EXPECT_FALSE(p.counted());
    v.flags = (v.flags & ~OWNSREFS) | HASINTEGER;
    dereferencepoint(&v);
  });
  // The hold on the block alone, of a value as it stood: its shape and
  // record stay.
  each_holding({false}, [](i32, bool, bool shared, probe_item &p, space &v, space &other) {
    void *sh = v.shape_pointer;
    letgo_block(v);
    EXPECT_EQ(refcount(sh), shared ? 2 : 1);
    EXPECT_EQ(p.counted(), shared);
    dereferencepoint(&other);
    EXPECT_FALSE(p.counted());
    v.data_pointer = nullptr;
    dereferencepoint(&v);
  });
}

TEST(ItemMoves, ABlockBeingWrittenIsGivenUpWithTheItemsWritten) {
  for (i32 kind : move_kinds) {
    SCOPED_TRACE(kind);
    // Two items written, the third still zero; only the first holds.
    probe_item p(kind, true);
    auto *cells = static_cast<element *>(newblock_n(3, sizeof(element)));
    cells[0] = p.e;
    holditem(cells);
    cells[1] = tv::item_int(1);
    letgo_written(cells, 3);
    EXPECT_FALSE(p.counted());
  }
  // A value whose flags do not say yet what its items hold, as a failed
  // job may leave it: every item is asked.
  each_holding({false, true}, [](i32, bool, bool shared, probe_item &p, space &v, space &other) {
    v.flags &= ~OWNSREFS;
    letgo_unsettled(&v);
    EXPECT_EQ(v.data_pointer, nullptr);
    EXPECT_EQ(v.shape_pointer, nullptr);
    EXPECT_EQ(p.counted(), shared);
    dereferencepoint(&other);
    EXPECT_FALSE(p.counted());
  });
}

// The name stays only where the holder counts a simple item's name (a
// scalar's holder does, an array counts none) and it is asked to stay.
TEST(ItemMoves, AnItemOverwrittenBySimpleItemKeepsOnlyANameItsHolderCounts) {
  for (i32 kind : move_kinds)
    for (bool scalar : {false, true})
      for (bool keep : {false, true}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << (scalar ? " scalar" : " array")
                                        << (keep ? " keeping" : ""));
        probe_item p(kind, true);
        space v = holding(p, scalar);
        element *e = items(v);
        overwrite_simple(e, scalar, keep);
        bool stays = scalar && keep;
        EXPECT_EQ(e->name, stays ? p.blocks[0] : nullptr);
        EXPECT_EQ((e->attributes & ATTR_NAMED) != 0, stays);
        // Only the holder's count of a name that stays is left.
        EXPECT_EQ(refcount(p.blocks[0]), stays ? 2 : 1);
        for (int k = 1; k < 4; ++k) {
          if (p.blocks[k]) {
            EXPECT_EQ(refcount(p.blocks[k]), 1) << "block " << k;
          }
        }
        e->kind = REAL;
        e->r = 0.5;
        v.flags = (v.flags & ~(OWNSREFS | KINDBITS)) | HASREAL;
        dereferencepoint(&v);
        EXPECT_FALSE(p.counted());
      }
}

TEST(ItemMoves, AValueNestedAndUnnestedKeepsItsHolds) {
  each_holding({false, true}, [](i32 kind, bool scalar, bool shared, probe_item &p, space &v,
                                 space &other) {
    void *block = v.data_pointer;
    space *made = shared ? static_cast<space *>(newblock(sizeof(space))) : nullptr;
    element e = nest_value(&v, made);
    EXPECT_EQ(v.data_pointer, nullptr);
    EXPECT_EQ(e.kind, SUBARRAY);
    if (made) {
      EXPECT_EQ(e.sub, made);
    }
    // The value is whole inside, a scalar included.
    EXPECT_EQ(e.sub->rank, scalar ? 0 : 1);
    EXPECT_EQ(e.sub->data_pointer, block);
    // A second nested item sharing the record: the first takes a copy of
    // its own before it is rewritten.
    element twin = e;
    holditem(&twin);
    space *sub = own_nested(&e);
    EXPECT_EQ(sub, e.sub);
    EXPECT_NE(e.sub, twin.sub);
    EXPECT_EQ(refcount(twin.sub), 1);
    letgoitem(&twin);
    EXPECT_EQ(own_nested(&e), sub);  // held alone: kept
    if (scalar) {
      // The scalar hands its item over to the nested item's place.
      unnest_scalar(&e);
      EXPECT_EQ(e.kind, kind);
      if (shared) {
        EXPECT_EQ(refcount(block), 1);  // the other holder's
      }
    }
    dereferencepoint(&other);
    EXPECT_TRUE(p.counted());
    letgoitem(&e);
    EXPECT_FALSE(p.counted());
  });
}

// An array's item moved into a scalar of its own: the scalar's holder
// counts the name, which an array counts for octonions and files only.
TEST(ItemMoves, AnArraysItemMovedIntoAScalarOfItsOwn) {
  for (i32 kind : move_kinds) {
    SCOPED_TRACE(kind);
    probe_item p(kind, true);
    space v = holding(p, false);
    space s = item_to_scalar(*items(v));
    items(v)[0] = tv::item_int(0);  // the array's slot, overwritten
    v.flags = (v.flags & ~OWNSREFS) | HASINTEGER;
    dereferencepoint(&v);
    EXPECT_EQ(s.rank, 0);
    EXPECT_EQ(s.flags, ISSCALAR | kindbit(kind));
    EXPECT_EQ(refcount(p.blocks[0]), 2);
    space copy = s;
    referencepoint(&copy);
    dereferencepoint(&copy);
    dereferencepoint(&s);
    EXPECT_FALSE(p.counted());
  }
}

TEST(ItemMoves, AScalarsBlockBecomesAnArraysBlock) {
  each_holding({true}, [](i32 kind, bool, bool shared, probe_item &p, space &v, space &other) {
    void *block = v.data_pointer;
    scalar_block_to_array(&v);
    EXPECT_EQ(refcount(v.data_pointer), 1);
    EXPECT_EQ(v.data_pointer == block, !shared);
    dereferencepoint(&other);
    // Now an array's one item, holding for the array alone.
    v.rank = 1;
    v.flags = ISVECTOR | ISONEELEMENT | kindbit(kind);
    dereferencepoint(&v);
    EXPECT_FALSE(p.counted());
  });
}

// YIELD gives a value a private body whether the body is shared or not;
// the header of the copy holds the old body, the value lets go of its own
// share of it.
TEST(ItemMoves, AFunctionValueLetsGoOfItsShareOfTheOldBody) {
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "sole");
    space *body, *inner;
    space fn = function_with_definition(&body, &inner);
    char *name = static_cast<char *>(body[1].shape_pointer);
    space other = second_holder(fn, shared);
    space *copy = own_body(&fn);
    EXPECT_EQ(fn.data_pointer, copy);
    EXPECT_NE(copy, body);
    EXPECT_EQ(copy[0].data_pointer, body);
    EXPECT_EQ(refcount(body), shared ? 2 : 1);  // the copy's header, and the other holder
    // The copy's record, the header's walk of the old body, the other holder's.
    EXPECT_EQ(refcount(name), shared ? 3 : 2);
    dereferencepoint(&other);
    EXPECT_EQ(refcount(name), 2);
    dereferencepoint(&fn);  // the sanitizer build reports what is left
    EXPECT_EQ(fn.data_pointer, nullptr);
  }
}
