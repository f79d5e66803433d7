// The collection of kept tables and orphans: what only cycles hold is
// emptied, what anything else holds stays, and a collection costs what the
// candidates reach, not what the session holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "core/machine.h"
#include "core/refderef.h"
#include "front/fill.h"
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

// A self-holding table's cycle grown by one more address of its binding
// `y`: its count never falls below what a collection saw when it was
// promoted, even once its holders from outside let go of it, so only a
// collection that walks the old finds it.
void grow_cycle(bucket *t, const char *n) {
  *bind(t, n) = address_of(checksmallhash(t, "y")->value, t, "y");
}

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

// A candidate that survived two collections is old: a young collection
// takes it as live, and what it holds with it; a full one empties it once
// only cycles hold it. One that survived one is still young.
TEST_F(TableCollection, AYoungCollectionTakesTheOldAsLive) {
  element *old_probe, *aged_probe, *young_probe, *through_probe;
  bucket *old = self_holding(&old_probe);
  addref(old);  // a live function's
  collect_young();
  bucket *aged = self_holding(&aged_probe);
  addref(aged);
  collect_young();
  grow_cycle(old, "x2");
  drop_table(old);  // their cycles alone hold them now
  drop_table(aged);
  self_holding(&young_probe);
  // A young cycle that an old binding holds: kept while the old is.
  bucket *through = self_holding(&through_probe);
  space *held = bind(old, "held");
  *held = address_of(checksmallhash(through, "y")->value, through, "y");
  collect_young();
  EXPECT_TRUE(emptied(young_probe));
  EXPECT_TRUE(emptied(aged_probe));
  EXPECT_FALSE(emptied(old_probe));
  EXPECT_FALSE(emptied(through_probe));
  collect_now();
  EXPECT_TRUE(emptied(old_probe));
  EXPECT_TRUE(emptied(through_probe));
}

// An old candidate that loses a holder it had when a collection last saw
// it is looked at by the next young collection: with its last holder
// from outside gone, it goes then, whatever else became old. Holders that
// come and go (a call's) leave it old.
TEST_F(TableCollection, AnOldTableThatLosesAHolderGoesWithTheNextYoungCollection) {
  element *probe;
  bucket *old = self_holding(&probe);
  addref(old);  // a function's two holders
  addref(old);
  collect_young();
  collect_young();  // old
  u64 before = collection_holds_visited();
  for (int call = 0; call < 3; ++call) {
    addref(old);
    drop_table(old);
  }
  collect_tables();  // nothing was kept and nothing is loose: nothing to do
  EXPECT_EQ(collection_holds_visited(), before);
  drop_table(old);  // one holder goes: walked again, still live
  self_holding();
  collect_young();
  EXPECT_FALSE(emptied(probe));
  EXPECT_TRUE(binds(old, "x"));
  drop_table(old);  // the last one from outside
  collect_young();
  EXPECT_TRUE(emptied(probe));
}

// A live candidate holding `bytes` in a binding of its own, held from
// outside as a function's table is; `probe` shows when it is emptied.
bucket *large_live(element **probe, size_t bytes = size_t(10) << 20) {
  bucket *t = self_holding(probe);
  addref(t);
  *bind(t, "big") = tv::vec(std::vector<element>(bytes / sizeof(element), tv::item_int(1)));
  return t;
}

// Old garbage goes with the full collection that what became old since
// the last one brings on; the growth of other data that leaves the heap
// short of twice what the last full one left brings on none.
TEST_F(TableCollection, WhatBecameOldBringsOnAFullCollection) {
  element *probe;
  bucket *old = self_holding(&probe);
  addref(old);
  collect_now();
  collect_now();  // old now, and what it holds was found live
  grow_cycle(old, "x2");
  drop_table(old);
  i64 short_of_double = 2 * std::max(bytes_in_use(), i64(8) << 20) - bytes_in_use() - (i64(1) << 20);
  void *grown_data = newblock(size_t(short_of_double));
  for (int chunk = 0; chunk < 3; ++chunk) {
    self_holding();
    collect_tables();  // the growth brings on young collections alone
  }
  dropref(grown_data);
  EXPECT_FALSE(emptied(probe));
  // 10 MB become old: the next collection that is due is full.
  bucket *holder = large_live(nullptr);
  collect_young();
  EXPECT_FALSE(emptied(probe));
  for (int k = 0; k < 16; ++k) self_holding();
  collect_tables();
  EXPECT_TRUE(emptied(probe));
  drop_table(holder);
}

