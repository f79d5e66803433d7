// CONJUGATE's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Runs monadic_kernel with conjugate_desc for one unit, without a stream.
void vec_conjugate(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(conjugate_desc, operand, pc, quads, unit, nullptr);
}
