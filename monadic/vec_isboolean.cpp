// ISBOOLEAN's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Runs monadic_kernel with isboolean_desc for one unit, without a stream.
void vec_isboolean(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(isboolean_desc, operand, pc, quads, unit, nullptr);
}
