// The count audit: at the end of every top-level chunk, every live block's
// count against the holders that the release walks find for it.
//
// Built with KALMET_AUDIT (on in Debug builds) and switched on at run time
// by the environment variable KALMET_AUDIT=1. The blocks that allocate and
// release keep live are registered (core/refderef.cpp); the walks that let
// go of what a record, a level or a table holds (walk_record, walk_body,
// walk_items, count_field; let_go_level, releasebinding, subwipe, hashwipe
// and kept_blocks::release) run in an audit mode that calls audit_hold for
// every count they would change, so auditing and releasing share one
// definition of "holds". The registry hides the blocks' addresses from
// LeakSanitizer, which so sees what no one holds in an audited run too.
#pragma once

#include <cstddef>

#include "core/records.h"

struct bucket;
struct scope_rec;

#ifndef KALMET_AUDIT
#define KALMET_AUDIT 0
#endif

#if KALMET_AUDIT
// True when KALMET_AUDIT=1 was set for the session (read once).
bool audit_on();
#else
constexpr bool audit_on() { return false; }
#endif

// What a block holds once, whoever holds it (its last holder lets go of
// it), or what every holder of it walks once more.
enum audit_kind : int {
  AUDIT_PLAIN,    // holds nothing the walks count
  AUDIT_BINDING,  // one space: its value's contents (once)
  AUDIT_ITEM,     // a scalar's item: what the item points to (once)
  AUDIT_COPY,     // a private copy of a body: its header's hold (once)
  AUDIT_LEVEL,    // a scope_rec: its parent and its own table (once)
  AUDIT_TABLE,    // a bucket array: entries, chains, names, bindings (once)
  AUDIT_CHAIN,    // one bucket of a chain (once)
  AUDIT_BODY,     // a body's records (walked by every holder)
  AUDIT_ITEMS,    // a value's items (walked by every holder)
  AUDIT_SUB       // a nested item's record (walked by every holder)
};

// Called by the walks in audit mode. `field` is where the pointer lies
// (its path is read from it), `block` what it designates.
void audit_hold(const void *field, const void *block);
// A pointer that holds no count but must designate a live block (a
// level's table of another's, its root).
void audit_designates(const void *field, const void *block);
// The block's once-held contents are walked, the first time it is met.
void audit_once(const void *block, audit_kind kind);
// A block whose contents every holder walks: true when they are to be
// walked now (the first walk; audit_leave follows), false when they have
// been already (the walk is counted once more).
bool audit_enter(const void *block, audit_kind kind);
void audit_leave();
// A scope rule broken at a chunk's end (a kept table that no root
// reaches, a level left in the chain), with the block it concerns.
void audit_scope_fault(const char *what, const void *at);
// An item of an unknown kind met by a walk.
void audit_bad_item(const void *item);
// An array value whose flags say `said` of what its items hold, and whose
// items hold `held` (both within OWNSREFS): a difference either way is a
// mismatch, as the walks trust the flags.
void audit_flags(const space *v, u32 said, u32 held);
// What the items of v hold, as flags, once per items block in an audit.
u32 audit_held_flags(const space *v);

// Roots: the holds that follow are the root's, `base` the first of its
// `bytes` in slots of `stride` bytes (0 for a single pointer).
void audit_root(const char *label, const void *base, size_t bytes, size_t stride);

// The walks in audit mode (core/refderef.cpp).
void audit_record(space *v);
void audit_item(element *e);
void audit_copy(space *body);
// The rules of levels and tables (front/symtab.cpp) in the audit's mode,
// and the roots that the symbol tables and the compiler keep.
void audit_level(scope_rec *s);
void audit_table(bucket *t);
void audit_chain(bucket *b);
void audit_symtab_roots();
void audit_fill_roots();

// The registry of live blocks (core/refderef.cpp): each with its count
// and size, under the registry's lock.
void audit_each_block(void (*visit)(const void *payload, int count, size_t size, void *data), void *data);

// One audit, at the end of a top-level chunk: a line on stderr for each
// mismatch, "count audit mismatch: KIND of N bytes, count C, holders H,
// first held at PATH" (or "not reached"); a block reached as two kinds is
// one too. At the session's end, after its release, one more audit, in
// which every live block is a mismatch ("..., live after the session's
// release") but the permanent ones (a negative count) and those held by
// the roots kept for the process (the compiler's name buffer, the fixed
// entries' names); then, on a line of its own, "count audit: C chunks, B
// blocks, M mismatches": the chunks audited, the blocks still live, and
// the mismatches of all.
void audit_chunk();
void audit_session_end();
