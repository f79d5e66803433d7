// BINARY's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Runs monadic_kernel with binary_desc for one unit, without a stream.
void vec_binary(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(binary_desc, operand, pc, quads, unit, nullptr);
}
