// NEGATIVE: every item negated; a BINARY character as an 8-bit number.
#include <cstdint>

#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

// Negates one item at a time. The item code is bundled into negative_desc, which the instruction
// negative passes to monadic_frame. Each kind takes its own branch: characters wrap in 8 bits,
// integers and reals change sign, and wider kinds negate every component.
struct negative_rules {
  static constexpr bool takes(i32 k) { return k == ASCII || (k >= INTEGER && k <= OCTONION); }
  static constexpr u32 refuses = HASASCII;  // text characters

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    if constexpr (K == ASCII) {
      if (s.representation != REPR_BINARY) monadic_fail(c, 164);
      unsigned char b = s.a;
      keep(s, d, c);
      // The cast wraps modulo 256: 1 gives 255, 200 gives 56, and 0 gives 256, which becomes 0
      // again.
      d.a = static_cast<unsigned char>(256 - b);
    } else if constexpr (K == INTEGER || K == REAL) {
      // BINARY stays; any other label, a truth value's included, becomes a plain number, as -1 is
      // no truth value.
      u16 rep = s.representation == REPR_BINARY ? REPR_BINARY : REPR_NUMBER;
      u16 att = u16(s.attributes & MASK_3EFF);
      if constexpr (K == INTEGER) {
        // -(-2147483648) leaves the integer range: the real, as ADD gives.
        if (s.i == INT32_MIN)
          put_real(d, 2147483648.0, rep, att, c);
        else
          put_int(d, -s.i, rep, att, c);
      } else {
        put_real(d, -s.r, rep, att, c);
        c.flops += 1;
      }
    } else {
      bool polar = is_polar(s);
      // Only the polar and Cartesian labels survive; other items become plain numbers.
      u16 rep = polar || s.representation == REPR_CARTESIAN ? s.representation : u16(REPR_NUMBER);
      double v[8];
      load_components<K>(s, v);
      for (int k = 0; k < width_of<K>; ++k) v[k] = -v[k];
      put<K>(d, v, rep, u16(s.attributes & MASK_3FFF), c);
      c.flops += width_of<K>;
    }
  }
};

}  // namespace

const monadic_desc negative_desc =
    make_monadic<negative_rules>(OP_NEGATIVE, negative, nullptr, false);

void negative(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(negative_desc, top, pc, quads, work_mode, nullptr);
}
