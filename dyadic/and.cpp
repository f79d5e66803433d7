// AND: the lesser of two truth values, item by item.
#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/truth_values.h"

namespace {

// The fixed part of a graded pair's count, by the kind with fewer components.
constexpr u64 and_weight(i32 k) {
  return k == INTEGER ? 2 : k == REAL ? 3 : k == COMPLEX ? 6 : k == QUATERNION ? 12 : 24;
}

struct and_rules {
  static constexpr bool single_first = true;
  static constexpr bool restarts_flops = true;
  static constexpr bool takes(i32 pk, i32 qk) { return logic_pair(pk, qk); }

  template <i32 PK, i32 QK>
  static void item(const element &p, const element &q, element &d, dyadic_tally &t) {
    if constexpr (exact_pair(PK, QK)) {
      // Bitwise & gives the lesser value only for truths of 0 and 1: 1 & 0 is 0, but 1 & 2 would
      // be 0 too.
      put_boolean(d, exact_truth<PK>(p) & exact_truth<QK>(q));
      t.kinds |= HASINTEGER;
    } else {
      // REAL is the floor, so a graded pair is never tallied as an integer, whatever its two items
      // are.
      constexpr i32 K = wider_kind(wider_kind(PK, QK), REAL);
      graded_pair<PK, QK>(p, q, d, and_or_repr<PK, QK>, truth_min);
      t.kinds |= kindbit(K);
      // Taking the smaller code relies on kind codes rising with the component count: REAL with
      // QUATERNION adds 3 to the shared width.
      t.flops += shared_width<PK, QK> + and_weight(PK < QK ? PK : QK);
    }
  }
};

}  // namespace

constinit const dyadic_desc and_desc = make_dyadic<and_rules>(
    OP_AND, and_, 0, HASASCII | HASUNICODE | HASINTEGER | HASREAL | HASCOMPLEX | HASQUATERNION | HASOCTONION,
    false, logic_refusal);

// The trailing underscore is needed because the bare word is an operator token in C++, another
// spelling of &&.
void and_(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(and_desc, spp, pc, quads, work_mode);
}
