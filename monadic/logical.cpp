// LOGICAL: every item, and every component, as a graded truth value.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/truth.h"

namespace {

// Clamped into [0, 1]; -0.0 and NaN stay as they are.
inline double clamp(double x) { return x > 1.0 ? 1.0 : x < 0.0 ? 0.0 : x; }

struct logical_rules {
  static constexpr bool takes(i32 k) { return k == ASCII || (k >= INTEGER && k <= OCTONION); }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    u16 att = u16(s.attributes & MASK_3EFF);
    // Items already in a truth form are not clamped again.
    bool truth = s.representation == REPR_BOOLEAN || s.representation == REPR_LOGICAL;
    if constexpr (K == ASCII) {
      character_truth(s, d, c);
    } else if constexpr (K == INTEGER) {
      // A boolean integer is kept whole, attributes included. Any other becomes crisp by sign: 5
      // gives 1, while 0 and -3 give 0.
      if (s.representation == REPR_BOOLEAN) keep(s, d, c);
      else put_int(d, s.i > 0, REPR_BOOLEAN, att, c);
    } else {
      // An octonion is not copied whole even when it is a truth value; its components go through v
      // and put, as its block must be stored by that path.
      if (truth && K != OCTONION) {
        keep(s, d, c);
        return;
      }
      double v[8];
      load_components<K>(s, v);
      // Each component is clamped on its own: (1.7, -0.2) becomes (1, 0), and 0.5 stays.
      if (!truth)
        for (int k = 0; k < width_of<K>; ++k) v[k] = clamp(v[k]);
      put<K>(d, v, REPR_LOGICAL, att, c);
    }
  }
};

}  // namespace

const monadic_desc logical_desc = make_monadic<logical_rules>(OP_LOGICAL, logical, nullptr, false);

void logical(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(logical_desc, top, pc, quads, work_mode, nullptr);
}
