// NUMBER's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Shares number_desc with number, so both use the same item rules.
void vec_number(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(number_desc, operand, pc, quads, unit, nullptr);
}
