// STRONGOR: the bounded disjunction min(1, a + b) of two truth values, item by item.
#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/truth_values.h"

namespace {

// A NaN sum is not below 1 and gives 1.
inline double strongor_of(double a, double b) {
  double s = a + b;
  return s < 1.0 ? s : 1.0;
}

using strongor_rules = graded_rules<false, truth_or, strongor_of>;

}  // namespace

constinit const dyadic_desc strongor_desc = make_dyadic<strongor_rules>(
    OP_STRONGOR, strongor, 0, HASINTEGER | HASREAL | HASCOMPLEX | HASQUATERNION | HASOCTONION, false);

void strongor(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(strongor_desc, spp, pc, quads, work_mode);
}
