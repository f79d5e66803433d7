// MAGNITUDE: the absolute value or norm of every item.
#include <cstdint>

#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

struct magnitude_rules {
  // With no refuses record, a uniform operand held only once may be overwritten in place when the
  // work is not split.
  static constexpr bool takes(i32 k) { return k >= INTEGER && k <= OCTONION; }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    if constexpr (K == INTEGER) {
      // |-2147483648| leaves the integer range: the real, as ADD gives.
      u16 att = u16(s.attributes & MASK_3EFF);
      // Tested before the negation, because -s.i would overflow for this one value.
      if (s.i == INT32_MIN)
        put_real(d, 2147483648.0, REPR_NUMBER, att, c);
      else
        put_int(d, s.i < 0 ? -s.i : s.i, REPR_NUMBER, att, c);
    } else if constexpr (K == REAL) {
      // Clears the sign bit, so -0.0 becomes 0.0; NaN stays NaN.
      put_real(d, std::fabs(s.r), REPR_NUMBER, u16(s.attributes & MASK_3EFF), c);
    } else {
      double v[8];
      load_components<K>(s, v);
      // All components count, the real part included: (3, -4) gives 5. The result is one real
      // whatever the width.
      double m = modulus(v, width_of<K>);
      c.flops += 2 * width_of<K>;
      // This mask keeps the ATTR_R bit, which the integer and real branches drop.
      put_real(d, m, REPR_NUMBER, u16(s.attributes & MASK_3FFF), c);
    }
  }
};

}  // namespace

const monadic_desc magnitude_desc =
    make_monadic<magnitude_rules>(OP_MAGNITUDE, magnitude, nullptr, false);

void magnitude(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(magnitude_desc, top, pc, quads, work_mode, nullptr);
}
