// PROBABLY's slice kernel: draws from this unit's own stream.
#include "core/primitives.h"
#include "monadic/descriptors.h"

void vec_probably(space *operand, space *pc, space *quads, u32 unit, i32 *stream) {
  monadic_kernel(probably_desc, operand, pc, quads, unit, stream);
}
