// Symbol tables, scopes, the fixed system-variable entries, workspace text
// and symbol listings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/refderef.h"
#include "front/symtab.h"
#include "tests/unit/test_values.h"

namespace {

const char CT_WARNING[] =
    "WARNING/ERROR: The #CT value is not numerically specified, unspecified results can be expected "
    "from verbs depending on the Comparison Tolerance";

char *name(const char *s) { return stringdup(s); }

constexpr auto &intscalar = tv::int_scalar;

// Binds `n` to a fresh integer scalar and returns the value's data block.
element *bindint(bucket *table, const char *n, i32 v) {
  bucket *b = hashtab(table, name(n));
  *b->value = intscalar(v);
  return items(*b->value);
}

// Frees a table and everything bound in it.
void freetable(bucket *&t) {
  hashwipe(t);
  dropref(t);
}

// The system variables as start-up makes them, and back to zero afterwards.
class SymtabFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    makequad(QUAD_IO, "#IO", INTEGER, ISSCALAR | HASINTEGER, REPR_NUMBER);
    makequad(QUAD_CT, "#CT", REAL, ISSCALAR | HASREAL, REPR_LOGICAL);
    items(quads[QUAD_IO])->i = 1;
    items(quads[QUAD_CT])->r = 1e-15;
  }
  void TearDown() override {
    for (int q : {QUAD_IO, QUAD_CT}) {
      if (fixedsyms[q].name) dropref(fixedsyms[q].name);
      fixedsyms[q] = bucket{};
      element *e = items(quads[q]);
      if (e) {
        if (e->name) {
          setcount(e->name, 1);
          dropref(e->name);
        }
        setcount(e, 1);
        dropref(e);
      }
      quads[q] = space{};
    }
    for (space &q : quads) q = space{};  // also the counts kept below them
  }
  static void makequad(int q, const char *n, i32 kind, u32 flags, u16 repr) {
    element *e = static_cast<element *>(newblock(sizeof(element)));
    e->kind = kind;
    e->representation = repr;
    e->attributes = ATTR_NAMED;
    e->name = stringdup(n);
    quads[q] = space{};
    quads[q].flags = flags;
    quads[q].elements = 1;
    quads[q].data_pointer = e;
  }
};

using SymtabHash = SymtabFixture;
using SymtabFixed = SymtabFixture;
using SymtabScope = SymtabFixture;
using SymtabRelease = SymtabFixture;
using SymtabWorkspace = SymtabFixture;
using SymtabListing = SymtabFixture;

// Hash positions computed independently from the permutation.
struct HashCase {
  const char *name;
  u32 small, large;
};
const HashCase hash_cases[] = {
    {"a", 240, 61651}, {"IO", 151, 38710}, {"CT", 51, 13057},  {"abc", 173, 44537},
    {"x y", 37, 9608}, {"\xff", 196, 50307}, {"\xe4\x9f", 164, 42000},
};

TEST_F(SymtabHash, NamesLandInTheirPearsonBuckets) {
  bucket *small = makesmallhashtab();
  bucket *large = makehashtab();
  EXPECT_EQ(small->table_kind, TABLE_SMALL);
  EXPECT_EQ(large->table_kind, TABLE_LARGE);
  for (const HashCase &c : hash_cases) {
    SCOPED_TRACE(c.name);
    bucket *s = smallhashtab(small, name(c.name));
    bucket *l = hashtab(large, name(c.name));
    EXPECT_EQ(s, small + c.small);
    EXPECT_EQ(l, large + c.large);
    EXPECT_STREQ(s->name, c.name);
    EXPECT_EQ(s->table_kind, TABLE_SMALL);
    EXPECT_EQ(l->table_kind, TABLE_LARGE);
    // A new binding is unset: an ADDRESS record with no flags.
    EXPECT_EQ(l->value->rank, ADDRESS);
    EXPECT_EQ(l->value->flags, 0u);
    EXPECT_EQ(l->value->data_pointer, nullptr);
    ASSERT_NE(l->next, nullptr);
    EXPECT_FALSE(occupied(l->next));
    EXPECT_EQ(l->next->table_kind, TABLE_LARGE);
    EXPECT_EQ(checkhash(large, c.name), l);
    EXPECT_EQ(checksmallhash(small, c.name), s);
  }
  freetable(small);
  freetable(large);
}

TEST_F(SymtabHash, ChainsKeepTheOrderOfFirstBinding) {
  // "ab" and "ba" share small bucket 143; "bb" and "dd" large bucket 61051.
  struct {
    bucket *(*make)();
    bucket *(*bind)(bucket *, char *);
    const char *first, *second;
    u32 index;
  } cases[] = {{makesmallhashtab, smallhashtab, "ab", "ba", 143},
               {makehashtab, hashtab, "bb", "dd", 61051}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.first);
    bucket *t = c.make();
    bucket *a = c.bind(t, name(c.first));
    bucket *b = c.bind(t, name(c.second));
    EXPECT_EQ(a, t + c.index);
    EXPECT_EQ(a->next, b);
    EXPECT_FALSE(occupied(b->next));
    // Binding again finds the entry and releases the name handed over.
    char *again = name(c.second);
    addref(again);
    EXPECT_EQ(c.bind(t, again), b);
    EXPECT_EQ(refcount(again), 1);
    dropref(again);
    // Forgetting the first moves the second into the head, found as before.
    forgethash(a);
    EXPECT_STREQ(t[c.index].name, c.second);
    EXPECT_EQ(checkhash(t, c.second), t + c.index);
    EXPECT_EQ(checkhash(t, c.first), nullptr);
    forgethash(t + c.index);
    EXPECT_FALSE(occupied(t + c.index));
    EXPECT_EQ(t[c.index].next, nullptr);
    freetable(t);
  }
}

