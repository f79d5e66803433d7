// RECIPROCAL: one divided by every item.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

// Inverts items through reciprocal_desc, which reciprocal passes to monadic_frame. Integers and
// reals divide directly, while wider kinds copy their components to a local array that
// reciprocal_parts changes in place.
struct reciprocal_rules {
  static constexpr bool takes(i32 k) { return k >= INTEGER && k <= OCTONION; }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    if constexpr (K == INTEGER || K == REAL) {
      double x = K == INTEGER ? double(s.i) : s.r;
      // The division is done in double, so an integer 4 gives 0.25 and a zero gives an infinity
      // instead of an integer division fault.
      put_real(d, 1.0 / x, s.representation, u16(s.attributes & MASK_3EFF), c);
    } else if constexpr (K == COMPLEX) {
      double v[2] = {s.c[0], s.c[1]};
      reciprocal_parts(v, 2);
      c.flops += 3;
      put<K>(d, v, s.representation, u16(s.attributes & MASK_3EFF), c);
    } else {
      bool polar = is_polar(s);
      // Unlike a complex item, which keeps its label, a wider one keeps only polar or Cartesian.
      u16 rep = polar || s.representation == REPR_CARTESIAN ? s.representation : u16(REPR_NUMBER);
      double v[8];
      load_components<K>(s, v);
      reciprocal_parts(v, width_of<K>);
      put<K>(d, v, rep, u16(s.attributes & MASK_3FFF), c);
      // This counts 7 for a quaternion and 15 for an octonion.
      c.flops += 2 * width_of<K> - 1;
    }
  }
};

}  // namespace

const monadic_desc reciprocal_desc =
    make_monadic<reciprocal_rules>(OP_RECIPROCAL, reciprocal, nullptr, false);

void reciprocal(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(reciprocal_desc, top, pc, quads, work_mode, nullptr);
}
