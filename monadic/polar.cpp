// POLAR: hypercomplex items shown as magnitude and angles. Items keep their
// components (the polar form is a way of reading them), so only the form
// changes.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/forms.h"

namespace {

struct polar_rules {
  static constexpr bool takes(i32 k) { return k >= INTEGER && k <= OCTONION; }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    if constexpr (K == INTEGER || K == REAL)
      keep(s, d, c);
    else
      relabel<K>(s, d, REPR_POLAR, s.attributes, c);
  }
};

}  // namespace

const monadic_desc polar_desc = make_monadic<polar_rules>(OP_POLAR, polar, nullptr, false);

void polar(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(polar_desc, top, pc, quads, work_mode, nullptr);
}