TEST_F(SymtabHash, EmptyNameIsNeverBound) {
  bucket *t = makesmallhashtab();
  EXPECT_EQ(smallhashtab(t, name("")), nullptr);
  EXPECT_EQ(checksmallhash(t, ""), nullptr);
  for (u32 i = 0; i < SMALLTABLE; ++i) EXPECT_FALSE(occupied(t + i));
  freetable(t);
}

TEST_F(SymtabHash, StringComparisons) {
  EXPECT_EQ(strcomp("abc", "abc"), 0);
  EXPECT_LT(strcomp("abc", "abd"), 0);
  EXPECT_LT(strcomp("\xe4", "a"), 0);  // signed characters
  EXPECT_EQ(stringcmp("x", "x"), 1);
  EXPECT_EQ(stringcmp("x", "y"), 0);
}

TEST_F(SymtabFixed, SystemVariablesResolveToTheFixedEntriesInEveryTable) {
  bucket *small = makesmallhashtab();
  bucket *large = makehashtab();
  scope_rec *root = makemeaning(large);
  scope_rec *inner = pushtable(root, small);
  struct {
    const char *n;
    int q;
  } vars[] = {{"#IO", QUAD_IO}, {"#CT", QUAD_CT}};
  for (auto &v : vars) {
    SCOPED_TRACE(v.n);
    i32 before = refcount(quads[v.q].data_pointer);
    EXPECT_EQ(hashtab(large, name(v.n)), &fixedsyms[v.q]);
    EXPECT_EQ(smallhashtab(small, name(v.n)), &fixedsyms[v.q]);
    bucket *found = nullptr;
    EXPECT_EQ(meaning(inner, name(v.n), &found), &fixedsyms[v.q]);
    EXPECT_EQ(found, small);
    EXPECT_EQ(fixedsyms[v.q].value, &quads[v.q]);
    EXPECT_EQ(fixedsyms[v.q].next, nullptr);
    // A lookup takes no reference: an assignment could never give it back.
    EXPECT_EQ(refcount(quads[v.q].data_pointer), before);
    EXPECT_EQ(refcount(&quads[v.q]), 999999999);
    EXPECT_EQ(checkmeaning(inner, v.n), nullptr);
    EXPECT_EQ(checkhash(large, v.n), nullptr);
  }
  // No table was touched.
  for (u32 i = 0; i < SMALLTABLE; ++i) EXPECT_FALSE(occupied(small + i));
  EXPECT_FALSE(occupied(large + 38710));
  // An assignment through the entry writes the system variable.
  items(*fixedsyms[QUAD_IO].value)->i = 0;
  EXPECT_EQ(index_origin(quads), 0);
  popsymtabs(popsymtabs(inner));
  let_go_level(root);
  freetable(small);
  freetable(large);
}

TEST_F(SymtabFixed, ForgettingASystemVariableKeepsIt) {
  bucket *t = makehashtab();
  element *e = items(quads[QUAD_IO]);
  i32 before = refcount(e);
  char *n = e->name;
  forgethash(hashtab(t, name("#IO")));
  EXPECT_EQ(items(quads[QUAD_IO]), e);
  EXPECT_EQ(refcount(e), before);
  EXPECT_EQ(e->name, n);
  EXPECT_EQ(e->i, 1);
  EXPECT_EQ(hashtab(t, name("#IO")), &fixedsyms[QUAD_IO]);
  freetable(t);
}

TEST_F(SymtabFixed, ToleranceWarning) {
  bucket *t = makesmallhashtab();
  enum Setup { REAL_SCALAR, NO_ITEMS, OCTONION_SCALAR, INTEGER_VECTOR, INTEGER_SCALAR };
  struct {
    const char *what;
    Setup setup;
    bool warns, complexed;
  } cases[] = {{"real", REAL_SCALAR, false, false},
               {"no items", NO_ITEMS, true, false},
               {"octonion", OCTONION_SCALAR, true, false},
               {"integer vector", INTEGER_VECTOR, false, true},
               {"integer scalar", INTEGER_SCALAR, false, false}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    space saved = quads[QUAD_CT];
    space &ct = quads[QUAD_CT];
    ct = space{};
    ct.flags = ISSCALAR;
    ct.elements = 1;
    element *e = nullptr;
    if (c.setup != NO_ITEMS) e = static_cast<element *>(newblock(2 * sizeof(element)));
    switch (c.setup) {
      case REAL_SCALAR: e->kind = REAL, e->r = 1e-10, ct.flags |= HASREAL; break;
      case NO_ITEMS: ct.rank = 1, ct.elements = 0, ct.flags = ISVECTOR | ISEMPTY; break;
      case OCTONION_SCALAR:
        e->kind = OCTONION, e->o = static_cast<double *>(newblock(8 * sizeof(double)));
        ct.flags |= HASOCTONION;
        break;
      case INTEGER_VECTOR:
        e[0].kind = e[1].kind = INTEGER;
        ct.rank = 1, ct.elements = 2, ct.flags = ISVECTOR | HASINTEGER;
        break;
      case INTEGER_SCALAR: e->kind = INTEGER, ct.flags |= HASINTEGER; break;
    }
    ct.data_pointer = e;
    for (int twice = 0; twice < 2; ++twice) {
      testing::internal::CaptureStderr();
      EXPECT_EQ(smallhashtab(t, name("#CT")), &fixedsyms[QUAD_CT]);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warns ? CT_WARNING : "");
    }
    EXPECT_EQ((ct.flags & COMPLEXED) != 0, c.complexed);
    if (e) {
      if (c.setup == OCTONION_SCALAR) dropref(e->o);
      setcount(e, 1);
      dropref(e);
    }
    quads[QUAD_CT] = saved;
  }
  freetable(t);
}

