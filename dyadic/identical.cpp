// IDENTICAL: 1 where two items are exactly the same, 0 where not; nested items
// give nested results.
#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/identity.h"

constinit const dyadic_desc identical_desc = make_dyadic<identity::rules<false>>(
    OP_IDENTICAL, identical, 0, 0, false, identity::verdict);

void identical(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(identical_desc, spp, pc, quads, work_mode);
}
