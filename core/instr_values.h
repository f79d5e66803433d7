// Value-building helpers shared by the inline structural, selection and
// name instructions.
#pragma once

#include "core/records.h"

// Deepest nesting ENCLOSE builds: the reference walks recurse once per
// level, and a deeper value would overflow the processor stack.
constexpr i32 MAXNESTING = 4096;

// A shape block of `rank` integer elements (REPR_NUMBER), all `fill`.
element *newshape(u32 rank, i64 fill);
// The integer of axis k.
inline i64 axis(const space &v, u32 k) { return shape(v)[k].i; }
// Sets `elements` and the index fields for n items.
void setelements(space &v, u32 n);
// The shape-class flags that a value of `rank` and n items carries.
u32 shapeclass(i32 rank, u32 n);
// An integer scalar (ISSCALAR, HASINTEGER, one item in a new block).
space intscalar(i32 value, u16 representation);
// A real scalar (ISSCALAR, HASREAL).
space realscalar(double value, u16 representation);
// The depth of an array of n items: 1, or one more than the deepest nested
// value an item holds (item_depth).
i16 itemsdepth(const element *e, u64 n);
// The depth v gives the array it becomes or joins: a scalar counts as the
// one-item vector of its item.
i16 arraydepth(const space &v);
// Kind marks, STRUCTURED, ISSTRUCTURE and COMPLEXED recomputed from the
// items (nested ones count for no kind of COMPLEXED); `depth`
// becomes 1, or one more than the deepest nested item.
void recomputekinds(space &v);
// Whether the items of a value with these flags may differ from one another
// in kind or hold counts: nested items, two kinds (MIXED), a file beside
// other items (a file is no kind of COMPLEXED's count, so a vector of
// numbers and a file is not MIXED) or octonions. A value of one plain kind
// is none of these: every selection of its items has its kind marks.
constexpr bool selection_recomputes(u32 flags) { return (flags & (BYITEM | OWNSREFS)) != 0; }
// The kind marks of v once its items are a selection of the items it had
// (REST, FIRST's cell, COMPRESS), its flags still the operand's: where a
// selection may leave out a kind or a holding item (selection_recomputes),
// they are recomputed from the items kept (recomputekinds), so that the
// flags say exactly what the items hold; otherwise they stand.
void selectedkinds(space &v);
// Turns `v` into a scalar of item e (copied from an array block whose
// holder is v): v's previous blocks are released.
void makescalar(space &v, const element &e);
// Releases the items and blocks of v and leaves it zeroed.
void release(space &v);