TEST_F(SymtabFixed, ReadersGoByKind) {
  EXPECT_EQ(index_origin(quads), 1);
  EXPECT_DOUBLE_EQ(comparison_tolerance(quads), 1e-15);
  element *ct = items(quads[QUAD_CT]);
  ct->kind = INTEGER;
  ct->i = 0;
  EXPECT_EQ(comparison_tolerance(quads), 0.0);
  ct->i = 1;
  EXPECT_EQ(comparison_tolerance(quads), 1.0);
  element *io = items(quads[QUAD_IO]);
  io->kind = REAL;
  io->r = 0.0;
  EXPECT_EQ(index_origin(quads), 0);
}

TEST_F(SymtabScope, RootAndPushPop) {
  bucket *global = makehashtab();
  scope_rec *root = makemeaning(global);
  EXPECT_EQ(root->table, global);
  EXPECT_EQ(root->use_count, -1);
  EXPECT_EQ(root->parent, nullptr);
  EXPECT_EQ(root->child, root);
  EXPECT_EQ(root->root, root);

  // The root never leaves, and its table keeps its bindings.
  bindint(global, "g", 7);
  EXPECT_EQ(pushtable(root, global), root);
  EXPECT_EQ(root->use_count, -1);
  EXPECT_EQ(popsymtabs(root), root);
  EXPECT_NE(checkhash(global, "g"), nullptr);

  scope_rec *s = push_new_table(root, makesmallhashtab());
  bucket *fresh = s->table;
  EXPECT_EQ(s->use_count, 1);
  EXPECT_EQ(s->parent, root);
  EXPECT_EQ(s->root, root);
  EXPECT_EQ(root->child, s);
  EXPECT_EQ(pushtable(s, fresh), s);  // same table: only counted
  EXPECT_EQ(s->use_count, 2);
  element *l = bindint(fresh, "l", 1);
  addref(l);
  EXPECT_EQ(popsymtabs(s), s);
  EXPECT_EQ(popsymtabs(s), s);
  EXPECT_EQ(s->use_count, 0);
  // The last pop removes the level, and the table it alone held goes
  // with its bindings.
  EXPECT_EQ(popsymtabs(s), root);
  EXPECT_EQ(refcount(l), 1);
  dropref(l);

  bucket *local = makesmallhashtab();
  // A scope held elsewhere (a function's FUNCTIONEND) keeps its table.
  s = pushtable(root, local);
  bindint(local, "l", 1);
  addref(s);
  popsymtabs(s);
  EXPECT_EQ(popsymtabs(s), root);
  EXPECT_EQ(refcount(s), 1);
  EXPECT_NE(checksmallhash(local, "l"), nullptr);
  // The level held its parent until its last count went.
  EXPECT_EQ(refcount(root), 2);
  EXPECT_TRUE(let_go_level(s));
  EXPECT_EQ(refcount(root), 1);

  // The global table pushed again is not wiped when that level leaves.
  s = pushtable(root, global);
  popsymtabs(s);
  EXPECT_EQ(popsymtabs(s), root);
  EXPECT_NE(checkhash(global, "g"), nullptr);

  freetable(local);
  let_go_level(root);
  freetable(global);
}

