// GREATER: 1 where the left item is above the right one by more than #CT.
#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/compare.h"
#include "dyadic/descriptors.h"

constinit const dyadic_desc greater_desc =
    make_compare<compare_op::greater, sided_flops>(OP_GREATER, greater);

void greater(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(greater_desc, spp, pc, quads, work_mode);
}
