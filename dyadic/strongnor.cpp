// STRONGNOR: one minus the bounded disjunction of two truth values, item by item.
#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/truth_values.h"

namespace {

// A NaN sum is not below 1 and gives 0.
inline double strongnor_of(double a, double b) {
  double s = a + b;
  return s < 1.0 ? 1.0 - s : 0.0;
}

using strongnor_rules = graded_rules<false, truth_nor, strongnor_of>;

}  // namespace

constinit const dyadic_desc strongnor_desc = make_dyadic<strongnor_rules>(
    OP_STRONGNOR, strongnor, 0, HASINTEGER | HASREAL | HASCOMPLEX | HASQUATERNION | HASOCTONION, false);

void strongnor(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(strongnor_desc, spp, pc, quads, work_mode);
}