TEST_F(SymtabScope, LookupAlongTheChain) {
  bucket *global = makehashtab();
  bucket *mid = makesmallhashtab();
  bucket *inner = makehashtab();
  scope_rec *root = makemeaning(global);
  scope_rec *s1 = pushtable(root, mid);
  scope_rec *s2 = pushtable(s1, inner);
  bindint(global, "g", 1);
  bindint(mid, "m", 2);

  bucket *found = nullptr;
  EXPECT_EQ(getsymandtab(s2, "g", &found, global), checkhash(global, "g"));
  EXPECT_EQ(found, global);
  EXPECT_EQ(getsymandtab(s2, "g", &found, mid), nullptr);  // stops at mid
  EXPECT_EQ(found, mid);
  EXPECT_EQ(checkmeaning(s2, "m"), checksmallhash(mid, "m"));
  EXPECT_EQ(checksym_until(s2, "m", inner), nullptr);
  EXPECT_EQ(checkmeaning(s2, "nothing"), nullptr);

  // A name seen on the chain is not bound again in an inner table.
  char *g = name("g");
  addref(g);
  EXPECT_EQ(meaning(s2, g, &found), checkhash(global, "g"));
  EXPECT_EQ(found, global);
  EXPECT_EQ(refcount(g), 1);
  dropref(g);
  EXPECT_EQ(checkhash(inner, "g"), nullptr);
  EXPECT_EQ(checksmallhash(mid, "g"), nullptr);
  // A new name lands in the innermost table, of its kind.
  bucket *n = meaning(s2, name("fresh"), &found);
  EXPECT_EQ(found, inner);
  EXPECT_EQ(n, checkhash(inner, "fresh"));
  EXPECT_EQ(n->table_kind, TABLE_LARGE);
  n = meaning(s1, name("fresh2"), &found);
  EXPECT_EQ(found, mid);
  EXPECT_EQ(n->table_kind, TABLE_SMALL);

  // A level without a table is passed over.
  scope_rec *blank = pushtable(s2, nullptr);
  EXPECT_EQ(checkmeaning(blank, "m"), checksmallhash(mid, "m"));
  n = meaning(blank, name("fresh3"), &found);
  EXPECT_EQ(found, inner);

  // The global table pushed again: a search stops after that first level.
  scope_rec *basic = pushtable(blank, global);
  EXPECT_EQ(checkmeaning(basic, "m"), nullptr);
  EXPECT_NE(checkmeaning(basic, "g"), nullptr);

  for (scope_rec *s : {basic, blank, s2, s1}) popsymtabs(popsymtabs(s));
  EXPECT_EQ(refcount(root), 1);
  let_go_level(root);
  freetable(inner);
  freetable(mid);
  freetable(global);
}

// What a name record reaches now: a plain name the global table's binding
// alone; any other name along the run's chain (a read the first set
// binding, a write the first of any kind), then along the definition's,
// where an unset binding of its own table does not count. Only what the
// run's chain gives without passing an unset binding may be cached.
struct ReachCase {
  u16 tag;
  const char *name;
  bool reading;
  char table;  // where the binding found lives: g, c (the run's context), m (the maker's), o (own), 0 none
  bool cacheable;
};
const ReachCase reach_cases[] = {
    {TAG_SGIG, "g", true, 'g', true},
    {TAG_SGIG, "c", true, 'g', true},   // a plain name is never looked up along the chain
    {TAG_SGIG, "m", true, 0, false},
    {TAG_SGIG, "gu", false, 'g', true},
    {TAG_SAIL, "c", true, 'c', true},   // the context's before the global one
    {TAG_SAIG, "c", false, 'c', true},
    {TAG_SAIL, "g", true, 'g', true},
    {TAG_SAIL, "s", true, 'g', false},  // past the context's unset s
    {TAG_SAIL, "s", false, 'c', true},  // a write takes the unset one
    {TAG_SAIL, "gu", true, 0, false},
    {TAG_SAIL, "gu", false, 'g', true},
    {TAG_SAIL, "m", true, 'm', false},  // the definition's chain: asked again every time
    {TAG_SAIL, "o", true, 'o', false},
    {TAG_SLIL, "ou", false, 0, false},  // its own unset binding counts for no write
    {TAG_SAIL, "mu", false, 'm', false},  // past its own unset mu, the maker's unset one
    {TAG_SAIL, "mu", true, 0, false},
    {TAG_SAIL, "none", false, 0, false},
};

