// FLOOR: every item rounded down (tolerantly for quaternions and octonions).
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/rounding.h"

const monadic_desc flooring_desc =
    make_monadic<rounding_rules<false>>(OP_FLOOR, flooring, nullptr, true);

void flooring(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(flooring_desc, top, pc, quads, work_mode, nullptr);
}
