// Data blocks: a header with a signed reference count, then the payload.
// Every pointer kept in a record designates the payload.
#pragma once

#include <csignal>
#include <cstddef>

#include "core/records.h"

// New block of `bytes` payload bytes, count 1, zero-filled. Out of storage
// is error 27 through exceptionjump.
void *newblock(size_t bytes);

// New block for `n` items of `each` bytes; a size that overflows is error 27.
void *newblock_n(u64 n, size_t each);
// The same without the clearing, for a caller that writes every byte of
// every item before anything reads the block.
void *newblock_unset(u64 n, size_t each);

// The payload bytes of the blocks now live, for the schedule of the
// collection of kept tables.
i64 bytes_in_use();

// Count of a block (-777 for null), payload size, and permanence.
i32 refcount(const void *payload);
size_t blocksize(const void *payload);
// The collection's mark on a block (front/table_collect.cpp): the cycle
// of full collections, 1 to OLD_MARK_CYCLES, in which it last weighed the
// block as old; 0 for a new block, or one resized since.
constexpr u32 OLD_MARK_CYCLES = (u32(1) << 17) - 1;
u32 old_mark(const void *payload);
void set_old_mark(const void *payload, u32 cycle);
// Blocks of `mark` (0 for none) let go of, or resized, are counted: the
// bytes that became old and have gone since (take_let_go reads them and
// starts again from 0).
void count_let_go(u32 mark);
i64 take_let_go();
void setcount(void *payload, i32 count);

// One reference more (only when the count is 0 or more).
void addref(void *payload);

// One reference less (only when the count is above 0); frees the block at 0
// and nulls the field that held it. A field whose block survives is not
// written: other units may be reading it.
void dropref_raw(void **field);
template <class T>
inline void dropref(T *&field) {
  void *p = const_cast<void *>(static_cast<const void *>(field));
  dropref_raw(&p);
  if (!p && field) field = nullptr;
}

// One reference less, for a holder that lets go of what the block holds
// itself: true when it was the last, and the block is then left at count 0
// for the caller, who frees it with free_block once that is done.
bool drop_is_last(void *payload);
void free_block(void *payload);

// What an item holds, decided here for every walk that takes, copies,
// releases or abandons items. Items of these kinds hold counts of their
// own (a nested value, or a record gathered as one, in a block of its
// own; octonion components; a file's name and operand); every holder of an
// array's items takes and lets go of them through walk_items. Other items
// hold nothing. The kinds are those whose marks make up OWNSREFS, so a
// value's flags say what its items hold (the count audit checks it).
constexpr bool item_holds(i32 kind) { return (kindbit(kind) & OWNSREFS) != 0; }
static_assert(OWNSREFS == (STRUCTURED | HASOCTONION | HASFILE));
static_assert(item_holds(SUBARRAY) && item_holds(OCTONION) && item_holds(KIND_FILE));

// Names: every holder of a scalar counts its item's name; an array counts
// the names of octonion and file items only, the others being the
// compiler's permanent names. A quaternion has no name slot.
constexpr bool item_named(const element &e) {
  return (e.attributes & ATTR_NAMED) && e.kind != QUATERNION;
}
constexpr bool array_counts_name(const element &e) {
  return item_named(e) && (e.kind == OCTONION || e.kind == KIND_FILE);
}

// The value a nested item holds; null for other items and for a record
// gathered as an item (an address, a FUNCTION value), which has no items.
inline space *nested_array(const element &e) {
  return e.kind == SUBARRAY && e.sub && e.sub->rank >= 0 ? e.sub : nullptr;
}
// Depths, whatever made the value: an array is one deeper than the deepest
// of its items (1 at least), a scalar of item e has item_depth(e). A
// record (an address, a FUNCTION value) holds no items: as a value held it
// has the depth of a scalar, and the item holding it counts as a simple
// one (its `depth` field is no depth: a FUNCTION keeps its arguments there).
inline i32 held_depth(const space &v) { return v.rank < 0 ? 0 : v.depth; }
inline i32 item_depth(const element &e) {
  const space *s = nested_array(e);
  return s ? s->depth + 1 : 0;
}

