// ROLL: every item, and every component, replaced by a whole number drawn
// between 1 and it (between it and -1 when negative); a character by one
// drawn from blank to it. Zero has nothing to draw from: NaN.
#include <cmath>

#include "core/instructions.h"
#include "core/math.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

// The character draw ROLL and RANDOM share: from blank to the character.
// The divisor is 2^31 + 31, not the modulus, so the top code is reached
// only in the limit.
unsigned char draw_character(unsigned char code, i32 *stream) {
  double r = static_cast<u32>(PRNGS(stream)) / 2147483679.0;
  return static_cast<unsigned char>(32 + i32(r * (int(code) - 31)));
}

namespace {

// The whole-number draw of x != 0. The integer part is taken in double
// precision, so a product beyond the 32-bit range keeps its size.
double roll_of(double x, i32 *stream) {
  double t = std::trunc(static_cast<u32>(PRNGS(stream)) * x / 2147483647.0);
  return x < 0 ? t - 1 : t + 1;
}

struct roll_rules {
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
    } else if constexpr (K == INTEGER) {
      if (s.i == 0) {
        put_real(d, NaN(), REPR_NUMBER, ATTR_PROBABLE, c);
      } else {
        // |draw| < |x| <= 2^31, so the result is in range.
        put_int(d, i32(roll_of(double(s.i), c.stream)), REPR_NUMBER, ATTR_PROBABLE, c);
        c.flops += 3;
      }
    } else {
      double v[8];
      load_components<K>(s, v);
      for (int k = 0; k < width_of<K>; ++k) v[k] = v[k] == 0 ? NaN() : roll_of(v[k], c.stream);
      put<K>(d, v, REPR_NUMBER, ATTR_PROBABLE, c);
      c.flops += 5 * width_of<K>;
    }
  }
};

}  // namespace

const monadic_desc roll_desc = make_monadic<roll_rules>(OP_ROLL, nullptr, roll, false);

void roll(space *top, space *pc, space *quads, int work_mode, i32 *stream) {
  monadic_frame(roll_desc, top, pc, quads, work_mode, stream);
}
