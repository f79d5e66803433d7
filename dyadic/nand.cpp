// NAND: one minus the lesser of two truth values, item by item.
#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/truth_values.h"

namespace {

// The complement of a graded min. 1 - 1 is +0.0, so no result is -0.0.
inline double nand_of(double p, double q) { return 1.0 - truth_min(p, q); }

using nand_rules = graded_rules<true, truth_nand, nand_of>;

}  // namespace

constinit const dyadic_desc nand_desc = make_dyadic<nand_rules>(
    OP_NAND, nand, 0, HASINTEGER | HASREAL | HASCOMPLEX | HASQUATERNION | HASOCTONION, false,
    logic_refusal);

void nand(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(nand_desc, spp, pc, quads, work_mode);
}
