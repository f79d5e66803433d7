// RANDOM's slice kernel: draws from this unit's own stream.
#include "core/primitives.h"
#include "monadic/descriptors.h"

void vec_Random(space *operand, space *pc, space *quads, u32 unit, i32 *stream) {
  monadic_kernel(random_desc, operand, pc, quads, unit, stream);
}
