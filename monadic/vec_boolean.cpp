// BOOLEAN's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Runs monadic_kernel with boolean_desc, passing on the caller's stream pointer.
void vec_boolean(space *operand, space *pc, space *quads, u32 unit, i32 *stream) {
  monadic_kernel(boolean_desc, operand, pc, quads, unit, stream);
}
