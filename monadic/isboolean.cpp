// ISBOOLEAN: whether an item is a crisp truth value, by its form or its values.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

struct isboolean_rules {
  // Characters have a rule here, so text gives an answer item by item where a kind without one
  // ends in 994.
  static constexpr bool takes(i32 k) { return k == ASCII || (k >= INTEGER && k <= OCTONION); }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    u16 rep = s.representation;
    bool t;
    if constexpr (K == ASCII) {
      // A character needs both the binary form and a code of 0 or 1.
      t = rep == REPR_BINARY && s.a <= 1;
    } else if constexpr (K == INTEGER) {
      // The form settles it whatever the value: 5 in boolean form gives 1, plain 5 gives 0.
      t = rep == REPR_BOOLEAN || u32(s.i) <= 1;  // negatives fail
    } else if (rep == REPR_BOOLEAN) {
      t = true;
    } else {
      double v[8];
      load_components<K>(s, v);
      t = true;
      // Every component must pass: (1, 0, 0, 1) gives 1, (1, 0.5) gives 0. -0.0 equals 0.0 and
      // passes; NaN fails.
      for (int k = 0; k < width_of<K>; ++k) t = t && (v[k] == 0.0 || v[k] == 1.0);
    }
    put_int(d, t, REPR_BOOLEAN, 0, c);
  }
};

}  // namespace

const monadic_desc isboolean_desc = make_monadic<isboolean_rules>(OP_ISBOOLEAN, isboolean, nullptr, false);

void isboolean(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(isboolean_desc, top, pc, quads, work_mode, nullptr);
}
