// Running a user function's body on one argument, as EACH and MASK do.
#pragma once

#include <csetjmp>

#include "core/records.h"

struct scope_rec;

// What the runs of one EACH or MASK gather.
struct gathered {
  u32 flags;  // union of the results' flags
};

// What one EACH or MASK holds while its runs go on. A primitive error in a
// run jumps to `here`; the call then releases all of it (apply_abandon) and
// jumps on to the recovery point it found, so nothing half-built is lost.
struct apply_guard {
  sigjmp_buf here;
  sigjmp_buf *previous;
  space *fn;                    // the machine's copy of the FUNCTION
  element *cells;               // the result items
  volatile u32 done;            // result items made so far
  space held[2];                // operands whose slots the runs took over
  void *shape_hold;             // one extra hold on a shape block (MASK)
  scope_rec *volatile outer;    // scope of the run in progress, and the
  scope_rec *volatile inner;    // one pushed for it (null: none pushed)
  space *restore;               // MASK: the slot its operands go back to after an error
  gathered g;
};

// Starts guarding: the guard becomes the recovery point in force.
void apply_arm(apply_guard *guard, space *fn, element *cells);
// The runs are done: the previous recovery point is in force again.
void apply_disarm(apply_guard *guard);
// Releases what the guard holds, then jumps on with `jumped`.
[[noreturn]] void apply_abandon(apply_guard *guard, int jumped);

// Runs fn's body on the argument at s (frame with its locals, the table of
// its definition pushed and popped again); the value it leaves becomes
// result item guard->done, which then counts it. Returns the slot where
// the next argument goes.
space *apply_once(space *fn, scope_rec *scope, space *s, space *pc, space *quads, int run_depth,
                  u32 unit, apply_guard *guard);

// The result record over n items `cells`, written at slot r, with the
// operand's rank, shape (its hold passes over) and indices.
void apply_result(space *r, const space &operand, element *cells, const gathered &g);
