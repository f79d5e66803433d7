// ISBINARY: whether a number is read as a bit pattern.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

struct isbinary_rules {
  // Other kinds, characters among them, get no table entry and end the call with 994; subarrays
  // are walked item by item instead.
  static constexpr bool takes(i32 k) { return k >= INTEGER && k <= OCTONION; }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    // Read before put_int writes, since in place s and d are the same element.
    u16 rep = s.representation;
    // A complex or wider item gives 0 even in binary form.
    bool t = (K == INTEGER || K == REAL) && rep == REPR_BINARY;
    put_int(d, t, K == OCTONION ? REPR_NUMBER : REPR_BOOLEAN, 0, c);
  }
};

}  // namespace

const monadic_desc isbinary_desc = make_monadic<isbinary_rules>(OP_ISBINARY, isbinary, nullptr, false);

void isbinary(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(isbinary_desc, top, pc, quads, work_mode, nullptr);
}
