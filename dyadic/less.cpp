// LESS: 1 where the left item is below the right one by more than #CT.
#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/compare.h"
#include "dyadic/descriptors.h"

namespace {

// LESS counts 3 for the test of every pair with a real or hypercomplex
// item, and its own figure per reduced side: 8 for a complex item (one
// less when zero, one less in polar form against a number or a complex
// item), 9 for a quaternion and 17 for an octonion. A complex item against
// an integer counts 3 more, except with a single right operand, and two
// complex items one less there.
struct less_flops {
  template <i32 K, i32 PARTNER>
  static u64 side(const element &e) {
    if constexpr (K == COMPLEX) {
      u64 n = 8;
      if (complex_zero(e)) --n;
      if (PARTNER <= COMPLEX && is_polar(e)) --n;
      return n;
    } else if constexpr (K == QUATERNION) {
      return 9;
    } else if constexpr (K == OCTONION) {
      return 17;
    } else {
      return 0;
    }
  }
  template <i32 LK, i32 RK>
  static u64 pair(const element &l, const element &r, uint8_t form) {
    u64 n = 3 + side<LK, RK>(l) + side<RK, LK>(r);
    if constexpr (LK == COMPLEX && RK == INTEGER)
      if (form != FORM_RIGHT) n += 3;
    if constexpr (LK == COMPLEX && RK == COMPLEX)
      if (form == FORM_RIGHT) n -= 1;
    return n;
  }
};

}  // namespace

constinit const dyadic_desc less_desc = make_compare<compare_op::less, less_flops>(OP_LESS, less);

void less(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(less_desc, spp, pc, quads, work_mode);
}
