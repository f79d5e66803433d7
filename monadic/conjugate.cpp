// CONJUGATE: the vector part of every item negated.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

// Negates each component after the first and leaves integers and reals to keep. The work is done
// per item, with the frame driving it through the descriptor.
struct conjugate_rules {
  static constexpr bool takes(i32 k) { return k >= INTEGER && k <= OCTONION; }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    if constexpr (K == INTEGER || K == REAL) {
      keep(s, d, c);
    } else {
      // The stored components, polar or not.
      double v[8];
      load_components<K>(s, v);
      // Components (1, 2) become (1, -2); for a polar item this turns the angles round.
      for (int k = 1; k < width_of<K>; ++k) v[k] = -v[k];
      // Forms other than cartesian and polar fall back to REPR_NUMBER, since negating a truth
      // component of 1 gives -1.
      u16 rep = (s.representation & (REPR_CARTESIAN | REPR_POLAR)) ? s.representation : u16(REPR_NUMBER);
      put<K>(d, v, rep, u16(s.attributes & MASK_3FFF), c);
    }
  }
};

}  // namespace

const monadic_desc conjugate_desc =
    make_monadic<conjugate_rules>(OP_CONJUGATE, conjugate, nullptr, false);

void conjugate(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(conjugate_desc, top, pc, quads, work_mode, nullptr);
}
