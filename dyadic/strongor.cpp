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

struct strongor_rules {
  static constexpr bool single_first = true;
  static constexpr bool restarts_flops = true;
  // Characters are refused: numbers only.
  static constexpr bool takes(i32 pk, i32 qk) { return numeric_kind(pk) && numeric_kind(qk); }

  template <i32 PK, i32 QK>
  static void item(const element &p, const element &q, element &d, dyadic_tally &t) {
    if constexpr (PK == INTEGER && QK == INTEGER) {
      i32 a = truth_of_integer(p.i), b = truth_of_integer(q.i);
      put_boolean(d, a | b);
      t.kinds |= HASINTEGER;
    } else {
      // Components only the wider item has are 0.
      constexpr i32 K = wider_kind(wider_kind(PK, QK), REAL);
      graded_pair<PK, QK>(p, q, d, REPR_LOGICAL, strongor_of);
      t.kinds |= kindbit(K);
      t.flops += shared_width<PK, QK>;
    }
  }
};

}  // namespace

constinit const dyadic_desc strongor_desc = make_dyadic<strongor_rules>(
    OP_STRONGOR, strongor, 0, HASINTEGER | HASREAL | HASCOMPLEX | HASQUATERNION | HASOCTONION, false);

void strongor(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(strongor_desc, spp, pc, quads, work_mode);
}
