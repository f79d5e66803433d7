// ISNUMBER: whether a number is a plain number.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

struct isnumber_rules {
  static constexpr bool takes(i32 k) { return k >= INTEGER && k <= OCTONION; }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    // Saved before the write because d may be s itself.
    u16 rep = s.representation;
    // Only the form counts, never the value: 3 in boolean form gives 0, and a complex item in
    // polar form gives 0 too.
    bool t = rep == REPR_NUMBER;
    put_int(d, t, K == OCTONION ? REPR_NUMBER : REPR_BOOLEAN, 0, c);
  }
};

}  // namespace

const monadic_desc isnumber_desc = make_monadic<isnumber_rules>(OP_ISNUMBER, isnumber, nullptr, false);

void isnumber(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(isnumber_desc, top, pc, quads, work_mode, nullptr);
}
