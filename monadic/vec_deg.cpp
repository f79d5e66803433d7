// DEG's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Runs monadic_kernel with deg_desc for one unit, without a stream.
void vec_deg(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(deg_desc, operand, pc, quads, unit, nullptr);
}
