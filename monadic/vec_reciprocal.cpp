// RECIPROCAL's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Shares reciprocal_desc with reciprocal, so both use the same item rules.
void vec_reciprocal(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(reciprocal_desc, operand, pc, quads, unit, nullptr);
}
