// Weak stand-ins for the primitives and twins whose files are not written
// yet: each reports 993. Main-thread forms then jump to the recovery point
// as a failing primitive does; twins return, as the worker expects.
#include "core/dispatch.h"
#include "core/exception.h"
#include "core/primitives.h"

// Supplies a link-time fallback for the primitives named by the three lists and for the structural
// functions below. Because the symbols are weak, an ordinary definition linked from another object
// file takes precedence without a duplicate-symbol error. Most bodies go through not_yet, which
// leaves by a jump, or twin_not_yet, which comes back to its caller; reshape instead signals
// failure by its result.
#define WEAK __attribute__((weak))

namespace {

// The noreturn promise lets callers with a result type omit a return statement, so error_jump must
// not come back here.
[[noreturn]] void not_yet(space **spp, space *pc) {
  exception(993, spp, pc);
  error_jump(-1);
}

void twin_not_yet(space *pc) { exception(993, nullptr, pc); }

}  // namespace

// Parameter types must match primitives.h exactly: a different type would define an overload and
// leave the declared function without this fallback. Here &top addresses the parameter's own copy,
// not the caller's variable.
#define PENDING_MONADIC(op, name)                                                  \
  WEAK void name(space *top, space *pc, space *, int) { not_yet(&top, pc); }       \
  WEAK void vec_##name(space *, space *pc, space *, u32) { twin_not_yet(pc); }
#define PENDING_RANDOM(op, name)                                                   \
  WEAK void name(space *top, space *pc, space *, int, i32 *) { not_yet(&top, pc); } \
  WEAK void vec_##name(space *, space *pc, space *, u32, i32 *) { twin_not_yet(pc); }
// The left operand's slot may move, so spp is the caller's own pointer and is passed straight on.
#define PENDING_DYADIC(op, name)                                                   \
  WEAK void name(space **spp, space *pc, space *, int) { not_yet(spp, pc); }       \
  WEAK void vec_##name(space **, space *pc, space *, u32) { twin_not_yet(pc); }

KALMET_MONADIC_PRIMITIVES(PENDING_MONADIC)
KALMET_RANDOM_PRIMITIVES(PENDING_RANDOM)
KALMET_DYADIC_PRIMITIVES(PENDING_DYADIC)

WEAK void interval(space **spp, space *pc, space *) { not_yet(spp, pc); }
WEAK void reduce(space **spp, space *pc, space *) { not_yet(spp, pc); }
WEAK void reducelastaxis(space **spp, space *pc, space *) { not_yet(spp, pc); }
WEAK void enascii(space **spp, space *pc, space *, int) { not_yet(spp, pc); }
WEAK void encapsulate(space **spp, space *pc, space *, int) { not_yet(spp, pc); }
WEAK void deascii(space **spp, space *pc, space *, int) { not_yet(spp, pc); }
WEAK void decapsulate(space **spp, space *pc, space *, int) { not_yet(spp, pc); }
WEAK void group(space **spp, space *pc, space *, int) { not_yet(spp, pc); }

// RESHAPE reports without a jump and leaves both operands.
WEAK int reshape(space *, space *, space *pc) {
  exception(993, nullptr, pc);
  // Nonzero means the error is already reported and data holds no reshaped result.
  return 1;
}

WEAK space *monadiceach(space *, scope_rec *, space *, space *, space *top, space *pc, space *,
                        int, u32) {
  not_yet(&top, pc);
}
WEAK space *mask(space *, scope_rec *, space *, space *, space *top, space *pc, space *, int,
                 u32) {
  not_yet(&top, pc);
}
// These four receive neither pc nor a stack pointer, so the report gets nulls for both.
WEAK u64 match(space *, space *) { not_yet(nullptr, nullptr); }
WEAK int exactmatch(space *, space *) { not_yet(nullptr, nullptr); }
WEAK u32 enlist1(space *, space *, u32) { not_yet(nullptr, nullptr); }
WEAK element *enlist2(element *, element *, u32) { not_yet(nullptr, nullptr); }
