// MAGNITUDE: the absolute value or norm of every item.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

struct magnitude_rules {
  static constexpr bool takes(i32 k) { return k >= INTEGER && k <= OCTONION; }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    if constexpr (K == INTEGER) {
      // In 32 bits: -2147483648 stays itself.
      i32 x = s.i < 0 ? i32(0u - u32(s.i)) : s.i;
      put_int(d, x, REPR_NUMBER, u16(s.attributes & MASK_3EFF), c);
    } else if constexpr (K == REAL) {
      put_real(d, std::fabs(s.r), REPR_NUMBER, u16(s.attributes & MASK_3EFF), c);
    } else {
      double v[8];
      load_components<K>(s, v);
      double m = std::sqrt(sum_of_squares<K>(v));
      c.flops += 2 * width_of<K>;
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
