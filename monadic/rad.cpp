// RAD: numbers from degrees to radians; hypercomplex items lose ATTR_DEGREES.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/forms.h"

namespace {

// Converts integers and reals by arithmetic, but only relabels wider kinds. The rules reach
// monadic_frame through rad_desc.
struct rad_rules {
  static constexpr bool takes(i32 k) { return k >= INTEGER && k <= OCTONION; }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    if constexpr (K == INTEGER || K == REAL) {
      double x = K == INTEGER ? double(s.i) : s.r;
      // 90 gives 0.5 * PI. The result is a plain real without ATTR_NAMED, whatever label the
      // operand had.
      put_real(d, x / 180.0 * PI, REPR_NUMBER, u16(s.attributes & ~ATTR_NAMED), c);
      c.flops += 2;
    } else {
      // The representation is passed on as it was; only the degrees mark goes.
      relabel<K>(s, d, s.representation, u16(s.attributes & ~ATTR_DEGREES), c);
    }
  }
};

}  // namespace

const monadic_desc rad_desc = make_monadic<rad_rules>(OP_RAD, rad, nullptr, false);

void rad(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(rad_desc, top, pc, quads, work_mode, nullptr);
}
