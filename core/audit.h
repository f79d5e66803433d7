// The count audit: at the end of every top-level chunk, every live block's
// count against the holders that the release walks find for it.
//
// Built with KALMET_AUDIT (on in Debug builds) and switched on at run time
// by the environment variable KALMET_AUDIT=1. The blocks that allocate and
// release keep live are registered (core/refderef.cpp); the walks that let
// go of what a record, a level or a table holds (walk_record, walk_body,
// walk_items, count_field; let_go_level, releasebinding, subwipe, hashwipe
// and kept_blocks::release) visit for the audit (core/visit.h), reporting
// every count they would change as a hold, so auditing and releasing share
// one definition of "holds". The registry hides the blocks' addresses from
// LeakSanitizer, which so sees what no one holds in an audited run too.
#pragma once

#include <cstddef>

#include "core/records.h"

#ifndef KALMET_AUDIT
#define KALMET_AUDIT 0
#endif

#if KALMET_AUDIT
// True when KALMET_AUDIT=1 was set for the session (read once).
bool audit_on();
#else
constexpr bool audit_on() { return false; }
#endif

// The audit's visitor is in force while it runs (core/visit.h); a scope
// rule broken at a chunk's end (a candidate that no root reaches, a level
// left in the chain), with the block it concerns, is a mismatch too.
void audit_scope_fault(const char *what, const void *at);

// Roots: the holds that follow are the root's, `base` the first of its
// `bytes` in slots of `stride` bytes (0 for a single pointer).
void audit_root(const char *label, const void *base, size_t bytes, size_t stride);

// The roots that the symbol tables and the compiler keep.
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
