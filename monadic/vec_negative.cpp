// NEGATIVE's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Shares negative_desc with negative, so both use the same item rules.
void vec_negative(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(negative_desc, operand, pc, quads, unit, nullptr);
}
