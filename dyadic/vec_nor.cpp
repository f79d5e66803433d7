// NOR's slice kernel.
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/dyadic_kernel.h"

// Runs dyadic_kernel with nor_desc, forwarding all four arguments as received.
void vec_nor(space **spp, space *pc, space *quads, u32 unit) {
  dyadic_kernel(nor_desc, spp, pc, quads, unit);
}
