// ISNUMBER's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Runs monadic_kernel with isnumber_desc for one unit, without a stream.
void vec_isnumber(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(isnumber_desc, operand, pc, quads, unit, nullptr);
}
