// NOR: one minus the greater of two truth values, item by item.
#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/truth_values.h"

namespace {

// The complement of a graded max. 1 - 1 is +0.0, so no result is -0.0.
inline double nor_of(double p, double q) { return 1.0 - truth_max(p, q); }

using nor_rules = graded_rules<true, truth_nor, nor_of>;

}  // namespace

constinit const dyadic_desc nor_desc = make_dyadic<nor_rules>(
    OP_NOR, nor, 0, HASINTEGER | HASREAL | HASCOMPLEX | HASQUATERNION | HASOCTONION, false,
    logic_refusal);

void nor(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(nor_desc, spp, pc, quads, work_mode);
}
