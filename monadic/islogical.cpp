// ISLOGICAL: whether an item is a graded truth value, by its form or its values.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

struct islogical_rules {
  static constexpr bool takes(i32 k) { return k == ASCII || (k >= INTEGER && k <= OCTONION); }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    u16 rep = s.representation;
    bool t;
    if constexpr (K == ASCII) {
      t = false;
    } else if constexpr (K == INTEGER) {
      t = rep == REPR_BOOLEAN || u32(s.i) <= 1;  // only the crisp form counts here
    } else if (rep & (REPR_BOOLEAN | REPR_LOGICAL)) {
      t = true;
    } else {
      double v[8];
      load_components<K>(s, v);
      t = true;
      for (int k = 0; k < width_of<K>; ++k) t = t && (v[k] >= 0.0 && v[k] <= 1.0);
    }
    put_int(d, t, REPR_BOOLEAN, 0, c);
  }
};

}  // namespace

const monadic_desc islogical_desc = make_monadic<islogical_rules>(OP_ISLOGICAL, islogical, nullptr, false);

void islogical(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(islogical_desc, top, pc, quads, work_mode, nullptr);
}
