// TRUNCATE: every component rounded toward zero.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

// A NaN takes the ceiling, -0.0 the floor: both keep it.
inline double toward_zero(double x) { return x >= 0 ? std::floor(x) : std::ceil(x); }

// Rounds through toward_zero, each component on its own; unlike the rounding of FLOOR and CEILING,
// no component affects another.
struct truncate_rules {
  static constexpr bool takes(i32 k) { return k >= INTEGER && k <= OCTONION; }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    u16 att = u16(s.attributes & MASK_3EFF);
    if constexpr (K == INTEGER) {
      // An integer is already whole, so only its attributes are masked.
      put_int(d, s.i, s.representation, att, c);
    } else if constexpr (K == REAL) {
      // The sign picks the direction: -2.7 takes the ceiling, -2, and 2.7 the floor, 2.
      put_rounded(d, toward_zero(s.r), s.representation, att, c);
      c.flops += 2;
    } else {
      double v[8];
      load_components<K>(s, v);
      for (int k = 0; k < width_of<K>; ++k) v[k] = toward_zero(v[k]);
      // The components stay doubles and the kind is unchanged: 2.7-2.7i gives 2-2i.
      put<K>(d, v, s.representation, att, c);
      c.flops += 2 * width_of<K>;
    }
  }
};

}  // namespace

const monadic_desc truncate_desc =
    make_monadic<truncate_rules>(OP_TRUNCATE, Truncate, nullptr, false);

void Truncate(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(truncate_desc, top, pc, quads, work_mode, nullptr);
}
