// The repair of #CT that FLOOR, CEILING and FACTORIAL make before anything
// else, so that the tolerance they read is a real in [0, 1].
#include "core/globals.h"
#include "core/instr_values.h"
#include "core/refderef.h"
#include "front/fill.h"
#include "front/symtab.h"
#include "monadic/monadic_frame.h"

namespace {

double clamp(double v) { return v > 1 ? 1.0 : v < 0 ? 0.0 : v; }  // NaN stays

// #CT's item block, made its own before it is written: other holders (a
// variable, a function's constant) keep what they hold. A value of no
// items gets room for the one it is given.
element *own_block(space &R) { return private_items(&R, 1); }

}  // namespace

double repair_comparison_tolerance(space *quads) {
  space &R = quads[QUAD_CT];
  if (R.rank < 0 || (R.flags & (ISADDRESS | ISFUNCTION | ISOPERATOR))) {
    // An address or a function set as #CT holds no items to repair (its
    // block is a binding's or a body's): #CT is made again.
    dereferencepoint(&R);
    R = space{};
  }
  element *E = items(R);
  bool rebuild = !E;
  double v = 0;
  if (E) {
    switch (E->kind) {
      case REAL: {
        double c = clamp(E->r);
        // A real in range (NaN included) is left alone: nothing is written.
        if (c != E->r && !(c != c)) own_block(R)->r = c;
        return items(R)->r;
      }
      case SUBARRAY:
        rebuild = true;
        break;
      default:
        // The tolerance the comparisons read, clamped: an integer's value
        // (1 when positive, else 0), the first part of a complex number, a
        // quaternion or an octonion, 0 for characters and a file.
        v = clamp(comparison_tolerance(quads));
        break;
    }
    E = own_block(R);
    // The item becomes a real, named as before unless it is made again.
    overwrite_simple(E, R.rank == 0, !rebuild);
  }
  if (rebuild) {
    if (!E) {
      E = static_cast<element *>(newblock(sizeof(element)));
      R.data_pointer = E;
    }
    v = 1e-15;
    if (R.elements == 0) {
      // No items: #CT becomes the scalar start-up makes, so that the item
      // is one the value has.
      if (R.shape_pointer) dropref(R.shape_pointer);
      R.shape_pointer = nullptr;
      R.rank = 0;
      R.depth = 0;
      R.elements = 1;
      R.first_index = R.last_index = 0;
    }
    // Only a scalar's holder counts its item's name.
    E->attributes = R.rank == 0 ? ATTR_NAMED : 0;
    E->name = R.rank == 0 ? constant_name("#CT") : nullptr;
  }
  E->kind = REAL;
  E->representation = REPR_LOGICAL;
  E->r = v;
  // Only the first item is repaired: a value of more items keeps the
  // shape and the kinds of the items after it.
  if (R.rank == 0) {
    R.flags = ISSCALAR | HASREAL;
  } else {
    R.flags = shapeclass(R.rank, R.elements);
    recomputekinds(R);
  }
  return v;
}
