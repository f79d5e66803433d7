// Symbol tables (Pearson-hashed buckets) and the scope chain.
#pragma once

#include <cstdio>

#include "core/visit.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/records.h"
#include "core/refderef.h"

constexpr u32 LARGETABLE = 65536;
constexpr u32 SMALLTABLE = 256;
constexpr i32 TABLE_LARGE = 0;
constexpr i32 TABLE_SMALL = 4;

// On 64 bits a bucket is 32 bytes (three pointers and the kind).
struct bucket {
  char *name;      // counted string; a free entry holds the shared empty name
  space *value;    // counted block holding one space; null in a free entry
  bucket *next;    // counted block of one bucket; null in a free entry
  i32 table_kind;  // TABLE_LARGE or TABLE_SMALL
};

// A level of the scope chain. It holds one count on its table and one on
// its parent.
// Every member has its initial value, so that an array of levels is
// zero-filled at start, not initialised level by level.
struct scope_rec {
  bucket *table = nullptr;  // null: searches pass over this level
  i32 use_count = 0;        // -1 for a root scope; pushes of the same table counted
  scope_rec *parent = nullptr;
  scope_rec *child = nullptr;
  scope_rec *root = nullptr;
  bool on_chain = false;  // pushed, and not yet taken out of the chain (chain_levels)
};

// The root level of the chain from `s`: `s` itself for a root (or null).
template <class S>
inline S *root_level(S *s) {
  return s && s->root ? s->root : s;
}
// The global table of the chain from `s`: its root's table.
inline bucket *root_table(const scope_rec *s) {
  const scope_rec *r = root_level(s);
  return r ? r->table : nullptr;
}

// Visits the tables of the chain from `scope`, innermost first, up to its
// root's table; stops where visit returns true, and says whether it did.
template <class F>
bool each_chain_table(const scope_rec *scope, F &&visit) {
  const bucket *last = scope && scope->root ? scope->root->table : nullptr;
  for (const scope_rec *s = scope; s; s = s->parent) {
    if (!s->table) continue;
    if (visit(s->table)) return true;
    if (s->table == last) break;
  }
  return false;
}

extern const unsigned char rand8[256];

// The global table, its root scope, and the fixed entries of #IO and #CT
// (entries QUAD_IO and QUAD_CT, parallel to quads; the others are unused).
// A lookup of #IO or #CT gives the quads record a block count of 999999999,
// kept in the block-header position before it, that is in the last 16 bytes
// of the unused quads[QUAD_IO - 1] and quads[QUAD_CT - 1]: those two records
// must never be walked or released.
extern bucket *memory;
extern scope_rec *variables;
extern bucket fixedsyms[QUADS];

// The table rules below in visiting mode (core/visit.h): each count they
// would let go of is a hold instead, and what goes with a block's last
// count is walked once. Levels, bindings, tables and kept lists so have
// one definition of "holds".
// The change of the count `field` holds, for the visitor in force: a hold
// of the block, whose contents of `kind` (what goes with its last count)
// are walked once. False when the rule is to change it.
template <class T>
inline bool visited(T *const &field, contents_kind kind = CONTENTS_PLAIN) {
  if (!visiting()) return false;
  if (field) {
    visit_hold(&field, field);
    if (kind != CONTENTS_PLAIN) visit_once(field, kind);
  }
  return true;
}

// One count that `field` holds let go of, or, when visiting, a hold.
template <class T>
inline void let_go_count(T *&field, contents_kind kind = CONTENTS_PLAIN) {
  if (!visited(field, kind)) dropref(field);
}

