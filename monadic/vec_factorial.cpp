// FACTORIAL's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Runs monadic_kernel with factorial_desc for one unit, without a stream.
void vec_factorial(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(factorial_desc, operand, pc, quads, unit, nullptr);
}
