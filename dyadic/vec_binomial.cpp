// BINOMIAL's slice kernel.
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/dyadic_kernel.h"

// Hands its four arguments unchanged to dyadic_kernel, together with binomial_desc.
void vec_binomial(space **spp, space *pc, space *quads, u32 unit) {
  dyadic_kernel(binomial_desc, spp, pc, quads, unit);
}
