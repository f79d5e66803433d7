// MINIMUM: the smaller of two items; numbers of different kinds by signed
// magnitude, characters by code.
#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/minmax_rules.h"

namespace {

// Reaches one kind further than MAXIMUM's test of the same name, so quaternions are ordered here;
// signed_magnitude has no branch for octonions and its static_assert would stop the build.
constexpr bool number(i32 k) { return k >= INTEGER && k <= QUATERNION; }

struct minimum_rules {
  static constexpr bool single_first = true;
  static constexpr bool takes(i32 pk, i32 qk) {
    return (pk == ASCII && qk == ASCII) || (number(pk) && number(qk));
  }
  template <i32 PK, i32 QK>
  static void item(const element &p, const element &q, element &d, dyadic_tally &t) {
    // An integer that wins against a real is stored as a real, so 2 against 3.5 gives 2.0. By
    // signed magnitude -3+4i counts as -5, so it wins against -4.
    minmax::choose<false, PK, QK>(p, q, d, t);
  }
};

// Unicode and octonions are not implemented (994); a pair of kinds that
// cannot be ordered is 162. The codes depend on the loop that meets them.
int minimum_verdict(const dyadic_view &v) {
  dyadic_loop_kind look = v.look;
  i32 first = v.first, second = v.second;
  switch (look) {
    case LOOK_HOMOGENEOUS_PAIR:
      if (first == ASCII) return second == ASCII ? 0 : second == UNICODE ? 994 : 162;
      // Integers are split from the other numbers because only they give 994 against an octonion
      // in this loop; the rest give 162.
      if (first == INTEGER) return number(second) ? 0 : second == OCTONION ? 994 : 162;
      if (number(first)) return number(second) ? 0 : 162;
      return first == UNICODE ? 994 : 162;
    case LOOK_HOMOGENEOUS_SINGLE:
      // Unicode second to a character is 162 in this loop, where the other loops give 994.
      if (first == ASCII) return second == ASCII ? 0 : 162;
      if (number(first)) {
        if (number(second)) return 0;
        return second == SUBARRAY ? 991 : second == OCTONION ? 994 : 162;
      }
      if (first == SUBARRAY) return 991;
      return first == UNICODE || first == OCTONION ? 994 : 162;
    default:
      // Settles every pair with a leading nested item in this loop, so characters beside it get
      // 162 and the range test further down serves only the other mixed loops.
      if (look == LOOK_MIXED_LEFT_ONE && first == SUBARRAY)
        return second == SUBARRAY || number(second) || second == OCTONION ? 0 : 162;
      if (number(first)) {
        // A nested partner is accepted only in the mixed loops; the homogeneous ones answer 162 or
        // 991.
        if (number(second) || second == SUBARRAY) return 0;
        return second == OCTONION ? 994 : 162;
      }
      if (first == ASCII) {
        if (second == ASCII || second == SUBARRAY) return 0;
        return second == UNICODE ? 994 : 162;
      }
      if (first == UNICODE || first == OCTONION) return 994;
      if (first == SUBARRAY) return second >= SUBARRAY && second <= OCTONION ? 0 : 162;
      return 162;
  }
}

}  // namespace

// HASQUATERNION belongs in the mask because take can store a winning quaternion in its own kind.
constinit const dyadic_desc minimum_desc = make_dyadic<minimum_rules>(
    OP_MINIMUM, minimum, 0, HASASCII | HASINTEGER | HASREAL | HASCOMPLEX | HASQUATERNION, false,
    minimum_verdict);

void minimum(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(minimum_desc, spp, pc, quads, work_mode);
}
