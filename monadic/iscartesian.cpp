// ISCARTESIAN: whether a hypercomplex item is in cartesian form.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

struct iscartesian_rules {
  static constexpr bool takes(i32 k) { return k >= INTEGER && k <= OCTONION; }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    // Taken first: in place, put_int overwrites the representation this test needs.
    u16 rep = s.representation;
    // K is fixed at compile time, so integers and reals give 0 whatever their representation.
    bool t = hypercomplex(K) && rep == REPR_CARTESIAN;
    // An octonion's answer is labelled a plain number, other kinds' a boolean; the attributes are
    // cleared.
    put_int(d, t, K == OCTONION ? REPR_NUMBER : REPR_BOOLEAN, 0, c);
  }
};

}  // namespace

const monadic_desc iscartesian_desc = make_monadic<iscartesian_rules>(OP_ISCARTESIAN, iscartesian, nullptr, false);

void iscartesian(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(iscartesian_desc, top, pc, quads, work_mode, nullptr);
}
