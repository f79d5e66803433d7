// BOOLEAN: every item, and every component, as a crisp truth value; a value
// of exactly one half is decided by a draw.
#include "core/instructions.h"
#include "core/math.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/draws.h"
#include "monadic/truth.h"

// Turns items into truth values through a descriptor whose item rule is picked by kind. Reals and
// hypercomplex components pass through the threshold function, which draws from the stream only
// for exactly 0.5 or NaN and then flags the marked value. Attributes are chosen from that flag, so
// the draws must come first.
i32 BOOL_R(double x, double, space *v, i32 *stream) {
  if (x > 1.0) return 1;
  if (x < 0.0) return 0;
  if (x < 0.5) return 0;
  if (x > 0.5) return 1;
  double r;
  // Redrawing on equality keeps 0.5 an even choice; NaN equals nothing, so it draws once and
  // returns 0.
  do r = prngs_real(PRNGS(stream));
  while (r == x);
  v->flags |= ISPROBABLE;
  return x > r ? 1 : 0;
}

namespace {

struct boolean_rules {
  static constexpr bool takes(i32 k) { return k == ASCII || (k >= INTEGER && k <= OCTONION); }

  // The attributes of a decided item: probable once the value is.
  static u16 probable(const element &s, const monadic_ctx &c) {
    // The flag belongs to the whole value, so items after the first draw are marked too, even when
    // decided without one.
    if (c.marked->flags & ISPROBABLE) return u16((s.attributes & 0x3EFE) | ATTR_PROBABLE);
    return u16(s.attributes & MASK_3EFF);
  }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    bool crisp = s.representation == REPR_BOOLEAN;
    if constexpr (K == ASCII) {
      character_truth(s, d, c);
    } else if constexpr (K == INTEGER) {
      // 3 gives 1; 0 and -3 give 0.
      if (crisp) keep(s, d, c);
      else put_int(d, s.i > 0, REPR_BOOLEAN, u16(s.attributes & MASK_3EFF), c);
    } else if constexpr (K == REAL) {
      if (crisp) {
        keep(s, d, c);
      } else {
        i32 b = BOOL_R(s.r, 0, c.marked, c.stream);
        put_int(d, b, REPR_BOOLEAN, probable(s, c), c);
      }
    } else {
      double v[8];
      load_components<K>(s, v);
      if (crisp && K == OCTONION) {
        put<K>(d, v, REPR_BOOLEAN, u16(s.attributes & MASK_3EFF), c);
      } else if (crisp) {
        keep(s, d, c);
      } else {
        for (int k = 0; k < width_of<K>; ++k) v[k] = BOOL_R(v[k], 0, c.marked, c.stream);
        put<K>(d, v, REPR_BOOLEAN, probable(s, c), c);
      }
    }
  }
};

}  // namespace

const monadic_desc boolean_desc = make_monadic<boolean_rules>(OP_BOOLEAN, nullptr, boolean, false);

void boolean(space *top, space *pc, space *quads, int work_mode, i32 *stream) {
  monadic_frame(boolean_desc, top, pc, quads, work_mode, stream);
}
