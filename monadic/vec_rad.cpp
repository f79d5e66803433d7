// RAD's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Shares rad_desc with rad, so both use the same item rules.
void vec_rad(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(rad_desc, operand, pc, quads, unit, nullptr);
}
