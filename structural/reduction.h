// The reduction frame and its three fold paths.
#pragma once

#include "core/records.h"

// What a fold path needs: the operand's old items, the line geometry and
// the result block it fills.
struct fold_lines {
  const element *in;  // the operand's items, read only
  element *out;       // N result items
  u32 L, N;
  bool lastaxis;      // REDUCELASTAXIS: a line strides by N
  u16 function;       // opcode of the dyadic function
  // Index of position k of line j.
  u64 at(u32 j, u32 k) const { return lastaxis ? u64(j) + u64(k) * N : u64(j) * L + k; }
};

// The shared frame of REDUCE (lastaxis false) and REDUCELASTAXIS.
void reduction(space **spp, space *pc, space *quads, bool lastaxis);

// Inline loops of ADD, SUBTRACT, MULTIPLY and DIVIDE over one item kind;
// returns 991/994 for an item kind without a loop, else 0.
int fold_inline(const fold_lines &f);
// ADD over several simple kinds; returns 991/994 as above, else 0.
int fold_mixed_sum(const fold_lines &f);
// The fold that calls the dyadic primitive per step on the data stack
// above `base`; returns the flags merged from the accumulators.
u32 fold_stack(const fold_lines &f, space *base, space *pc, space *quads, bool left_to_right);
// Releases the block of result items a failed fold had begun, with the
// items it made.
void fold_stack_abandon(element *out, u32 N);

// Hamilton product x * a (i j = k); r may be x or a.
void quaternion_product(double *r, const double *x, const double *a);
// Octonion product x * y by the Cayley-Dickson table.
void octonion_product(double *r, const double *x, const double *y);
