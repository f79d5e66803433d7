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

struct strongnand_rules {
  static constexpr bool single_first = true;
  static constexpr bool restarts_flops = true;
  // Characters are refused: numbers only.
  static constexpr bool takes(i32 pk, i32 qk) { return numeric_kind(pk) && numeric_kind(qk); }

  template <i32 PK, i32 QK>
  static void item(const element &p, const element &q, element &d, dyadic_tally &t) {
    if constexpr (PK == INTEGER && QK == INTEGER) {
      i32 a = truth_of_integer(p.i), b = truth_of_integer(q.i);
      put_boolean(d, !(a & b));
      t.kinds |= HASINTEGER;
    } else {
      // Components only the wider item has are 0.
      constexpr i32 K = wider_kind(wider_kind(PK, QK), REAL);
      graded_pair<PK, QK>(p, q, d, REPR_LOGICAL, strongnand_of);
      t.kinds |= kindbit(K);
      t.flops += shared_width<PK, QK>;
    }
  }
};

}  // namespace

constinit const dyadic_desc strongnand_desc = make_dyadic<strongnand_rules>(
    OP_STRONGNAND, strongnand, 0, HASINTEGER | HASREAL | HASCOMPLEX | HASQUATERNION | HASOCTONION, false);

void strongnand(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(strongnand_desc, spp, pc, quads, work_mode);
}