// Names handed to hashtab, smallhashtab and meaning are counted strings whose
// reference the caller hands over; the others only read the name.
bucket *makehashtab();
bucket *makesmallhashtab();
scope_rec *makemeaning(bucket *table);
bucket *hashtab(bucket *table, char *name);
bucket *smallhashtab(bucket *table, char *name);
bucket *checkhash(bucket *table, const char *name);
// The head of the table that a name's chain starts at.
const bucket *head_of_name(const bucket *table, const char *name);
bucket *checksmallhash(bucket *table, const char *name);
bucket *getsymandtab(scope_rec *scope, const char *name, bucket **found_in, bucket *stop_table);
// The chain a definition holds: the level its definition ended in, and its
// own table (null where the body made none and shares the table of the
// code around it: its maker's, a context's, a chunk's).
struct definition_chain {
  const scope_rec *level;
  const bucket *own;
};
// The chain of the function whose body block starts at `header` (its
// FUNCTIONEND's); none for null or a code block that is no body.
definition_chain definition_of(const space *header);
// What a call of the function whose body block starts at `header` does to
// the caller's chain: the one rule of the machine's call, EACH, MASK and
// SAVE's judgement. The table of the function's definition level (its
// own, or its maker's or context's, or the global one) goes on the chain,
// innermost for the callee and, after the call, for the caller too; where
// that table is innermost already only its level's count is raised. A
// level the caller pushed for its last call (`callee`; null for EACH and
// MASK, which pop what they push) gives way first while it is innermost
// and counted once, so a loop of calls keeps one level.
struct call_push {
  bucket *table;  // null: the chain stays as it is
  bool replaces;  // the caller's last callee level goes first
};
call_push call_of(const space *header, const scope_rec *scope, const scope_rec *callee);
// The binding a name record reaches now, never what it holds: a plain
// name's (by the tag lookup_tag gives) is the global table's; any other's
// (_, $, ., a label) is the first along the run's chain from `scope`, then
// along the definition's chain. A read takes the first set binding, a
// write the first of any kind; on the definition's chain an unset binding
// of its own table counts for neither, being one its compile made and no
// run set (a body run without its table, by DIP, LOOP or RESULT, binds the
// name anew where the run is).
// `cacheable` (when given) tells that the run's chain gave it without
// passing an unset binding first: a later set of that one would change
// what a read finds. Resolution, boundrecord and SAVE's refusal all ask it.
space *reached_binding(const scope_rec *scope, definition_chain defined, u16 tag, const char *name, bool reading,
                       bool *cacheable = nullptr);
// The binding an address value reaches now: the one it carries while that
// is live, else what its name reaches (an address AT made is looked up as
// AT looks its key up).
space *address_binding(const scope_rec *scope, definition_chain defined, const space &address, bool reading);
// Where a name that nothing binds is bound, as its first use binds it: a
// plain or _ name in the global table, any other in the innermost table
// from `scope`. Takes over the caller's reference on `name`.
bucket *bind_anew(scope_rec *scope, u16 tag, char *name);
// Whether AT looks a key up along the chain (a prefix after its first
// character) rather than in the global table.
bool key_along_chain(const char *key);
// The scope tag a name record or a named address is looked up by: its own,
// but for an address AT made, the tag of the lookup AT made, and for a word
// that shadowed an instruction by a meaning its compile found along the
// chain (CHAINWORD), a lookup along the chain.
u16 lookup_tag(const space &record);
bucket *checkmeaning(scope_rec *scope, const char *name);
bucket *checksym_until(scope_rec *scope, const char *name, bucket *stop_table);
bucket *meaning(scope_rec *scope, char *name, bucket **found_in);
// Scopes are held by their holders, each with one count:
// - a level holds its table and its parent;
// - a name record (VARIABLE, ADDRESS, LABEL) holds the table that was
//   current where its binding was found (`table`, the key of its cache),
//   and, with the binding it caches, the table that binding lives in (the
//   binding's home);
// - a FUNCTIONEND holds the level its definition ended in, and a
//   definition's own table as its value;
// - a run holds every level it pushed and lets go of each when it ends, on
//   every path (its END, RETURN, an error, a jump out of it);
// - a table is emptied when its last count goes, once (drop_table).
// A table that outlives the run which made it current (a function's own,
// a context's, a chunk's, a caller's that a function defined there
// names) may, through the functions bound in it, hold its own holders; so
// may a binding that records held when its table forgot it (an orphan).
// Both are kept as candidates, and the collection of candidates
// (front/table_collect.cpp) empties those that only a cycle holds, which
// breaks the cycle.
// scope_names says which tables a record names: the holders' walks, the
// collection and the count audit all ask it.
scope_rec *pushtable(scope_rec *scope, bucket *table);
// A level for a new table, whose one count the level takes over.
scope_rec *push_new_table(scope_rec *scope, bucket *table);
// One push of the level undone: the last takes it out of the chain.
scope_rec *popsymtabs(scope_rec *scope);
// A level that one push made (use count 1) taken out of the chain whole.
scope_rec *pop_level(scope_rec *scope);
// The innermost level reached from `scope` through the children, never
// into `outside` (a level that was there before the run that asks).
scope_rec *innermost_from(scope_rec *scope, const scope_rec *outside);
// The count that the run or the compiler that pushed a level holds on it
// let go of: a table that outlives that run is kept (keep_table).
void let_go_pushed_level(scope_rec *scope);
// The count `held` holds on a level let go of; true when it was the last
// and the level went.
bool let_go_level(scope_rec *const &held);
// A level's count is never let go of as a plain block's.
template <>
void dropref<scope_rec>(scope_rec *&) = delete;
// One count less on a table; the last takes its bindings with it, and so
// does the last but the kept list's.
void drop_table(bucket *table);
// The count `held` holds on a table let go of, or, when visiting, a hold
// whose bindings are walked once; true when it was the last and the table
// went.
bool let_go_table(bucket *const &held);
scope_rec *pushsymtabs(scope_rec *scope, scope_rec *child);
// The level `child` leaves the chain below `parent`: a parent that
// designated it is innermost again (a level without a child is its own).
void unlink_child(scope_rec *parent, const scope_rec *child);
// Takes a level that a definition made for its local names out of the
// chain: its parent is innermost again and no longer designates it. The
// level still holds its parent: the definition's chain, along which the
// function looks up what the chain of its run does not bind.
void detach_level(scope_rec *scope);
// Releases a level made for a definition (detached), with its table when
// no one else holds it.
void release_level(scope_rec *scope);

