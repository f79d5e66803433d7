// NOTEQUIVALENT: graded truth that the left and the right item differ by #CT or more.
#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/compare.h"
#include "dyadic/descriptors.h"

constinit const dyadic_desc notequivalent_desc = make_equivalence<true>(OP_NOTEQUIVALENT, notequivalent);

void notequivalent(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(notequivalent_desc, spp, pc, quads, work_mode);
}