// Once the heap has grown past twice what the last full collection left
// (8 MB at least), whatever grew it, the next chunk's end brings on a full
// collection: old garbage waits no longer, even with nothing kept and
// nothing become old. The next doubling is measured from what that one
// left.
TEST_F(TableCollection, AHeapThatDoublesBringsOnAFullCollection) {
  element *probe, *second_probe;
  bucket *old = self_holding(&probe);
  addref(old);
  bucket *second = self_holding(&second_probe);
  addref(second);
  collect_now();
  collect_now();
  grow_cycle(old, "x2");
  drop_table(old);
  i64 doubled = 2 * std::max(bytes_in_use(), i64(8) << 20);
  void *data = newblock(size_t(doubled - bytes_in_use() - (i64(1) << 20)));
  collect_tables();
  EXPECT_FALSE(emptied(probe));
  void *more = newblock(size_t(2) << 20);
  collect_tables();
  EXPECT_TRUE(emptied(probe));
  grow_cycle(second, "x2");
  drop_table(second);
  void *again = newblock(size_t(2) << 20);
  collect_tables();
  EXPECT_FALSE(emptied(second_probe));
  dropref(data);
  dropref(more);
  dropref(again);
  collect_now();
  EXPECT_TRUE(emptied(second_probe));
}

// A young survivor holding much is old after one collection, not two: a
// young collection takes it as live at once. Before any full collection,
// what the first promotion found live weighs the old: old garbage waits
// until as much again has become old.
TEST_F(TableCollection, TheFirstLargePromotionWeighsTheOld) {
  release_kept();  // no collection has weighed the old yet
  element *probe, *second_probe;
  bucket *first = large_live(&probe);
  collect_young();
  grow_cycle(first, "x2");
  drop_table(first);
  collect_young();
  EXPECT_FALSE(emptied(probe));  // old: taken as live
  for (int k = 0; k < 16; ++k) self_holding();
  collect_tables();
  EXPECT_FALSE(emptied(probe));  // nothing became old since
  bucket *second = large_live(&second_probe);
  collect_young();
  for (int k = 0; k < 16; ++k) self_holding();
  collect_tables();
  EXPECT_TRUE(emptied(probe));
  EXPECT_FALSE(emptied(second_probe));
  drop_table(second);
  collect_now();
  EXPECT_TRUE(emptied(second_probe));
}

// What stores bind into an old table is weighed at the chunk's end, once
// however many stores there were; what a store let go of, weighed before,
// is taken off again as it goes. So an object given a value again and
// again brings on no full collection, and one given more, and more, does
// once what became old weighs the floor (8 MB).
TEST_F(TableCollection, StoresIntoAnOldTableWeighWhatTheyLeave) {
  element *probe;
  bucket *waiting = self_holding(&probe);
  addref(waiting);
  bucket *object = self_holding();
  addref(object);
  collect_now();
  collect_now();  // both old, and little found live
  grow_cycle(waiting, "x2");
  drop_table(waiting);  // old garbage that a full collection frees
  space *v = bind(object, "v"), *w = bind(object, "w"), *u = bind(object, "u");
  auto store = [](space *binding) {  // as SET stores
    space value = tv::vec(std::vector<element>((size_t(3) << 20) / sizeof(element), tv::item_int(1)));
    dereferencepoint(binding);
    *binding = value;
    weigh_bound(binding);
  };
  for (int k = 0; k < 20; ++k) store(v);
  collect_tables();
  EXPECT_FALSE(emptied(probe));
  for (int chunk = 0; chunk < 5; ++chunk) {
    store(v);
    collect_tables();
  }
  EXPECT_FALSE(emptied(probe));
  store(w);
  collect_tables();
  EXPECT_FALSE(emptied(probe));
  store(u);  // 9 MB old now
  collect_tables();
  EXPECT_TRUE(emptied(probe));
  drop_table(object);
}

// A full collection's trial makes no record for a block that one count
// holds from inside what it walks: a large value bound in a candidate
// costs it no record per item, whether it is found live or goes.
TEST_F(TableCollection, AFullTrialMakesNoRecordPerItemOfAValueHeldOnce) {
  auto nested = [](int n) {
    std::vector<element> items;
    for (int k = 0; k < n; ++k) items.push_back(tv::nested(tv::vec({tv::item_int(k), tv::item_int(1)})));
    return tv::vec(items);
  };
  element *probe;
  bucket *live = self_holding();
  addref(live);
  *bind(live, "big") = nested(10000);
  bucket *lost = self_holding(&probe);
  addref(lost);
  *bind(lost, "big") = nested(10000);
  collect_young();
  EXPECT_GT(collection_trial_records(), 40000u);  // a young trial makes them
  drop_table(lost);
  collect_now();
  EXPECT_LT(collection_trial_records(), 100u);
  EXPECT_TRUE(emptied(probe));
  EXPECT_TRUE(binds(live, "big"));
  EXPECT_EQ(checksmallhash(live, "big")->value->elements, 10000u);
  drop_table(live);
  collect_now();
}