// A binding: the space a name is bound to, and the table it lives in.
// Its home outlives it in that table: whoever holds the binding from
// outside the table holds the home as well. Once its table has let go of
// it, it is forgotten: no name reaches it any more.
struct binding_block {
  space value;
  bucket *home;
  // The head of the global table its name falls in (as that table hashes
  // it, whatever table it lives in).
  u32 global_head;
  bool forgotten;
  // Forgotten and kept, it has survived one collection, or two.
  bool aged, old;
  // Counted in outside_bindings while its table holds it.
  bool outside;
};

// For each head of the global table, how many bindings of the names that
// fall there the other tables hold; and for each such name, the tables
// that bind it. A binding of the global table is the first binding of its
// name along every chain when no other table binds that name, or when
// none that does is on a chain at all (chain_levels): a cached read of it
// then needs no walk of the chain to know that no nearer table binds the
// name. The check is of the name itself, never only of its head.
extern u32 outside_bindings[LARGETABLE];
bool bound_on_a_chain(const binding_block *global, const char *name);
inline bool bound_only_globally(const binding_block *b, const char *name) {
  return outside_bindings[b->global_head] == 0 || !bound_on_a_chain(b, name);
}

// Whether a binding is a block of its own: a system variable is none.
inline bool is_binding_block(const space *binding) {
  return binding && !(binding >= quads && binding < quads + QUADS);
}
// Where a binding keeps its home (null for a system variable).
inline bucket **binding_home_slot(space *binding) {
  return is_binding_block(binding) ? &reinterpret_cast<binding_block *>(binding)->home : nullptr;
}
// The table a binding lives in (its home), or null for a system variable.
inline bucket *binding_home(const space *binding) {
  return is_binding_block(binding) ? reinterpret_cast<const binding_block *>(binding)->home : nullptr;
}
// Whether a binding is still in its table: false once forgotten (a wipe of
// its table, FORGET), even when records still hold it.
inline bool binding_live(const space *binding) {
  return !is_binding_block(binding) || !reinterpret_cast<const binding_block *>(binding)->forgotten;
}
// A record's hold of a binding: the binding and its home.
void hold_binding(space *binding);

// How a record holds scopes. A name record (VARIABLE, ADDRESS, LABEL; not
// an address of a stack slot) holds its binding in `data_pointer`, and
// with it the binding's home, and in `table` its cache key: the table
// current where the binding was found. A FUNCTIONEND holds the
// definition's own table in `data_pointer` and the level its definition
// ended in in `scope`. Other records hold none. The holders' walks (and
// with them the collection and the count audit) and the moves of a cache
// all ask this one function.
enum scope_hold_kind { HOLDS_NO_SCOPE, HOLDS_BINDING, HOLDS_DEFINITION };
inline scope_hold_kind scope_hold(const space &r) {
  switch (r.rank) {
    case ADDRESS:
      return r.flags & ISLOCAL ? HOLDS_NO_SCOPE : HOLDS_BINDING;  // or a stack slot
    case VARIABLE:
    case LABEL:
      return HOLDS_BINDING;
    case OPERATOR:
      return opcode_of(r) == OP_FUNCTIONEND ? HOLDS_DEFINITION : HOLDS_NO_SCOPE;
    default:
      return HOLDS_NO_SCOPE;
  }
}

// The tables a record names, each with the binding it reaches there (null
// where the table is named whole): a name record's cache key and its
// binding's home; a FUNCTIONEND's own table and its level's table.
template <class F>
void scope_names(const space &r, F &&visit) {
  const space *none = nullptr;
  switch (scope_hold(r)) {
    case HOLDS_BINDING: {
      auto *binding = static_cast<const space *>(r.data_pointer);
      if (!binding) return;
      if (r.table) visit(r.table, none);
      if (bucket *home = binding_home(binding)) visit(home, binding);
      return;
    }
    case HOLDS_DEFINITION:
      if (r.data_pointer) visit(static_cast<bucket *>(r.data_pointer), none);
      if (r.scope && r.scope->table) visit(r.scope->table, none);
      return;
    case HOLDS_NO_SCOPE:
      return;
  }
}

