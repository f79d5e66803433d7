// SIGNUM: the sign of every item as an integer -1, 0 or 1.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

// Reduces every item to one integer sign, whatever its width, by rules that reach monadic_frame
// through signum_desc. Complex signs are worked out here; quaternions and octonions leave theirs
// to csgnquat and csgnocto.
struct signum_rules {
  static constexpr bool takes(i32 k) { return k >= INTEGER && k <= OCTONION; }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    u16 att = u16(s.attributes & MASK_3EFF);
    if constexpr (K == INTEGER) {
      // The difference of two comparisons cannot overflow: -7 gives 0 - 1 = -1.
      put_int(d, (s.i > 0) - (s.i < 0), s.representation, att, c);
    } else if constexpr (K == REAL) {
      // A NaN fails both comparisons and gives 0.
      put_int(d, (s.r > 0) - (s.r < 0), s.representation, att, c);
      c.flops += 1;
    } else {
      double v[8];
      load_components<K>(s, v);
      i32 sign;
      if constexpr (K == COMPLEX) {
        // A NaN real part counts as not zero, and is not positive.
        if (v[0] != 0) {
          // A nonzero real part decides alone: 3-4i gives 1.
          sign = v[0] > 0 ? 1 : -1;
          c.flops += 3;
        } else if (v[1] == 0) {
          sign = 0;
          c.flops += 2;
        } else {
          // The imaginary part decides only when the real part is zero: 0-2i gives -1, as does a
          // NaN here.
          sign = v[1] > 0 ? 1 : -1;
          c.flops += 3;
        }
      } else if constexpr (K == QUATERNION) {
        sign = i32(csgnquat(v[0], v[1], v[2], v[3]));
      } else {
        sign = i32(csgnocto(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]));
      }
      // One integer has no polar or Cartesian form to keep, so the label is reset.
      put_int(d, sign, REPR_NUMBER, att, c);
    }
  }
};

}  // namespace

const monadic_desc signum_desc = make_monadic<signum_rules>(OP_SIGNUM, signum, nullptr, false);

void signum(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(signum_desc, top, pc, quads, work_mode, nullptr);
}
