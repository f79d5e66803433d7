// POWER's slice kernel.
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/dyadic_kernel.h"

// Delegates the whole slice to dyadic_kernel, with power_desc as its descriptor.
void vec_power(space **spp, space *pc, space *quads, u32 unit) {
  dyadic_kernel(power_desc, spp, pc, quads, unit);
}
