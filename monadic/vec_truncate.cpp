// TRUNCATE's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Shares truncate_desc with Truncate, so both use the same item rules.
void vec_Truncate(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(truncate_desc, operand, pc, quads, unit, nullptr);
}
