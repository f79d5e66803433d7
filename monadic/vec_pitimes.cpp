// PITIMES's slice kernel.
#include "core/primitives.h"
#include "monadic/descriptors.h"

// Shares pitimes_desc with pitimes, so both use the same item rules.
void vec_pitimes(space *operand, space *pc, space *quads, u32 unit) {
  monadic_kernel(pitimes_desc, operand, pc, quads, unit, nullptr);
}
