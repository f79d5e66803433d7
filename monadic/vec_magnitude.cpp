// MAGNITUDE's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Runs monadic_kernel with magnitude_desc for one unit, without a stream.
void vec_magnitude(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(magnitude_desc, operand, pc, quads, unit, nullptr);
}
