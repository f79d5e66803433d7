// The collection of kept tables and orphans: what only cycles hold is
// emptied, what anything else holds stays, and a collection costs what the
// candidates reach, not what the session holds.
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/refderef.h"
#include "front/symtab.h"
#include "tests/unit/test_values.h"

namespace {

// An address of `binding`, holding it and its home as a compiled record
// does, and `key` as the table it was found in.
space address_of(space *binding, bucket *key, const char *n) {
  space a{};
  a.rank = ADDRESS;
  a.flags = ISADDRESS;
  a.depth = 1;
  a.shape_pointer = stringdup(n);
  a.data_pointer = binding;
  hold_binding(binding);
  if (key) addref(key);
  a.table = key;
  return a;
}

space *bind(bucket *t, const char *n) { return hashtab(t, stringdup(n))->value; }

// A table whose binding `x` holds an address of its binding `y`: the
// table then holds itself, as a function bound in its own table does.
// Kept, with the maker's count let go of: the cycle alone holds it. Its
// binding `z` holds a number, whose item block `probe` shows whether the
// table's bindings went, without holding the table.
bucket *self_holding(element **probe = nullptr) {
  bucket *t = makesmallhashtab();
  space *y = bind(t, "y");
  *bind(t, "x") = address_of(y, t, "y");
  space *z = bind(t, "z");
  *z = tv::int_scalar(5);
  if (probe) {
    *probe = items(*z);
    addref(*probe);
  }
  keep_table(t);
  drop_table(t);
  return t;
}

bool binds(bucket *t, const char *n) { return checksmallhash(t, n) != nullptr; }

// Whether the bindings of the table that `probe` was taken from went: the
// probe is let go of then.
bool emptied(element *&probe) {
  if (refcount(probe) != 1) return false;
  dropref(probe);
  return true;
}

// A value nested `levels` deep whose every level holds the level below
// twice: its blocks are shared along 2^levels paths.
space doubly_shared(int levels) {
  space v = tv::vec({tv::item_int(1), tv::item_int(2)});
  for (int k = 0; k < levels; ++k) {
    element e = tv::nested(v);
    element again = e;
    holditem(&again);
    v = tv::vec({e, again});
  }
  return v;
}

class TableCollection : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_memory = memory;
    saved_variables = variables;
    memory = makehashtab();
    variables = makemeaning(memory);
  }
  void TearDown() override {
    hashwipe(memory);
    release_kept();
    let_go_level(variables);
    drop_table(memory);
    memory = saved_memory;
    variables = saved_variables;
  }
  bucket *saved_memory = nullptr;
  scope_rec *saved_variables = nullptr;
};

TEST_F(TableCollection, EmptiesWhatOnlyCyclesHold) {
  element *lost_probe, *held_probe, *chained_probe;
  bucket *lost = self_holding(&lost_probe);
  bucket *held = self_holding(&held_probe);
  bucket *chained = self_holding(&chained_probe);
  addref(held);  // a holder outside: a value on the stack, a running body
  scope_rec *level = pushtable(variables, chained);
  EXPECT_EQ(refcount(lost), 3);  // its address's home and key, the list
  collect_now();
  EXPECT_TRUE(emptied(lost_probe));
  EXPECT_FALSE(emptied(held_probe));
  EXPECT_FALSE(emptied(chained_probe));
  EXPECT_TRUE(binds(held, "x"));
  EXPECT_TRUE(binds(chained, "x"));
  // Once the outside holders go, so do their cycles.
  drop_table(held);
  pop_level(level);
  collect_now();
  EXPECT_TRUE(emptied(held_probe));
  EXPECT_TRUE(emptied(chained_probe));
}

// A table the kept list alone holds has nothing left to reach it: its
// bindings go at once, its block with the next collection.
TEST_F(TableCollection, ATableOnlyTheListHoldsGoesEmptyAtOnce) {
  bucket *own = makesmallhashtab();
  space *x = bind(own, "x");
  *x = tv::int_scalar(7);
  element *item = items(*x);
  addref(item);  // read after the binding went
  keep_table(own);
  EXPECT_EQ(refcount(item), 2);
  drop_table(own);
  EXPECT_EQ(refcount(item), 1);
  dropref(item);
}

// A binding that went while a record held it, set later through that
// record to a value holding it: an orphan that holds itself.
TEST_F(TableCollection, EmptiesAnOrphanThatHoldsItself) {
  bucket *t = makesmallhashtab();
  space *y = bind(t, "y");
  space record = address_of(y, nullptr, "y");
  forgethash(checksmallhash(t, "y"));
  *y = address_of(y, nullptr, "y");  // set through the record
  dereferencepoint(&record);
  ASSERT_EQ(refcount(y), 2);  // its own address, the orphans' list
  // The table the orphan lived in is held by the orphan's address and
  // here: it shows when the address goes, without holding the orphan.
  ASSERT_EQ(refcount(t), 2);
  collect_now();
  EXPECT_EQ(refcount(t), 1);
  drop_table(t);
}

TEST_F(TableCollection, AChunksEndWithNothingNewVisitsNothing) {
  bucket *fn = self_holding();
  addref(fn);  // a live function's
  for (int k = 0; k < 40; ++k) *bind(memory, ("g" + std::to_string(k)).c_str()) = doubly_shared(3);
  collect_now();
  u64 before = collection_holds_visited();
  for (int chunk = 0; chunk < 5; ++chunk) collect_tables();
  EXPECT_EQ(collection_holds_visited(), before);
  // A call of the function keeps its table again: still nothing new.
  pop_level(pushtable(variables, fn));
  collect_tables();
  EXPECT_EQ(collection_holds_visited(), before);
  drop_table(fn);
}

// What no candidate reaches is never walked, however large; what one
// reaches is walked once per block, however often it is shared.
TEST_F(TableCollection, CostsWhatTheCandidatesReachOnce) {
  bucket *fn = self_holding();
  addref(fn);
  u64 start = collection_holds_visited();
  collect_now();
  u64 alone = collection_holds_visited() - start;
  EXPECT_GT(alone, 0u);
  *bind(memory, "big") = doubly_shared(12);
  for (int k = 0; k < 1000; ++k) *bind(memory, ("v" + std::to_string(k)).c_str()) = tv::int_scalar(k);
  start = collection_holds_visited();
  collect_now();
  EXPECT_EQ(collection_holds_visited() - start, alone);

  *bind(fn, "shared") = doubly_shared(20);  // a million paths
  start = collection_holds_visited();
  collect_now();
  EXPECT_LT(collection_holds_visited() - start, alone + 20 * 12);
  EXPECT_TRUE(binds(fn, "shared"));
  drop_table(fn);
}

}  // namespace