// A young collection whose emptying of a cycle lets go of a binding that
// something else holds keeps it as an orphan while it reads its lists.
// The list of orphans is exactly full then, of old orphans that only the
// list holds: the keep must not let them go under the collection.
TEST_F(TableCollection, KeepsIntoAFullListWhileACollectionRuns) {
  release_kept();  // the lists start empty, with their first room
  std::vector<space> records;
  for (int k = 0; k < 16; ++k) {
    bucket *t = makesmallhashtab();
    space *y = bind(t, "y");
    records.push_back(address_of(y, nullptr, "y"));
    forgethash(checksmallhash(t, "y"));
    drop_table(t);
  }
  collect_young();
  collect_young();  // the sixteen are old
  for (space &r : records) dereferencepoint(&r);
  bucket *cycle = self_holding();
  space *w = bind(cycle, "w");
  addref(w);  // as a record in a table emptied after this one holds it
  collect_young();
  ASSERT_EQ(refcount(w), 2);  // the list's and ours: an orphan
  collect_young();
  collect_now();
  dropref(w);
  collect_now();
}

// Chunks compiled and run in the global table, as the loop runs them.
class CollectedSession : public TableCollection {
 protected:
  static inline space code[CODEBLOCK];
  void SetUp() override {
    TableCollection::SetUp();
    tv::reset_machine();
  }
  void TearDown() override {
    tv::clear_stack();
    fill_release();
    TableCollection::TearDown();
    stepping = 0;
  }
  // Each chunk of `text` compiled and run, and `after` after each (the
  // loop's chunk's end); what they wrote to standard error.
  std::string chunks(const std::string &text, void (*after)() = collect_tables) {
    char *buffer = stringdup(text.c_str());
    char *p = buffer;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    while (*p) {
      char *before = p;
      if (fill(code, variables, quads, nullptr, &p, 0) > 0) {
        sp = machine(code, variables, stack + 1, stack + 1, sp, quads, 0, 0);
        cleanup(code);
      }
      after();
      if (p == before) break;
    }
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    dropref(buffer);
    return err;
  }
  std::string repeated(int n, const std::string &chunk) {
    std::string text;
    for (int k = 1; k <= n; ++k) {
      std::string c = chunk;
      for (size_t at; (at = c.find("{i}")) != std::string::npos;) c.replace(at, 3, std::to_string(k));
      text += c + "\n";
    }
    return text;
  }
  // The holds a full collection visits with `big` a global of `items`
  // nested vectors.
  u64 visits_beside(int items) {
    EXPECT_EQ(chunks("MONADIC 2 REPLICATE ; @g SET " + std::to_string(items) + " INTERVAL 'g' GET EACH @big SET ."), "");
    u64 start = collection_holds_visited();
    collect_now();
    return collection_holds_visited() - start;
  }
};

// A live candidate whose code names a global, or calls a global function
// that names one: the collection stops at the global binding and never
// walks its value, however large.
TEST_F(CollectedSession, NeverWalksAGlobalTheCandidatesName) {
  const char *const candidates[] = {
      "NEW CONTEXT 'NILADIC big SHAPE ;' EXECUTE DUP @$f SET @named SET .",
      "NILADIC big SHAPE ; @helper SET .\n"
      "NEW CONTEXT 'NILADIC helper EXECUTE ;' EXECUTE DUP @$f SET @named SET .",
  };
  for (const char *c : candidates) {
    SCOPED_TRACE(c);
    EXPECT_EQ(chunks("1 @big SET ."), "");
    EXPECT_EQ(chunks(c), "");
    u64 small = visits_beside(10);
    EXPECT_GT(small, 0u);
    EXPECT_EQ(visits_beside(3000), small);
    EXPECT_EQ(chunks("named EXECUTE @shape SET ."), "");
    const space *shape = checkhash(memory, "shape")->value;
    ASSERT_EQ(shape->elements, 1u);
    EXPECT_EQ(items(*shape)->i, 3000);
    hashwipe(memory);
    collect_now();
  }
}

