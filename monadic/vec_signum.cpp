// SIGNUM's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Shares signum_desc with signum, so both use the same item rules.
void vec_signum(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(signum_desc, operand, pc, quads, unit, nullptr);
}
