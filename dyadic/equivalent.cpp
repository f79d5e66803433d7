// EQUIVALENT: graded truth that the left and the right item are equal within #CT.
#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/compare.h"
#include "dyadic/descriptors.h"

constinit const dyadic_desc equivalent_desc = make_equivalence<false>(OP_EQUIVALENT, equivalent);

void equivalent(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(equivalent_desc, spp, pc, quads, work_mode);
}