// One holder more, or less, of what an array's item holds.
void holditem(element *e);
void letgoitem(element *e);
// Whether the items of a value with these flags may hold counts: the
// walks trust the flags, which the count audit checks.
constexpr bool items_may_hold(u32 flags) { return (flags & OWNSREFS) != 0; }
// n items of a value with `flags` copied into an array block, each copy
// with holds of its own; and n items of such a value let go of.
void copyitems(element *dst, const element *src, u64 n, u32 flags);
void letgoitems(element *cells, u64 n, u32 flags);
// The kinds an array's item may have: every walk knows how to copy, move
// and release them.
constexpr bool item_known(i32 kind) { return (kind >= SUBARRAY && kind <= OCTONION) || kind == KIND_FILE; }
bool items_known(const element *cells, u64 n);
// The item of a scalar block becomes an item of an array of the holder
// that gave the block up: `sole` when that holder was the block's last, so
// that what the item holds passes over; else the array takes its own.
void scalar_item_to_array(element *e, bool sole);
// Moves the item of the scalar r (rank 0, or a record's first element) out
// as an array item that owns its references; r gives up its blocks.
element take_scalar_item(space *r);
// An item of an array overwritten in place by a simple result gives up
// what it holds in a block of its own: only an octonion's components can
// be, as a value of nested or file items always gets a new block. The
// name is the frame's to settle.
inline void letgo_components(element &d) {
  if (d.kind == OCTONION && d.o) {
    double *o = d.o;
    d.o = nullptr;
    dropref(o);
  }
}
// An item loses its name: the count its holder had of it (a scalar's
// holder's, or an array's for an octonion or a file) goes with it.
void unname_item(element *e, bool scalar_block);
// The same for an item about to be overwritten in place, which mostly
// has no name: the test stays inline on the hot loops.
inline void unname_overwritten(element &e, bool scalar_block) {
  if (e.attributes & ATTR_NAMED) [[unlikely]]
    unname_item(&e, scalar_block);
}
// The name of an item that its holder counts, or null.
inline char *counted_name(const element &e, bool scalar_block) {
  if (!e.name) return nullptr;
  return (scalar_block ? item_named(e) : array_counts_name(e)) ? e.name : nullptr;
}
// An octonion result written into d: into d's own block when d is an
// octonion written in place whose block is held once, else into a new
// block, d's old block then losing d's hold. Sets kind and payload.
void store_octonion(element &d, const double *v);
// A rule that rewrites an item, from its source into a new block or in
// place over the source: what the source holds is read before the rule
// runs (rewrite_begin) and settled after it (rewrite_end), so that the
// result's holder counts the result's name and an octonion block that the
// result no longer uses is let go of. Only named items and octonions
// rewritten in place need it; every other item takes the plain rule.
struct item_rewrite {
  char *name;     // the source's name, where its holder counts it
  double *block;  // the octonion block of a source rewritten in place
};
constexpr bool rewrite_settles(i32 kind, u16 attributes, bool in_place) {
  return (attributes & ATTR_NAMED) || (kind == OCTONION && in_place);
}
inline item_rewrite rewrite_begin(const element &s, bool scalar_block, bool in_place) {
  return {counted_name(s, scalar_block), in_place && s.kind == OCTONION ? s.o : nullptr};
}
void rewrite_end(const item_rewrite &r, const element &d, bool scalar_block, bool in_place);
// An item lent to a permanent block (count below 0), which holds nothing
// of it: no holder of that block counts its name.
inline void lend_item(element *block, const element &e) {
  if (block != &e) *block = e;
  block->attributes &= u16(~ATTR_NAMED);
}
// What an item holds is let go of before the item is overwritten in place
// by the one holder of its block: a scalar's block holds its contents once
// (its holders keep their counts of the name); an array's holder lets go
// of the name too where the array counts it, and the item keeps none.
void letgo_overwritten(element *e, bool scalar_block);
// An array's item copied into a scalar block of its own, for that
// scalar's one holder.
void hold_as_scalar_item(element *e);
// A copy of a scalar's item block: what the block holds once (a scalar's
// holders count the name themselves).
void hold_block_contents(element *e);

