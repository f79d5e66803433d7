// ISBINARY's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Runs monadic_kernel with isbinary_desc for one unit, without a stream.
void vec_isbinary(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(isbinary_desc, operand, pc, quads, unit, nullptr);
}
