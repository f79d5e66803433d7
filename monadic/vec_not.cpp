// NOT's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Shares not_desc with not_, so both use the same item rules.
void vec_not_(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(not_desc, operand, pc, quads, unit, nullptr);
}