TEST_F(SymtabScope, ReachedBindingTable) {
  bucket *global = makehashtab();
  scope_rec *root = makemeaning(global);
  scope_rec *run = push_new_table(root, makesmallhashtab());
  scope_rec *maker = push_new_table(root, makesmallhashtab());
  scope_rec *own = push_new_table(maker, makesmallhashtab());
  std::pair<char, bucket *> tables[] = {{'g', global}, {'c', run->table}, {'m', maker->table}, {'o', own->table}};
  for (const char *n : {"g", "c", "s"}) bindint(global, n, 1);
  bindint(run->table, "c", 2);
  bindint(maker->table, "m", 3);
  bindint(own->table, "o", 4);
  for (auto [t, n] : {std::pair{global, "gu"}, {run->table, "s"}, {maker->table, "mu"}, {own->table, "mu"},
                      {own->table, "ou"}})
    hashtab(t, name(n));
  definition_chain defined{own, own->table};
  for (const ReachCase &c : reach_cases) {
    SCOPED_TRACE(std::string(c.name) + (c.reading ? " read" : " written") + " tag " + std::to_string(c.tag));
    bool cacheable = !c.cacheable;
    space *b = reached_binding(run, defined, c.tag, c.name, c.reading, &cacheable);
    bucket *want = nullptr;
    for (auto [t, table] : tables)
      if (t == c.table) want = table;
    EXPECT_EQ(b, want ? checkhash(want, c.name)->value : nullptr);
    EXPECT_EQ(cacheable, c.cacheable);
  }
  // A body that made no table of its own shares its maker's: an unset
  // binding there counts for a write.
  EXPECT_EQ(reached_binding(run, {maker, nullptr}, TAG_SAIL, "mu", false), checkhash(maker->table, "mu")->value);

  // An address reaches the binding it carries while that is live, else
  // what its name reaches; one that AT made is looked up as AT looks its
  // key up: a prefix after the first character along the chain.
  space a{};
  a.rank = ADDRESS;
  a.operand = TAG_SAIL;
  a.shape_pointer = const_cast<char *>("c");
  a.data_pointer = checkhash(global, "c")->value;
  EXPECT_EQ(address_binding(run, {}, a, false), checkhash(global, "c")->value);
  space *held = static_cast<space *>(a.data_pointer);
  hold_binding(held);  // as the address does
  forgethash(checkhash(global, "c"));
  EXPECT_EQ(address_binding(run, {}, a, false), checkhash(run->table, "c")->value);
  dropref(held);
  dropref(global);
  release_kept();  // the forgotten binding, kept while the address held it
  a.data_pointer = nullptr;
  a.operand = 0;
  a.shape_pointer = const_cast<char *>("s");
  EXPECT_EQ(address_binding(run, {}, a, true), checkhash(global, "s")->value);
  bindint(run->table, "a.b", 5);
  a.shape_pointer = const_cast<char *>("a.b");
  EXPECT_EQ(address_binding(run, {}, a, true), checkhash(run->table, "a.b")->value);

  // A plain-tagged record of a word whose compile found a meaning along the
  // chain is looked up along the chain, whatever binding it holds now.
  space r{};
  r.rank = VARIABLE;
  r.operand = TAG_SGIG;
  r.flags = CHAINWORD;
  r.shape_pointer = const_cast<char *>("c");
  EXPECT_EQ(lookup_tag(r), TAG_SAIL);
  r.data_pointer = checkhash(global, "g")->value;
  EXPECT_EQ(lookup_tag(r), TAG_SAIL);
  r.flags = 0;
  EXPECT_EQ(lookup_tag(r), TAG_SGIG);
  r.operand = TAG_SLIL;
  EXPECT_EQ(lookup_tag(r), TAG_SLIL);

  // A name that nothing binds is bound where its first use binds it.
  bucket *plain = bind_anew(run, TAG_SGIG, name("n1"));
  EXPECT_EQ(plain, checkhash(global, "n1"));
  bucket *underscore = bind_anew(run, TAG_SAIG, name("n2"));
  EXPECT_EQ(underscore, checkhash(global, "n2"));
  bucket *dollar = bind_anew(run, TAG_SAIL, name("n3"));
  EXPECT_EQ(dollar, checkhash(run->table, "n3"));
  EXPECT_EQ(checkhash(global, "n3"), nullptr);

  release_level(own);
  release_level(maker);
  EXPECT_EQ(pop_level(run), root);
  EXPECT_TRUE(let_go_level(root));
  freetable(global);
}

// A global binding serves a cached read without a walk of the chain
// while no table on a chain binds its name: each binding of the name in
// another table, set or not, counts against it while that table has a
// level on a chain and until the table lets go of the binding, however
// (FORGET, a wipe, the table's last count). A table off every chain (a
// context's, whose run ended) and another name that falls in the same
// head of the global table count for nothing.
TEST_F(SymtabScope, OutsideBindingsCountEveryOtherTableOfTheNameOnAChain) {
  bucket *saved_memory = memory;
  bucket *global = memory = makehashtab();
  bindint(global, "x", 1);
  bindint(global, "y", 2);
  // A name of the same head of the global table as x.
  std::string twin;
  for (int k = 0; twin.empty(); ++k)
    if (std::string n = "t" + std::to_string(k); head_of_name(global, n.c_str()) == head_of_name(global, "x")) twin = n;
  auto only_global = [&](const char *n) {
    return bound_only_globally(reinterpret_cast<const binding_block *>(checkhash(global, n)->value), n);
  };
  EXPECT_TRUE(only_global("x"));
  scope_rec *root = makemeaning(global);
  bucket *a = makesmallhashtab(), *b = makehashtab(), *off = makehashtab();
  scope_rec *on_a = pushtable(root, a);
  scope_rec *on_b = pushtable(on_a, b);
  hashtab(a, name("x"));  // unset: a write would find it
  EXPECT_FALSE(only_global("x"));
  EXPECT_TRUE(only_global("y"));
  bindint(b, "x", 3);
  forgethash(checkhash(a, "x"));
  EXPECT_FALSE(only_global("x"));
  hashwipe(b);
  EXPECT_TRUE(only_global("x"));
  bindint(off, "x", 6);  // no level of it on a chain
  bindint(b, twin.c_str(), 7);
  EXPECT_TRUE(only_global("x"));
  scope_rec *on_off = pushtable(on_b, off);
  EXPECT_FALSE(only_global("x"));
  pop_level(on_off);  // popped: off every chain again
  EXPECT_TRUE(only_global("x"));
  bindint(a, "x", 4);
  bindint(a, "y", 5);
  EXPECT_FALSE(only_global("x"));
  EXPECT_FALSE(only_global("y"));
  pop_level(on_b);
  pop_level(on_a);
  EXPECT_TRUE(only_global("x"));
  on_a = pushtable(root, a);
  EXPECT_FALSE(only_global("x"));
  pop_level(on_a);
  drop_table(a);
  hashwipe(b);
  hashwipe(off);
  EXPECT_TRUE(only_global("x"));
  EXPECT_TRUE(only_global("y"));
  // The global table's own bindings count for nothing.
  forgethash(checkhash(global, "y"));
  EXPECT_TRUE(only_global("x"));
  // Many tables that bind the name: any of them may be on a chain.
  std::vector<bucket *> many;
  for (int k = 0; k < 6; ++k) {
    many.push_back(makesmallhashtab());
    bindint(many.back(), "x", k);
  }
  EXPECT_FALSE(only_global("x"));
  for (bucket *&t : many) freetable(t);
  EXPECT_TRUE(only_global("x"));
  dropref(b);
  dropref(off);
  EXPECT_TRUE(let_go_level(root));
  freetable(global);
  memory = saved_memory;
}

