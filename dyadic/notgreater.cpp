// NOTGREATER: 1 where the left item is not above the right one by more than #CT.
#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/compare.h"
#include "dyadic/descriptors.h"

constinit const dyadic_desc notgreater_desc =
    make_compare<compare_op::notgreater, sided_flops>(OP_NOTGREATER, notgreater);

void notgreater(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(notgreater_desc, spp, pc, quads, work_mode);
}
