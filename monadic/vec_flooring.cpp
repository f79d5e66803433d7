// FLOOR's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Runs monadic_kernel with flooring_desc for one unit, without a stream.
void vec_flooring(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(flooring_desc, operand, pc, quads, unit, nullptr);
}
