// ISCARTESIAN's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Runs monadic_kernel with iscartesian_desc for one unit, without a stream.
void vec_iscartesian(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(iscartesian_desc, operand, pc, quads, unit, nullptr);
}
