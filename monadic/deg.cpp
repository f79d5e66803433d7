// DEG: numbers from radians to degrees; hypercomplex items gain ATTR_DEGREES.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/forms.h"

namespace {

// Converts integers and reals by arithmetic, while hypercomplex items are only relabelled with the
// degrees attribute added and their representation kept.
struct deg_rules {
  static constexpr bool takes(i32 k) { return k >= INTEGER && k <= OCTONION; }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    if constexpr (K == INTEGER || K == REAL) {
      double x = K == INTEGER ? double(s.i) : s.r;
      // An item of PI / 2 becomes 0.5, then 90. Integers are widened first, so the result is a
      // real either way.
      put_real(d, x / PI * 180.0, REPR_NUMBER, u16(s.attributes & ~ATTR_NAMED), c);
      c.flops += 2;
    } else {
      relabel<K>(s, d, s.representation, u16(s.attributes | ATTR_DEGREES), c);
    }
  }
};

}  // namespace

const monadic_desc deg_desc = make_monadic<deg_rules>(OP_DEG, deg, nullptr, false);

void deg(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(deg_desc, top, pc, quads, work_mode, nullptr);
}
