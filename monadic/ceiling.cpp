// CEILING: every item rounded up (tolerantly for quaternions and octonions).
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/rounding.h"

const monadic_desc ceiling_desc =
    make_monadic<rounding_rules<true>>(OP_CEILING, ceiling, nullptr, true);

void ceiling(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(ceiling_desc, top, pc, quads, work_mode, nullptr);
}