// A value as an item of an array of its holder: a scalar gives up its item
// (take_scalar_item); anything else (an array, an empty value, a record)
// becomes a nested item holding the value in a block of its own. The
// value's record is left empty.
element value_to_item(space *v);
// An item as a value of its own, with holds of its own: a nested item as
// its record, a simple one as a scalar in a block of its own. A nested
// item that holds no record is error 991.
space item_to_value(const element &e);
// A value as a nested item holding its record in a block of its own,
// whatever the value is (a scalar stays whole inside): `held` when given,
// a block made before anything that must not fail after the value is
// made. The value's record is left empty. A nested item carries no
// representation and no attributes, whatever made it and whatever item
// its cell held before, as a vector constant's nested items and the
// workspace text that gives them back do.
element nest_value(space *v, space *held = nullptr);
// An array's item moved into a scalar of its own, which takes over what
// the item holds; the scalar's holder counts its name. The array's slot is
// the caller's to overwrite.
space item_to_scalar(const element &e);
// The value of a nested item in a block that the item alone holds, so
// that it can be rewritten: a shared block is copied, and the item's hold
// of the record passes to the copy.
space *own_nested(element *e);
// A nested item whose value is a scalar becomes that scalar's item.
void unnest_scalar(element *e);
// A scalar's block becomes the block of a one-item array that v alone
// holds: the block itself when v held it alone, else a copy.
void scalar_block_to_array(space *v);

// The items of the value v (rank 0 or more) in a block that v alone
// holds, with room for `room` items at least, so that they can be written
// in place. A shared block is copied: v's holds of an array's items pass
// to the copy, and the copy of a scalar's block takes its own hold of what
// the item holds (the old block keeps its own).
element *private_items(space *v, u64 room = 0);
// The hold of the value v (rank 0 or more), as it stands, on its items'
// block let go of: what the items hold, by the block's rule (an array's
// holder its holds, a scalar's the block's contents with its last count),
// then the block. The shape and the record itself are left alone.
void letgo_block(space v);
// The same, v then holding `cells` instead (null, or items that already
// hold for v). Counts and flags are the caller's.
void replace_items(space *v, element *cells);
// A block of items being written, given up with the first n items: each
// is asked what it holds, as one not written yet holds nothing.
void letgo_written(element *cells, u64 n);
// A value whose items may be half made (a failed job's) let go of: its
// items are asked one by one, as its flags may not say yet what they
// hold. The record is left empty.
void letgo_unsettled(space *v);
// An item that its block's one holder overwrites in place with a simple
// item: what it holds goes, and its name too unless `keep_name` and the
// holder counts the name of a simple item (a scalar's holders do; an
// array counts none).
void overwrite_simple(element *e, bool scalar_block, bool keep_name);

// A FUNCTION value's body replaced by a private copy of it, whose header
// holds the old body: the value lets go of its own share of that body.
space *own_body(space *fn);

// Deep counting of what a record owns.
void referencepoint(space *v);
void dereferencepoint(space *v);
void referencedataelems(element *cells, u32 n);
void dereferencedataelems(element *cells, u32 n);
// A binding let go of by its last holder (a table, or a record that
// outlived the binding's table) goes empty first, since what it was set to
// may hold that holder in turn; it is left unset.
void empty_binding(space *binding);
// n holders' shares of what a VARIABLE or ADDRESS record caches (its
// scope and binding), taken or let go at once as n walks of the record
// take or let go of them; the name is left alone.
void count_shares(space *v, i32 n, bool add);
void referencefun(space *body);
void dereferencefun(space *body);

// Releases a compiled code block up to its END record.
void cleanup(space *code);

// Private copy of the body of a FUNCTION value.
space *copyfun(space *fn);

// Resize with copy-on-write: a shared or permanent block is copied.
void *Reallocate(void *payload, u64 size);

// Counted strings.
char *stringdup(const char *s);
char *stringcat(const char *a, const char *b);

// The mutex that guards every count change.
void lock_mp1();
void unlock_mp1();

// Set while the main thread is inside a count change or an allocation (a
// fault there ends the process), and the signal the handler holds for the
// machine's next record boundary (0 for none).
extern volatile sig_atomic_t in_critical;
extern volatile sig_atomic_t pending_signal;
