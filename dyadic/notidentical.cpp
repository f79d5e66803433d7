// NOTIDENTICAL: the complement of IDENTICAL, item by item; it counts no
// floating-point operations per item.
#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/identity.h"

constinit const dyadic_desc notidentical_desc = make_dyadic<identity::rules<true>>(
    OP_NOTIDENTICAL, notidentical, 0, 0, false, identity::verdict);

void notidentical(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(notidentical_desc, spp, pc, quads, work_mode);
}
