// Running a user function's body on one argument, as EACH and MASK do.
#pragma once

#include "core/records.h"

struct scope_rec;

// What the runs of one EACH or MASK gather.
struct gathered {
  u32 flags;   // union of the results' flags
  bool nested; // some result became a nested item
  i16 depth;   // greatest depth of a nested result
};

// Runs fn's body on the argument at s (frame with its locals, the table of
// its definition pushed and popped again); the value it leaves becomes
// *out. Returns the slot where the next argument goes.
space *apply_once(space *fn, scope_rec *scope, space *s, space *pc, space *quads, int run_depth,
                  u32 unit, element *out, gathered *g);

// The result record over n items `cells`, written at slot r, with the
// operand's rank, shape (its hold passes over) and indices.
void apply_result(space *r, const space &operand, element *cells, const gathered &g);
