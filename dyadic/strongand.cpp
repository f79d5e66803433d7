// STRONGAND: the bounded conjunction max(0, a + b - 1) of two truth values, item by item.
#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/truth_values.h"

namespace {

// The sum first, then the 1 off; a NaN stays NaN.
inline double strongand_of(double a, double b) {
  double s = (a + b) - 1.0;
  return s < 0.0 ? 0.0 : s;
}

using strongand_rules = graded_rules<false, truth_and, strongand_of>;

}  // namespace

constinit const dyadic_desc strongand_desc = make_dyadic<strongand_rules>(
    OP_STRONGAND, strongand, 0, HASINTEGER | HASREAL | HASCOMPLEX | HASQUATERNION | HASOCTONION, false);

void strongand(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(strongand_desc, spp, pc, quads, work_mode);
}
