// STRONGNAND: one minus the bounded conjunction of two truth values, item by item.
#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/truth_values.h"

namespace {

// The sum first, then the 1 off, then the complement; a NaN stays NaN.
inline double strongnand_of(double a, double b) {
  double s = (a + b) - 1.0;
  return s < 0.0 ? 1.0 : 1.0 - s;
}

using strongnand_rules = graded_rules<false, truth_nand, strongnand_of>;

}  // namespace

constinit const dyadic_desc strongnand_desc = make_dyadic<strongnand_rules>(
    OP_STRONGNAND, strongnand, 0, HASINTEGER | HASREAL | HASCOMPLEX | HASQUATERNION | HASOCTONION, false);

void strongnand(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(strongnand_desc, spp, pc, quads, work_mode);
}