// Cycles that chunks leave beside many live functions with labels (old
// candidates, each a table of its own) go within a bounded number of
// chunks, and their collections walk the same whether there are 100 or
// 1,000 live functions. Each cycle's context binds a text that the stack
// shares: its count tells whether the context went.
TEST_F(CollectedSession, GarbageBesideManyLiveFunctionsWaitsABoundedNumberOfChunks) {
  const std::string cycle = "NEW CONTEXT 'NILADIC 1 ;' EXECUTE @$f SET 'probe' DUP @$p SET .";
  auto cycles = [&](int n, u64 &visits, int &most_waiting) {
    collect_now();  // every live function old after two
    collect_now();
    u64 start = collection_holds_visited();
    std::vector<void *> probes;
    most_waiting = 0;
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(chunks(cycle), "");
      probes.push_back(sp->data_pointer);
      int waiting = 0;
      for (void *p : probes) waiting += refcount(p) > 1;
      most_waiting = std::max(most_waiting, waiting);
    }
    visits = collection_holds_visited() - start;
    tv::clear_stack();
  };
  EXPECT_EQ(chunks(repeated(100, "NILADIC %l 1 ; @keep{i} SET .")), "");
  u64 beside_100, beside_1000;
  int waited_100, waited_1000;
  cycles(64, beside_100, waited_100);
  EXPECT_EQ(chunks(repeated(1000, "NILADIC %l {i} ; @keep{i} SET .")), "");
  cycles(64, beside_1000, waited_1000);
  EXPECT_GT(beside_100, 0u);
  EXPECT_EQ(beside_1000, beside_100);
  EXPECT_LE(waited_100, 16);
  EXPECT_LE(waited_1000, 16);
  EXPECT_EQ(chunks("keep1000 EXECUTE @last SET ."), "");
  EXPECT_EQ(items(*checkhash(memory, "last")->value)->i, 1000);
}

// Garbage that becomes old after its promotion waits no longer than the
// promoted does. The sessions bind 12 MB values, more than the floor of
// what brings on a full collection.
constexpr i64 TWELVE_MB = i64(12) << 20;
const std::string cycle_maker = "MONADIC DISCARD NEW CONTEXT 'NILADIC 1 ;' EXECUTE DUP @$f SET ; @cyc SET .";
const std::string two_young_collections = "16 INTERVAL cyc EACH DISCARD .\n16 INTERVAL cyc EACH DISCARD .\n";

// An object (a context with its setter bound in itself) is old after two
// collections; a value its setter binds then is weighed by the store, and
// the object let go of goes with the full collection that brings on, at
// that chunk's end.
TEST_F(CollectedSession, AValueBoundIntoAnOldContextIsWeighedByTheStore) {
  release_kept();
  EXPECT_EQ(chunks(cycle_maker), "");
  i64 base = 0;
  for (int round = 0; round < 6; ++round) {
    EXPECT_EQ(chunks("NEW CONTEXT 0 @$x SET 'MONADIC @$x SET ;' EXECUTE DUP @$f SET @g SET .\n" +
                     two_young_collections),
              "");
    if (round == 0) base = bytes_in_use();
    EXPECT_EQ(chunks("300000 INTERVAL g EXECUTE 0 @g SET ."), "");
    EXPECT_LT(bytes_in_use() - base, TWELVE_MB / 2) << "round " << round;
  }
}

// A global that each new context shares is weighed once, not at every
// promotion that reaches it: the rounds bring on no full collection after
// the first, which would walk every live labelled function again.
TEST_F(CollectedSession, ASharedValueIsWeighedOnce) {
  release_kept();
  EXPECT_EQ(chunks(cycle_maker + "\n300000 INTERVAL @big SET .\n" + repeated(2000, "NILADIC %l {i} ; @keep{i} SET .")),
            "");
  collect_now();
  u64 start = collection_holds_visited();
  collect_now();
  u64 full = collection_holds_visited() - start;
  start = collection_holds_visited();
  for (int round = 0; round < 20; ++round)
    EXPECT_EQ(chunks("NEW CONTEXT big @$x SET 'NILADIC $x ;' EXECUTE DUP @$f SET @h SET .\n" + two_young_collections),
              "");
  EXPECT_LT(collection_holds_visited() - start, 3 * full);
  EXPECT_EQ(chunks("h EXECUTE SHAPE @n SET ."), "");
  EXPECT_EQ(items(*checkhash(memory, "n")->value)->i, 300000);
}

// A global shared with a context, bound anew once the context is old and
// the context let go of: its old value is the old garbage's alone. It was
// weighed with the context's promotion, so it waits no longer than the
// next one: never more than two such values at once.
TEST_F(CollectedSession, AValueLeftToOldGarbageAloneWaitsNoLonger) {
  release_kept();
  EXPECT_EQ(chunks(cycle_maker), "");
  i64 base = bytes_in_use();
  for (int round = 0; round < 10; ++round) {
    EXPECT_EQ(chunks("300000 INTERVAL @big SET .\n"
                     "NEW CONTEXT big @$x SET 'NILADIC $x ;' EXECUTE DUP @$f SET @h SET .\n" +
                     two_young_collections + "0 @h SET ."),
              "");
    EXPECT_LT(bytes_in_use() - base, 2 * TWELVE_MB + TWELVE_MB / 2) << "round " << round;
  }
}

}  // namespace