// A level holds its table and its parent, one count each, whoever pushed
// it; a level that outlives its pop (a FUNCTIONEND holds it) keeps both,
// and its last count takes them with it.
TEST_F(SymtabScope, LevelsHoldTheirTableAndParent) {
  // The global table is never kept for collection.
  bucket *saved_memory = memory;
  bucket *global = memory = makehashtab();
  scope_rec *root = makemeaning(global);
  EXPECT_EQ(refcount(global), 2);
  scope_rec *ctx = push_new_table(root, makesmallhashtab());
  bucket *own = ctx->table;
  EXPECT_EQ(refcount(own), 1);
  EXPECT_EQ(refcount(root), 2);
  EXPECT_EQ(pushtable(ctx, own), ctx);  // the same table again: one level
  EXPECT_EQ(ctx->use_count, 2);
  element *c = bindint(own, "c", 3);
  addref(c);  // read after the level goes
  addref(ctx);  // a FUNCTIONEND holds the context's level
  EXPECT_EQ(pop_level(ctx), root);
  EXPECT_EQ(root->child, root);
  EXPECT_EQ(refcount(ctx), 1);
  EXPECT_NE(checksmallhash(own, "c"), nullptr);
  EXPECT_EQ(refcount(c), 2);
  EXPECT_TRUE(let_go_level(ctx));  // the table and the parent's count go
  EXPECT_EQ(refcount(c), 1);
  EXPECT_EQ(refcount(root), 1);
  dropref(c);

  // A table held past its level is kept to be collected.
  bucket *fn = makesmallhashtab();  // the function's count
  scope_rec *call = pushtable(root, fn);
  EXPECT_EQ(refcount(fn), 2);
  EXPECT_EQ(popsymtabs(popsymtabs(call)), root);
  EXPECT_EQ(refcount(fn), 2);  // the function's, the kept list's
  drop_table(fn);              // the function goes: the list alone holds it
  collect_tables();
  EXPECT_TRUE(let_go_level(root));
  EXPECT_EQ(refcount(global), 1);
  freetable(global);
  memory = saved_memory;
}

// A table is emptied by its last holder only: calls that push it, and the
// levels they leave, come and go while the function keeps its labels and
// names; the function's own release then takes them.
TEST_F(SymtabScope, CallLevelsNeverEmptyTheTableOfALiveFunction) {
  bucket *global = makehashtab();
  scope_rec *root = makemeaning(global);
  bucket *fn = makesmallhashtab();  // the function's count
  element *l = bindint(fn, "%a", 9);
  addref(l);  // read after the wipe
  for (int call = 0; call < 3; ++call) {
    SCOPED_TRACE(call);
    scope_rec *level = pushtable(root, fn);
    EXPECT_EQ(refcount(fn), 2 + (call > 0));
    EXPECT_EQ(pushtable(level, fn), level);  // a call inside the call
    EXPECT_EQ(popsymtabs(level), level);
    EXPECT_EQ(popsymtabs(popsymtabs(level)), root);
    ASSERT_NE(checksmallhash(fn, "%a"), nullptr);
    EXPECT_EQ(refcount(l), 2);
  }
  drop_table(fn);  // the function goes: the kept list alone holds the table
  EXPECT_EQ(refcount(l), 1);
  dropref(l);
  EXPECT_TRUE(let_go_level(root));
  freetable(global);
}

TEST_F(SymtabScope, PushsymtabsLinksAndCounts) {
  bucket *t = makesmallhashtab();
  scope_rec *root = makemeaning(t);
  scope_rec *c = pushtable(root, makesmallhashtab());
  c->use_count = 0;
  EXPECT_EQ(pushsymtabs(root, c), c);
  EXPECT_EQ(root->child, c);
  EXPECT_EQ(c->use_count, 1);
  EXPECT_EQ(pushsymtabs(root, root), root);
  EXPECT_EQ(root->use_count, -1);
  EXPECT_EQ(root->child, c);
  bucket *ct = c->table;
  popsymtabs(popsymtabs(c));
  freetable(ct);
  let_go_level(root);
  freetable(t);
}