// Candidates of the collection: a table that outlives the run which made
// it current, and a binding that went while records still held it.
// Each is kept once, with a count of the list's own.
void keep_table(bucket *table);
void keep_orphan(space *binding);
// What becomes old after a promotion is weighed where it does: a value
// stored into a binding of an old table (weighed at the chunk's end, once
// however many stores there were), or a new binding made there (each
// block once per cycle of full collections, as a promotion weighs what it
// reaches), so that old garbage made by stores waits no longer than
// promoted garbage does.
void weigh_old(const void *block);
void weigh_bound(space *binding);
// An old table let go of by a holder it had when a collection last saw it
// (its count below that one's): the next young collection looks at it
// again, since that may have been its last holder from outside. Holders
// that come and go (a call's) leave its count where they found it.
void table_let_go(bucket *table);
// At a chunk's end, when one is due: those that only the lists hold go,
// and those that only candidates hold are emptied. Costs nothing when
// none was added.
void collect_tables();
// A collection of the young candidates now, the old taken as live.
void collect_young();
// A full collection now, whatever the candidates added.
void collect_now();
// The same schedule with its thresholds scaled down, for the tests: a
// young collection at every chunk's end while there are young candidates,
// a full one once little has become old, and lists that start with one
// slot. Set before the first candidate is kept.
void collect_often();
// At the session's end: every candidate is emptied, then let go of.
void release_kept();
// The holds that collections have met so far (what they cost), and the
// records the last collection's trial made (what it held meanwhile).
u64 collection_holds_visited();
u64 collection_trial_records();
// The lists as roots of the count audit; after a collection, every
// candidate must be reached from the other roots.
void audit_kept_roots();
void audit_kept_reached(bool (*reached)(const void *block));

// Blocks kept with a count of the list's own, which `let_go` lets go of
// (given the list's slot). A sweep lets go of those that the list alone
// still holds; keep sweeps when the list is full, before it grows. Letting
// one go may keep others: those land at the end meanwhile and are reached
// in turn, never by a sweep of their own. The first `old` have survived
// two collections, or one with young survivors that held much (the old
// generation), the rest are young; a sweep keeps that order. While a
// collection reads the list (`reading`), a keep only appends: a sweep then
// would let go of entries the collection still reads. Zero-initialised, as
// a static is.
// The room a list of candidates starts with (fewer when the collections
// are made to run often, so that lists fill).
extern u32 kept_first_room;

template <class T, auto let_go>
struct kept_blocks {
  T **at;
  u32 count, room, old;
  bool sweeping, reading;

  // Those from `from` on.
  void sweep(u32 from = 0) {
    if (sweeping) return;
    sweeping = true;
    u32 n = from, old_left = old < from ? old : from;
    for (u32 k = from; k < count; ++k) {
      T *o = at[k];
      if (refcount(o) == 1) {
        let_go(o);
        continue;
      }
      if (k < old) ++old_left;
      at[n++] = o;
    }
    count = n;
    old = old_left;
    sweeping = false;
  }

  void keep(T *b) {
    if (count == room && !reading) sweep();
    if (count == room) {
      u32 more = room ? 2 * room : kept_first_room;
      at = static_cast<T **>(Reallocate(at, u64(more) * sizeof(T *)));
      room = more;
    }
    addref(b);
    at[count++] = b;
  }

  // When visiting, every count of the list from `from` on is a hold, and
  // the list stays as it is; otherwise the whole list goes (`from` is 0).
  void release(u32 from = 0) {
    sweeping = true;
    for (u32 k = count; k > from;) {
      --k;
      if (!visiting()) count = k;
      let_go(at[k]);
      if (!visiting()) k = count;
    }
    sweeping = false;
    let_go_count(at);
    if (visiting()) return;
    at = nullptr;
    room = old = 0;
  }
};

void forgethash(bucket *entry);
void hashwipe(bucket *table);
// A binding that went while records still held it, left unset: the kept
// list's count of it let go of, and with the last its value.
void empty_orphan(space *const &held);
void subwipe(bucket *entry);
int strcomp(const char *a, const char *b);
int stringcmp(const char *a, const char *b);

// True for an entry that holds a binding.
inline bool occupied(const bucket *b) { return b && b->name && b->name[0]; }

