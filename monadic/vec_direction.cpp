// DIRECTION's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Runs monadic_kernel with direction_desc for one unit, without a stream.
void vec_direction(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(direction_desc, operand, pc, quads, unit, nullptr);
}
