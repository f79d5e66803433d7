// ISPOLAR's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Runs monadic_kernel with ispolar_desc for one unit, without a stream.
void vec_ispolar(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(ispolar_desc, operand, pc, quads, unit, nullptr);
}
