// NOTLESS: 1 where the left item is not below the right one by more than #CT.
#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/compare.h"
#include "dyadic/descriptors.h"

constinit const dyadic_desc notless_desc =
    make_compare<compare_op::notless, sided_flops>(OP_NOTLESS, notless);

void notless(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(notless_desc, spp, pc, quads, work_mode);
}
