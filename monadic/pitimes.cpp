// PITIMES: every stored component times pi, the form left alone.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

// Scales items by pi through pitimes_desc, which pitimes passes to monadic_frame. Integers and
// reals both come out as reals, wider kinds keep their kind, and the representation is carried
// over in each case.
struct pitimes_rules {
  static constexpr bool takes(i32 k) { return k >= INTEGER && k <= OCTONION; }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    if constexpr (K == INTEGER || K == REAL) {
      // The integer is widened before the product, so 2 gives about 6.283 and cannot overflow 32
      // bits.
      double x = K == INTEGER ? double(s.i) : s.r;
      put_real(d, x * PI, s.representation, u16(s.attributes & MASK_3EFF), c);
      c.flops += 1;
    } else {
      double v[8];
      load_components<K>(s, v);
      for (int k = 0; k < width_of<K>; ++k) v[k] *= PI;
      put<K>(d, v, s.representation, u16(s.attributes & MASK_3FFF), c);
      c.flops += K == COMPLEX ? 2 : 4;
    }
  }
};

}  // namespace

const monadic_desc pitimes_desc = make_monadic<pitimes_rules>(OP_PITIMES, pitimes, nullptr, false);

void pitimes(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(pitimes_desc, top, pc, quads, work_mode, nullptr);
}
