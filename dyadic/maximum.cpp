// MAXIMUM: the larger of two items; numbers of different kinds by signed
// magnitude, characters by code. Quaternions are not ordered here.
#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/minmax_rules.h"

namespace {

// Both takes and the verdict read this bound, so the pairs handed to choose and the pairs accepted
// with 0 change together.
constexpr bool number(i32 k) { return k >= INTEGER && k <= COMPLEX; }
constexpr bool hyper(i32 k) { return k == QUATERNION || k == OCTONION; }

struct maximum_rules {
  // The single item becomes P, which wins equal integers and comparisons with a real NaN: P = 2
  // against Q = NaN gives 2, but P = NaN against Q = 2 gives NaN.
  static constexpr bool single_first = true;
  static constexpr bool takes(i32 pk, i32 qk) {
    return (pk == ASCII && qk == ASCII) || (number(pk) && number(qk));
  }
  template <i32 PK, i32 QK>
  static void item(const element &p, const element &q, element &d, dyadic_tally &t) {
    // With a complex item the order is sign times modulus and ties go to Q: 5 against 3+4i differs
    // by 5 - 5 = 0, so the complex item is the result.
    minmax::choose<true, PK, QK>(p, q, d, t);
  }
};

// Unicode, quaternions and octonions are not implemented (994); a pair of
// kinds that cannot be ordered is 162. The codes depend on the loop.
int maximum_verdict(const dyadic_view &v) {
  dyadic_loop_kind look = v.look;
  i32 first = v.first, second = v.second;
  switch (look) {
    case LOOK_HOMOGENEOUS_PAIR:
      if (number(first)) {
        if (number(second)) return 0;
        // Only an integer first gives 994 against a quaternion or octonion here; a real or complex
        // item first gives 162.
        return hyper(second) && first == INTEGER ? 994 : 162;
      }
      if (first == ASCII) return second == ASCII ? 0 : second == UNICODE ? 994 : 162;
      return first == UNICODE ? 994 : 162;
    case LOOK_HOMOGENEOUS_SINGLE:
      if (number(first)) {
        if (number(second)) return 0;
        return hyper(second) ? 994 : second == SUBARRAY ? 991 : 162;
      }
      if (first == ASCII) return second == ASCII ? 0 : 162;
      // A nested item is refused in both homogeneous loops, with 991 here beside a number but 162
      // in the pair loop.
      if (first == SUBARRAY) return 991;
      return first == UNICODE || hyper(first) ? 994 : 162;
    default:
      if (number(first)) {
        if (number(second) || second == SUBARRAY) return 0;
        return hyper(second) ? 994 : 162;
      }
      if (first == ASCII) {
        if (second == ASCII || second == SUBARRAY) return 0;
        return second == UNICODE ? 994 : 162;
      }
      if (first == SUBARRAY) {
        if (look == LOOK_MIXED_LEFT_ONE && (second == ASCII || second == UNICODE)) return 162;
        // A quaternion or octonion passes beside a leading nested item; with the two kinds
        // swapped, the last return gives 994.
        return second >= SUBARRAY && second <= OCTONION ? 0 : 162;
      }
      return first == UNICODE || hyper(first) ? 994 : 162;
  }
}

}  // namespace

// The kind mask matches the flags take can set for the pairs takes admits, so a newly admitted
// kind needs its flag here too.
constinit const dyadic_desc maximum_desc = make_dyadic<maximum_rules>(
    OP_MAXIMUM, maximum, 0, HASASCII | HASINTEGER | HASREAL | HASCOMPLEX, false, maximum_verdict);

void maximum(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(maximum_desc, spp, pc, quads, work_mode);
}