// The heads of a table that have ever held a binding, one bit each, after
// its buckets; a large table has one bit more for each word of those.
// Then one word of marks.
constexpr size_t head_bits_bytes(i32 kind) {
  return kind == TABLE_SMALL ? SMALLTABLE / 8 : LARGETABLE / 8 + LARGETABLE / 64 / 8;
}
constexpr size_t table_tail_bytes(i32 kind) { return head_bits_bytes(kind) + sizeof(u64); }
inline u64 *head_bits(const bucket *table) {
  u32 n = table->table_kind == TABLE_SMALL ? SMALLTABLE : LARGETABLE;
  return reinterpret_cast<u64 *>(const_cast<bucket *>(table) + n);
}
// The table's marks: TABLE_KEPT while the kept list holds it,
// TABLE_AGED once it has survived a collection there, TABLE_OLD once it
// is in the old generation, TABLE_WIPING while its bindings are let go of,
// TABLE_LOOSE once, old, it has lost a holder it had when a collection
// last saw it, TABLE_STORED once, old, it has been stored into since the
// last chunk's end. The high half holds that count (seen_count); the bits
// from CHAIN_LEVEL on below it, how many of its levels are on a chain.
constexpr u64 TABLE_KEPT = 1;
constexpr u64 TABLE_WIPING = 2;
constexpr u64 TABLE_AGED = 4;
constexpr u64 TABLE_OLD = 8;
constexpr u64 TABLE_LOOSE = 16;
constexpr u64 TABLE_STORED = 32;
constexpr u64 CHAIN_LEVEL = 64;
inline u64 &table_marks(const bucket *table) {
  return head_bits(table)[head_bits_bytes(table->table_kind == TABLE_SMALL ? TABLE_SMALL : TABLE_LARGE) / 8];
}
inline i32 seen_count(const bucket *table) { return i32(table_marks(table) >> 32); }
// How many levels of the table are on a chain: made by a push, not yet
// popped, detached or gone. A table with none is on no run's chain.
inline u32 chain_levels(const bucket *table) { return u32(table_marks(table) & 0xFFFFFFFFu) / u32(CHAIN_LEVEL); }
inline void set_seen_count(const bucket *table, i32 count) {
  u64 &m = table_marks(table);
  m = (m & 0xFFFFFFFFu) | (u64(u32(count)) << 32);
}
// Whether a binding lives in an old table (its value is old then).
inline bool in_old_table(const space *binding) {
  const bucket *home = binding_home(binding);
  return home && (table_marks(home) & TABLE_OLD);
}
inline void mark_head(bucket *table, u32 at) {
  u64 *bits = head_bits(table);
  bits[at / 64] |= u64(1) << (at % 64);
  if (table->table_kind != TABLE_SMALL) bits[LARGETABLE / 64 + at / 4096] |= u64(1) << (at / 64 % 64);
}

// Every head of a table that has ever held a binding: visit(head). A
// chain starts only at such a head.
template <class F>
void each_head(bucket *table, F &&visit) {
  const u64 *heads = head_bits(table);
  auto word = [&](u32 w) {
    for (u64 bits = heads[w]; bits; bits &= bits - 1) visit(table + w * 64 + u32(__builtin_ctzll(bits)));
  };
  if (table->table_kind == TABLE_SMALL) {
    for (u32 w = 0; w < SMALLTABLE / 64; ++w) word(w);
    return;
  }
  const u64 *words = heads + LARGETABLE / 64;
  for (u32 s = 0; s < LARGETABLE / 4096; ++s)
    for (u64 bits = words[s]; bits; bits &= bits - 1) word(s * 64 + u32(__builtin_ctzll(bits)));
}

// Every entry of a table that holds a binding: visit(entry).
template <class F>
void each_binding(const bucket *table, F &&visit) {
  each_head(const_cast<bucket *>(table), [&](const bucket *e) {
    for (; e; e = e->next)
      if (occupied(e)) visit(e);
  });
}

// The index origin and the comparison tolerance, read by the item's kind
// (an integer #CT is converted; no items give 1 and 0).
i64 index_origin(const space *quads);
double comparison_tolerance(const space *quads);

// Workspace text and symbol listings.
void remember(FILE *f, scope_rec *scope);
// The error a workspace text of scope would hit (a name that cannot be
// quoted, a value with no re-readable form, bound or among the stack's
// values from `from` to `to` when `from` is set), or 0: asked before the
// file is touched.
int workspace_refusal(scope_rec *scope, const space *from, const space *to);
void list_symbols(space **result_slot, bucket *table, char c);
