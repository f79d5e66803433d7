// DIRECTION: the sign of integers and reals, every hypercomplex item
// divided by its norm.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

struct direction_rules {
  static constexpr bool takes(i32 k) { return k >= INTEGER && k <= OCTONION; }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    u16 att = u16(s.attributes & MASK_3FFF);
    if constexpr (K == INTEGER) {
      put_int(d, (s.i > 0) - (s.i < 0), s.representation, att, c);
    } else if constexpr (K == REAL) {
      put_int(d, (s.r > 0) - (s.r < 0), s.representation, att, c);
      c.flops += 1;
    } else {
      double v[8];
      load_components<K>(s, v);
      // No zero test: a zero item gives NaN components. Where the squares
      // leave the normal range the parts are scaled by a power of two
      // first, which leaves the direction as it is.
      double s2 = sum_of_squares(v, width_of<K>);
      if (!normal_sum(s2) && scale_parts(v, width_of<K>)) [[unlikely]]
        s2 = sum_of_squares(v, width_of<K>);
      double norm = std::sqrt(s2);
      for (int k = 0; k < width_of<K>; ++k) v[k] /= norm;
      u16 rep;
      if (is_polar(s))
        // A polar item keeps its angles and its attributes: only the
        // magnitude becomes 1 (octonions lose NAMED and HIDDEN).
        rep = REPR_POLAR, att = K == OCTONION ? att : s.attributes;
      else if constexpr (K == OCTONION)
        rep = (s.representation & (REPR_CARTESIAN | REPR_POLAR)) ? s.representation : u16(REPR_NUMBER);
      else
        rep = s.representation == REPR_CARTESIAN ? u16(REPR_CARTESIAN) : u16(REPR_NUMBER);
      put<K>(d, v, rep, att, c);
      c.flops += 2 * width_of<K>;
    }
  }
};

}  // namespace

const monadic_desc direction_desc =
    make_monadic<direction_rules>(OP_DIRECTION, direction, nullptr, false);

void direction(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(direction_desc, top, pc, quads, work_mode, nullptr);
}
