// Symbol tables (Pearson-hashed buckets) and the scope chain.
#pragma once

#include <cstdio>

#include "core/audit.h"
#include "core/globals.h"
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

// A level's `kept`: the list of levels kept to the session's end holds a
// count on it; its table is being emptied by a rule of that list (an
// emptying it sets off must not start it again).
constexpr i32 LEVEL_KEPT = 1;
constexpr i32 LEVEL_WIPING = 2;

struct scope_rec {
  bucket *table;  // null: searches pass over this level
  i32 use_count;  // -1 for a root scope
  i32 owns_table; // the level counts its table (CONTEXT's own, a call's)
  i32 popped;     // an owning level out of the chain: no record's cache of it holds
  i32 kept;       // LEVEL_KEPT, LEVEL_WIPING
  scope_rec *parent;
  scope_rec *child;
  scope_rec *root;
};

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

// Set while the table rules below run in the count audit's mode: each
// count they would let go of is a holder instead (audit_hold), and what
// goes with a block's last count is walked once (audit_once). Levels,
// bindings, tables and kept lists so have one definition of "holds".
#if KALMET_AUDIT
extern bool table_auditing;
#else
constexpr bool table_auditing = false;
#endif

// A table rule's change of the count `field` holds, in the audit's mode:
// a holder of the block, whose contents of `kind` (what goes with its
// last count) are walked once. False when the rule is to change it.
template <class T>
inline bool audited(T *const &field, audit_kind kind = AUDIT_PLAIN) {
  if (!table_auditing) return false;
  if (field) {
    audit_hold(&field, field);
    if (kind != AUDIT_PLAIN) audit_once(field, kind);
  }
  return true;
}

// One count that `field` holds let go of, or, in the audit's mode, a holder.
template <class T>
inline void let_go_count(T *&field, audit_kind kind = AUDIT_PLAIN) {
  if (!audited(field, kind)) dropref(field);
}

// Names handed to hashtab, smallhashtab and meaning are counted strings whose
// reference the caller hands over; the others only read the name.
bucket *makehashtab();
bucket *makesmallhashtab();
scope_rec *makemeaning(bucket *table);
bucket *hashtab(bucket *table, char *name);
bucket *smallhashtab(bucket *table, char *name);
bucket *checkhash(bucket *table, const char *name);
bucket *checksmallhash(bucket *table, const char *name);
bucket *getsymandtab(scope_rec *scope, const char *name, bucket **found_in, bucket *stop_table);
bucket *checkmeaning(scope_rec *scope, const char *name);
bucket *checksym_until(scope_rec *scope, const char *name, bucket *stop_table);
bucket *meaning(scope_rec *scope, char *name, bucket **found_in);
// Levels and tables are counted blocks, and these rules keep them:
// - the chain holds a level from its push to its pop; so does every level
//   whose parent it is, every record that caches it (once per holder of
//   the body the record lies in) and every FUNCTIONEND whose definition
//   ended in it;
// - a level that owns its table (a context's, a call's, a chunk's) holds
//   one count on it for its whole life, popped or not, so that a table a
//   live level designates is never freed or reused;
// - the last count of a level goes through let_go_level, which lets go of
//   its parent and its own table; the last count of a table through
//   drop_table, which takes its bindings first.
scope_rec *pushtable(scope_rec *scope, bucket *table);
// A level with a new table of its own, released when the level leaves
// the chain.
scope_rec *pushowntable(scope_rec *scope, bucket *table);
// The level a call of a function runs in: its table pushed on `scope`.
// A new level owns a count on the table, since the level may stay pushed
// (or cached) after the function, which may be the table's last holder,
// has gone.
scope_rec *pushcalltable(scope_rec *scope, bucket *table);
scope_rec *popsymtabs(scope_rec *scope);
// The innermost level reached from `scope` through the children, never
// into `outside` (a level that was there before the run that asks).
scope_rec *innermost_from(scope_rec *scope, const scope_rec *outside);
// The count `held` holds on a level let go of; true when it was the last
// and the level went.
bool let_go_level(scope_rec *const &held);
// A level's count is never let go of as a plain block's.
template <>
void dropref<scope_rec>(scope_rec *&) = delete;
// One count less on a table; the last takes its bindings with it.
void drop_table(bucket *table);
scope_rec *pushsymtabs(scope_rec *scope, scope_rec *child);
// Takes a level that a definition made for its local names out of the
// chain: its parent is innermost again and no longer designates it.
void detach_level(scope_rec *scope);
// Releases a level made for a definition (detached): its table, when no one
// else holds it, with its bindings, and the level itself.
void release_level(scope_rec *scope);
// Blocks kept for the end of the session, each with a count of the list's
// own, which `let_go` lets go of (given the list's slot). A sweep lets go
// of those that the list alone still holds; keep sweeps when the list is
// full, before it grows. Letting one go may keep others: those land at the
// end meanwhile and are reached in turn, never by a sweep of their own.
// Zero-initialised, as a static is.
template <class T, auto let_go>
struct kept_blocks {
  T **at;
  u32 count, room;
  bool sweeping;

