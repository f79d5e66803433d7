// EXPONENTIAL's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Runs monadic_kernel with exponential_desc for one unit, without a stream.
void vec_exponential(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(exponential_desc, operand, pc, quads, unit, nullptr);
}
