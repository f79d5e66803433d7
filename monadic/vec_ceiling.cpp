// CEILING's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Runs monadic_kernel with ceiling_desc for one unit, without a stream.
void vec_ceiling(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(ceiling_desc, operand, pc, quads, unit, nullptr);
}
