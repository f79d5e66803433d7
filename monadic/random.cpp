// RANDOM: every item, and every component, replaced by a real drawn between
// 0 and it; a character by one drawn from blank to it.
#include "core/instructions.h"
#include "core/math.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

// Shared with ROLL (monadic/roll.cpp).
unsigned char draw_character(unsigned char code, i32 *stream);

namespace {

struct random_rules {
  static constexpr bool takes(i32 k) { return k == ASCII || (k >= INTEGER && k <= OCTONION); }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    c.marked->flags |= ISPROBABLE;
    if constexpr (K == ASCII) {
      unsigned char a = draw_character(s.a, c.stream);
      d.kind = ASCII;
      d.representation = REPR_TEXT;
      d.attributes = ATTR_PROBABLE;
      d.a = a;
      c.kinds |= HASASCII;
      c.flops += 3;
    } else {
      double v[8];
      load_components<K>(s, v);
      for (int k = 0; k < width_of<K>; ++k) v[k] = prngs_real(PRNGS(c.stream)) * v[k];
      if constexpr (K == INTEGER)
        put_real(d, v[0], REPR_NUMBER, ATTR_PROBABLE, c);
      else
        put<K>(d, v, REPR_NUMBER, ATTR_PROBABLE, c);
      c.flops += 3 * width_of<K>;
    }
  }
};

}  // namespace

const monadic_desc random_desc = make_monadic<random_rules>(OP_RANDOM, nullptr, Random, false);

void Random(space *top, space *pc, space *quads, int work_mode, i32 *stream) {
  monadic_frame(random_desc, top, pc, quads, work_mode, stream);
}
