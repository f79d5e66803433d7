// NOT: bit patterns complemented, truth values negated.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

// The clamped negation: above 1 gives 0, below 0 gives 1 (NaN stays).
inline double negation(double x) { return x > 1.0 ? 0.0 : x < 0.0 ? 1.0 : 1.0 - x; }

// Integers, reals and characters labelled BINARY have their bits flipped; otherwise they give a
// truth value. From COMPLEX up the BINARY label is not consulted, and the components are always
// negated as truth values.
struct not_rules {
  static constexpr bool takes(i32 k) { return k == ASCII || (k >= INTEGER && k <= OCTONION); }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    bool binary = s.representation == REPR_BINARY;
    if constexpr (K == ASCII) {
      if (binary) {
        keep(s, d, c);
        // The operand of ~ is widened to int, so the cast cuts the result back to 8 bits: 0x0F
        // gives 0xF0.
        d.a = static_cast<unsigned char>(~s.a);
      } else {
        // Blank and the codes below it count as false and give 1; 'A' (0x41) gives 0.
        put_int(d, s.a <= 0x20, REPR_BOOLEAN, 0, c);
      }
    } else if constexpr (K == INTEGER) {
      if (binary) {
        keep(s, d, c);
        d.i = ~s.i;
      } else {
        // Negative integers count as false, like zero: -3 gives 1 and 2 gives 0.
        put_int(d, s.i <= 0, REPR_BOOLEAN, 0, c);
      }
    } else if constexpr (K == REAL) {
      if (binary) {
        u64 b;
        // The bits travel through an integer because ~ does not apply to a double, and memcpy
        // copies them without an aliasing cast.
        std::memcpy(&b, &s.r, sizeof b);
        b = ~b;
        double x;
        std::memcpy(&x, &b, sizeof x);
        put_real(d, x, REPR_BINARY, u16(s.attributes & MASK_3EFF), c);
      } else {
        // 0.25 gives 0.75, while 3.0 is clamped to 0.
        put_real(d, negation(s.r), REPR_LOGICAL, 0, c);
      }
    } else {
      double v[8];
      load_components<K>(s, v);
      // Quaternions and octonions that are truth values are not clamped.
      bool truth = K != COMPLEX &&
                   (s.representation == REPR_BOOLEAN || s.representation == REPR_LOGICAL);
      // A component of 2.0 gives -1.0 in a truth-valued quaternion, but 0.0 where the clamp
      // applies.
      for (int k = 0; k < width_of<K>; ++k) v[k] = truth ? 1.0 - v[k] : negation(v[k]);
      put<K>(d, v, truth ? s.representation : u16(REPR_LOGICAL), u16(s.attributes & MASK_3FFF), c);
    }
  }
};

}  // namespace

const monadic_desc not_desc = make_monadic<not_rules>(OP_NOT, not_, nullptr, false);

void not_(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(not_desc, top, pc, quads, work_mode, nullptr);
}
