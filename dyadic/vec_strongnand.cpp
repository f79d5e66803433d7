// STRONGNAND's slice kernel.
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/dyadic_kernel.h"

// Calls dyadic_kernel with strongnand_desc and passes its own arguments through.
void vec_strongnand(space **spp, space *pc, space *quads, u32 unit) {
  dyadic_kernel(strongnand_desc, spp, pc, quads, unit);
}
