// LOGICAL's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Runs monadic_kernel with logical_desc for one unit, without a stream.
void vec_logical(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(logical_desc, operand, pc, quads, unit, nullptr);
}