TEST_F(SymtabRelease, WipeAndForgetReleaseEveryReference) {
  for (bucket *(*make)() : {makesmallhashtab, makehashtab}) {
    bucket *t = make();
    u32 n = t->table_kind == TABLE_SMALL ? SMALLTABLE : LARGETABLE;
    // Enough names for long chains in the small table.
    std::vector<element *> data;
    std::vector<char *> names;
    std::vector<space *> values;
    for (int i = 0; i < 600; ++i) {
      std::string s = "v" + std::to_string(i);
      element *d = bindint(t, s.c_str(), i);
      addref(d);  // held elsewhere too
      data.push_back(d);
      bucket *b = checkhash(t, s.c_str());
      addref(b->name);
      names.push_back(b->name);
      addref(b->value);  // a compiled record caching the value
      values.push_back(b->value);
    }
    forgethash(checkhash(t, "v0"));
    EXPECT_EQ(checkhash(t, "v0"), nullptr);
    EXPECT_EQ(refcount(data[0]), 1);
    EXPECT_EQ(refcount(names[0]), 1);
    // FORGET keeps the value a record still holds, as a wipe does: a
    // definition set into it through that record may hold it in turn.
    EXPECT_EQ(refcount(values[0]), 2);
    EXPECT_EQ(values[0]->flags, 0u);
    for (int i = 1; i < 600; ++i) EXPECT_NE(checkhash(t, ("v" + std::to_string(i)).c_str()), nullptr);
    hashwipe(t);
    for (u32 i = 0; i < n; ++i) {
      EXPECT_FALSE(occupied(t + i));
      EXPECT_EQ(t[i].next, nullptr);
      EXPECT_EQ(t[i].value, nullptr);
    }
    // The wipe keeps the values that records still hold, to be emptied at
    // the end of the session.
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(refcount(values[i]), 2);
    release_kept();
    for (size_t i = 0; i < data.size(); ++i) {
      EXPECT_EQ(refcount(data[i]), 1);
      EXPECT_EQ(refcount(names[i]), 1);
      EXPECT_EQ(refcount(values[i]), 1);
      // The record that still holds the value sees an unset name.
      EXPECT_EQ(values[i]->flags, 0u);
      EXPECT_EQ(values[i]->data_pointer, nullptr);
      dropref(data[i]);
      dropref(names[i]);
      dropref(values[i]);
    }
    hashwipe(t);  // an empty table stays as it is
    for (u32 i = 0; i < n; ++i) EXPECT_FALSE(occupied(t + i));
    dropref(t);
  }
}

TEST_F(SymtabRelease, SubwipeFreesTheWholeChain) {
  bucket *t = makesmallhashtab();
  bindint(t, "ab", 1);
  bindint(t, "ba", 2);
  bucket *second = t[143].next;
  addref(second);
  subwipe(t + 143);
  EXPECT_FALSE(occupied(t + 143));
  EXPECT_EQ(t[143].next, nullptr);
  EXPECT_EQ(refcount(second), 1);
  EXPECT_FALSE(occupied(second));
  dropref(second);
  dropref(t);
}

std::string remembered(scope_rec *scope) {
  FILE *f = std::tmpfile();
  remember(f, scope);
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
  std::fclose(f);
  return text;
}

size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Lines that are exactly ".".
size_t periods(const std::string &text) {
  size_t n = text.rfind(".\n", 0) == 0 ? 1 : 0;
  return n + count_of(text, "\n.\n");
}

TEST_F(SymtabWorkspace, EmptyTableGivesOnlyThePeriod) {
  bucket *t = makehashtab();
  scope_rec *root = makemeaning(t);
  EXPECT_EQ(remembered(root), ".\n");
  let_go_level(root);
  dropref(t);
}

TEST_F(SymtabWorkspace, NamesAreWrittenSoTheyReadBack) {
  struct {
    const char *name, *address;
  } cases[] = {
      {"abc", " @\x02" "abc\x03 SET\n"},
      {"a b", " @\x02" "a b\x03 SET\n"},
      {"%L", " @\x02%L\x03 SET\n"},
      // A prefix byte after the quote is read as a prefix: one more keeps it.
      {"_x", " @\x02__x\x03 SET\n"},
      {"$y", " @\x02_$y\x03 SET\n"},
      {".z", " @\x02_.z\x03 SET\n"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    bucket *t = makehashtab();
    scope_rec *root = makemeaning(t);
    bindint(t, c.name, 5);
    std::string text = remembered(root);
    std::string tail = std::string(c.address) + ".\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(count_of(text, " SET\n"), 1u);
    EXPECT_EQ(PrintOut, 0);
    let_go_level(root);
    freetable(t);
  }
}

TEST_F(SymtabWorkspace, UnquotableNameIsRefusedAndTheRestWritten) {
  bucket *t = makehashtab();
  scope_rec *root = makemeaning(t);
  bindint(t, "bad\x03name", 1);
  bindint(t, "ok", 2);
  testing::internal::CaptureStderr();
  std::string text = remembered(root);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("994"), std::string::npos);
  EXPECT_EQ(count_of(text, " SET\n"), 1u);
  EXPECT_NE(text.find("\x02ok\x03"), std::string::npos);
  EXPECT_EQ(text.find("bad"), std::string::npos);
  stepping = 0;
  let_go_level(root);
  freetable(t);
}

TEST_F(SymtabWorkspace, PeriodAfterEveryBinding) {
  struct {
    int first, second;  // bindings of the two tables (second 0: one table)
    size_t expected;
  } cases[] = {{0, 0, 1}, {1, 0, 1}, {257, 0, 257}, {200, 200, 400}, {257, 257, 514}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.first * 1000 + c.second);
    bucket *g = makehashtab();
    bucket *l = makesmallhashtab();
    scope_rec *root = makemeaning(g);
    scope_rec *s = c.second ? pushtable(root, l) : root;
    for (int i = 0; i < c.first; ++i) bindint(g, ("g" + std::to_string(i)).c_str(), i);
    for (int i = 0; i < c.second; ++i) bindint(l, ("l" + std::to_string(i)).c_str(), i);
    std::string text = remembered(s);
    EXPECT_EQ(count_of(text, " SET\n"), size_t(c.first + c.second));
    EXPECT_EQ(periods(text), c.expected);
    EXPECT_EQ(text.substr(text.size() - 2), ".\n");
    if (c.second) {
      // Innermost table first.
      EXPECT_LT(text.find("\x02l"), text.find("\x02g"));
      popsymtabs(popsymtabs(s));
    }
    let_go_level(root);
    freetable(l);
    freetable(g);
  }
}

