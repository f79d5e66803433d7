// BINARY: characters, integers and reals read as bit patterns.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/forms.h"

namespace {

struct binary_rules {
  static constexpr bool takes(i32 k) { return k == ASCII || k == INTEGER || k == REAL; }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    relabel<K>(s, d, REPR_BINARY, s.attributes, c);
  }
};

// Hypercomplex items have no bit pattern: 994 item by item, 991 when the
// whole value is of such a kind.
constexpr u32 HYPERCOMPLEX_BITS = HASCOMPLEX | HASQUATERNION | HASOCTONION;

}  // namespace

const monadic_desc binary_desc =
    make_monadic<binary_rules>(OP_BINARY, binary, nullptr, false, HYPERCOMPLEX_BITS);

void binary(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(binary_desc, top, pc, quads, work_mode, nullptr);
}
