// Helpers shared by the structural functions.
#pragma once

#include "core/records.h"

// Reports `code` against pc with the top in *spp, then jumps to the
// recovery point of the top-level run.
[[noreturn]] void structural_fail(int code, space **spp, space *pc);

// A new block of n items (zero-filled, count 1); sizes that overflow are 27.
element *newitems(u64 n);
// A new shape block of one integer axis holding n.
element *shape1(u32 n);
// An integer element with REPR_NUMBER.
element intitem(i32 v);
// The HAS bits of the kinds that n items hold (STRUCTURED for nested ones).
u32 kindsof(const element *cells, u32 n);
// Whether a double is a whole number that fits a 32-bit integer (-2^31 excluded).
bool fits_i32(double x);
// The empty vector: rank 1, ISEMPTY|ISVECTOR, shape [0], no items.
space emptyvec_value();
// Counts, depths, ranks and axis lengths of two values are the same.
bool same_frame(const space *l, const space *r);
// Refuses (994, jump) a value whose nested items go deeper than
// MAXNESTING levels: the walks over it recurse once per level.
void check_nesting(space *v, space **spp, space *pc);
