// ISLOGICAL's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Runs monadic_kernel with islogical_desc for one unit, without a stream.
void vec_islogical(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(islogical_desc, operand, pc, quads, unit, nullptr);
}
