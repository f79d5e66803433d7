// CIRCULAR's slice kernel.
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/dyadic_kernel.h"

// Passes the operands, slot and unit straight to dyadic_kernel under circular_desc.
void vec_circular(space **spp, space *pc, space *quads, u32 unit) {
  dyadic_kernel(circular_desc, spp, pc, quads, unit);
}
