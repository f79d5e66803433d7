// NATURALLOG's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Runs monadic_kernel with naturallog_desc for one unit, without a stream.
void vec_naturallog(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(naturallog_desc, operand, pc, quads, unit, nullptr);
}
