// CARTESIAN's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Runs monadic_kernel with cartesian_desc for one unit, without a stream.
void vec_cartesian(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(cartesian_desc, operand, pc, quads, unit, nullptr);
}
