// PROBABLY: every real, and every component, decided 1 with the probability
// it gives; integers and characters by their sign and against blank.
// (The draw itself, probable_r, lives in probably.cpp.)
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/draws.h"
#include "monadic/monadic_rules.h"

namespace {

struct probably_rules {
  static constexpr bool takes(i32 k) { return k == ASCII || (k >= INTEGER && k <= OCTONION); }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    if constexpr (K == ASCII) {
      put_int(d, s.a > 0x20, REPR_BOOLEAN, 0, c);
    } else if constexpr (K == INTEGER) {
      put_int(d, s.i > 0, REPR_BOOLEAN, 0, c);
    } else {
      c.marked->flags |= ISPROBABLE;
      double v[8];
      load_components<K>(s, v);
      for (int k = 0; k < width_of<K>; ++k) v[k] = probable_r(v[k], 0.0, &c.flops, c.stream);
      if constexpr (K == REAL)
        put_int(d, i32(v[0]), REPR_BOOLEAN, ATTR_PROBABLE, c);
      else
        put<K>(d, v, REPR_BOOLEAN, ATTR_PROBABLE, c);
    }
  }
};

}  // namespace

const monadic_desc probably_desc =
    make_monadic<probably_rules>(OP_PROBABLY, nullptr, probably, false);

void probably(space *top, space *pc, space *quads, int work_mode, i32 *stream) {
  monadic_frame(probably_desc, top, pc, quads, work_mode, stream);
}
