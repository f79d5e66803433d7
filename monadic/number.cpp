// NUMBER: every numeric item as a plain number; a BINARY character as the
// integer of its code. Stored values stay as they are.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/forms.h"

namespace {

struct number_rules {
  static constexpr bool takes(i32 k) { return k == ASCII || (k >= INTEGER && k <= OCTONION); }
  static constexpr u32 refuses = HASASCII;  // text characters

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    if constexpr (K == ASCII) {
      // Text to numbers is DEASCII's work.
      if (s.representation != REPR_BINARY) monadic_fail(c, 811);
      put_int(d, i32(s.a), REPR_NUMBER, 0, c);
    } else {
      relabel<K>(s, d, REPR_NUMBER, 0, c);
    }
  }
};

}  // namespace

const monadic_desc number_desc = make_monadic<number_rules>(OP_NUMBER, number, nullptr, false);

void number(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(number_desc, top, pc, quads, work_mode, nullptr);
}