TEST_F(SymtabListing, NamesWithTheLeadingCharacter) {
  bucket *t = makesmallhashtab();
  space v{};  // the empty vector the machine pushes
  v.rank = 1;
  v.flags = ISVECTOR | ISEMPTY;
  v.shape_pointer = newblock(sizeof(element));
  space *slot = &v;
  list_symbols(&slot, t, '_');
  EXPECT_EQ(v.elements, 0u);
  EXPECT_EQ(v.data_pointer, nullptr);
  EXPECT_EQ(v.flags, u32(ISVECTOR | ISEMPTY));

  hashtab(t, name("_ab"));
  hashtab(t, name("_ba"));
  hashtab(t, name(".f"));
  hashtab(t, name("plain"));
  hashtab(t, name("_"));
  list_symbols(&slot, t, '_');
  ASSERT_EQ(v.elements, 3u);
  EXPECT_EQ(v.flags, u32(ISVECTOR | STRUCTURED));
  EXPECT_EQ(v.depth, 2);
  EXPECT_EQ(v.last_index, 2u);
  EXPECT_EQ(shape(v)->kind, INTEGER);
  EXPECT_EQ(shape(v)->i, 3);
  std::vector<std::string> got;
  for (u32 i = 0; i < 3; ++i) {
    element &e = items(v)[i];
    ASSERT_EQ(e.kind, SUBARRAY);
    space &cv = *e.sub;
    EXPECT_EQ(refcount(e.sub), 1);
    EXPECT_EQ(cv.rank, 1);
    EXPECT_EQ(cv.flags, u32(ISVECTOR | HASASCII));
    EXPECT_EQ(cv.depth, 1);
    EXPECT_EQ(shape(cv)->i, i32(cv.elements));
    std::string s;
    for (u32 k = 0; k < cv.elements; ++k) {
      EXPECT_EQ(items(cv)[k].kind, ASCII);
      EXPECT_EQ(items(cv)[k].representation, 0);
      s += char(items(cv)[k].a);
    }
    got.push_back(s);
  }
  // In bucket order of the small table.
  std::vector<std::string> expected;
  for (u32 i = 0; i < SMALLTABLE; ++i)
    for (bucket *e = t + i; occupied(e); e = e->next)
      if (e->name[0] == '_') expected.push_back(e->name);
  EXPECT_EQ(got, expected);

  space *fn = nullptr;
  space w{};
  w.rank = 1;
  w.flags = ISVECTOR | ISEMPTY;
  fn = &w;
  list_symbols(&fn, t, '.');
  ASSERT_EQ(w.elements, 1u);
  EXPECT_EQ(items(*items(w)[0].sub)[0].a, '.');

  dereferencepoint(&v);
  dereferencepoint(&w);
  freetable(t);
}

// A list of many names is made in one block: every name once, the shape
// and the last index its length, and a list the value shared is copied.
TEST_F(SymtabListing, ManyNamesInOneList) {
  for (int many : {17, 600}) {
    SCOPED_TRACE(many);
    bucket *t = makehashtab();
    std::set<std::string> want;
    for (int i = 0; i < many; ++i) {
      std::string n = "_n" + std::to_string(i);
      hashtab(t, name(n.c_str()));
      want.insert(n);
      hashtab(t, name(("x" + std::to_string(i)).c_str()));
    }
    space v{};
    v.rank = 1;
    v.flags = ISVECTOR | ISEMPTY;
    v.shape_pointer = newblock(sizeof(element));
    space *slot = &v;
    list_symbols(&slot, t, '_');
    ASSERT_EQ(v.elements, u32(many));
    EXPECT_EQ(shape(v)->i, many);
    EXPECT_EQ(v.last_index, u32(many - 1));
    EXPECT_EQ(blocksize(v.data_pointer), size_t(many) * sizeof(element));
    std::set<std::string> got;
    for (u32 i = 0; i < v.elements; ++i) {
      space &cv = *items(v)[i].sub;
      std::string s;
      for (u32 k = 0; k < cv.elements; ++k) s += char(items(cv)[k].a);
      got.insert(s);
    }
    EXPECT_EQ(got, want);
    // Listed again onto a list another holder shares: the holder keeps the
    // block and its own holds of the items, and v's holds pass to its copy.
    space other = v;
    referencepoint(&other);
    space *first = items(v)[0].sub;
    list_symbols(&slot, t, '_');
    EXPECT_EQ(v.elements, u32(2 * many));
    EXPECT_NE(v.data_pointer, other.data_pointer);
    EXPECT_EQ(refcount(other.data_pointer), 1);
    EXPECT_EQ(items(v)[0].sub, first);
    EXPECT_EQ(refcount(first), 2);
    dereferencepoint(&other);
    EXPECT_EQ(refcount(first), 1);
    dereferencepoint(&v);
    freetable(t);
  }
}

}  // namespace
