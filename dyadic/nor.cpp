// NOR: one minus the greater of two truth values, item by item.
#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/truth_values.h"

namespace {

// The complement of a graded max. 1 - 1 is +0.0, so no result is -0.0.
inline double nor_of(double p, double q) { return 1.0 - truth_max(p, q); }

struct nor_rules {
  static constexpr bool single_first = true;
  static constexpr bool restarts_flops = true;
  static constexpr bool takes(i32 pk, i32 qk) { return logic_pair(pk, qk); }

  template <i32 PK, i32 QK>
  static void item(const element &p, const element &q, element &d, dyadic_tally &t) {
    if constexpr (exact_pair(PK, QK)) {
      put_boolean(d, !(exact_truth<PK>(p) | exact_truth<QK>(q)));
      t.kinds |= HASINTEGER;
    } else {
      // Components only one item has are 0, not the complement of 0.
      constexpr i32 K = wider_kind(wider_kind(PK, QK), REAL);
      graded_pair<PK, QK>(p, q, d, REPR_LOGICAL, nor_of);
      t.kinds |= kindbit(K);
      t.flops += shared_width<PK, QK>;
    }
  }
};

}  // namespace

constinit const dyadic_desc nor_desc = make_dyadic<nor_rules>(
    OP_NOR, nor, 0, HASINTEGER | HASREAL | HASCOMPLEX | HASQUATERNION | HASOCTONION, false,
    logic_refusal);

void nor(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(nor_desc, spp, pc, quads, work_mode);
}