  void sweep() {
    if (sweeping) return;
    sweeping = true;
    u32 n = 0;
    for (u32 k = 0; k < count; ++k) {
      T *o = at[k];
      if (refcount(o) == 1)
        let_go(o);
      else
        at[n++] = o;
    }
    count = n;
    sweeping = false;
  }

  void keep(T *b) {
    if (count == room) sweep();
    if (count == room) {
      u32 more = room ? 2 * room : 16;
      at = static_cast<T **>(Reallocate(at, u64(more) * sizeof(T *)));
      room = more;
    }
    addref(b);
    at[count++] = b;
  }

  // In the audit's mode every count of the list is a holder, and the list
  // stays as it is.
  void release() {
    sweeping = true;
    for (u32 k = count; k > 0;) {
      --k;
      if (!table_auditing) count = k;
      let_go(at[k]);
      if (!table_auditing) k = count;
    }
    sweeping = false;
    let_go_count(at);
    if (table_auditing) return;
    at = nullptr;
    room = 0;
  }
};

// Empties the tables of kept levels (at the end of a session): their
// bindings may hold the holders of the levels in turn.
void wipe_kept_tables(const kept_blocks<scope_rec, let_go_level> &levels);
// A kept list of levels as a root of the count audit.
void audit_kept_levels(const char *label, kept_blocks<scope_rec, let_go_level> &list);

void forgethash(bucket *entry);
void hashwipe(bucket *table);
// Empties the values whose bindings went while records still held them
// (at the end of a session, once the tables are wiped).
void release_orphans();
// Empties the tables of popped levels that records or functions still
// held when they left the chain, and lets go of them (at the end of a
// session, once the tables are wiped).
void release_popped_levels();
// Keeps a level out of the chain, with its table, to be emptied at the end
// of the session (a definition's own level is kept from the definition's
// end on: a function set into its own table holds the table in a cycle
// that no chain reaches). A level kept already is kept once; when the
// list and the caller's count are all that hold it, the last function
// that named its table is going, and the table is emptied now.
void keep_level_to_end(scope_rec *level);
void subwipe(bucket *entry);
int strcomp(const char *a, const char *b);
int stringcmp(const char *a, const char *b);

// True for an entry that holds a binding.
inline bool occupied(const bucket *b) { return b && b->name && b->name[0]; }

// The index origin and the comparison tolerance, read by the item's kind
// (an integer #CT is converted; no items give 1 and 0).
i64 index_origin(const space *quads);
double comparison_tolerance(const space *quads);

// Workspace text and symbol listings.
void remember(FILE *f, scope_rec *scope);
// The error a workspace text of scope would hit (a name that cannot be
// quoted, a value with no re-readable form), or 0: asked before the file
// is touched.
int workspace_refusal(scope_rec *scope);
void list_symbols(space **result_slot, bucket *table, char c);
