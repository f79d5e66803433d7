// POLAR's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Shares polar_desc with polar, so both use the same item rules.
void vec_polar(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(polar_desc, operand, pc, quads, unit, nullptr);
}
