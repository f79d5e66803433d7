// EACH: a user-defined monadic function runs on every item of a value; its
// results, arrays and empty ones as nested items, form a value of the
// operand's shape.
#include <csetjmp>

#include "core/coprocessor.h"
#include "core/globals.h"
#include "core/primitives.h"
#include "core/refderef.h"
#include "structural/apply.h"
#include "structural/structural.h"

space *monadiceach(space *fn, scope_rec *scope, space *, space *, space *top, space *pc,
                   space *quads, int run_depth, u32 unit) {
  // A split job may still be writing the operand's items.
  wait_for_coprocessors();
  space operand = *top;
  u32 n = operand.elements;
  const element *in = items(operand);
  if (operand.rank < 0 || !in) return top;
  if (!items_known(in, n)) structural_fail(994, &top, pc);
  // Each argument holds its own references, so the operand is released
  // only once every run is done; until then the guard holds it.
  apply_guard guard;
  apply_arm(&guard, fn, newitems(n));
  guard.held[0] = operand;
  if (int jumped = sigsetjmp(guard.here, 1)) apply_abandon(&guard, jumped);
  space *s = top;
  for (u32 k = 0; k < n; ++k) {
    *s = item_to_value(in[k]);
    sp = s;
    s = apply_once(fn, scope, s, pc, quads, run_depth, unit, &guard);
  }
  apply_disarm(&guard);
  operations += n;
  letgo_block(operand);
  apply_result(s, operand, guard.cells, guard.g);
  return s;
}
