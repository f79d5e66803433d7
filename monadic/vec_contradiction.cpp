// CONTRADICTION's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Runs monadic_kernel with contradiction_desc for one unit, without a stream.
void vec_contradiction(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(contradiction_desc, operand, pc, quads, unit, nullptr);
}
