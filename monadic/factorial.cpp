// FACTORIAL: small integers from the table, other integers and reals
// through the real factorial, complex items through the complex one.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

constexpr i32 factorials[13] = {1,      1,       2,        6,         24,        120,      720,
                                5040,   40320,   362880,   3628800,   39916800,  479001600};

struct factorial_rules {
  static constexpr bool takes(i32 k) { return k == INTEGER || k == REAL || k == COMPLEX; }
  static constexpr u32 refuses = HASINTEGER | HASREAL | HASCOMPLEX;  // poles

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    u16 att = u16(s.attributes & MASK_3EFF);
    if constexpr (K == INTEGER) {
      // Unsigned: negative integers go to the function, which refuses them.
      if (u32(s.i) <= 12) {
        put_int(d, factorials[s.i], REPR_NUMBER, att, c);
        return;
      }
      put_real(d, factor(double(s.i)), REPR_NUMBER, att, c);
    } else if constexpr (K == REAL) {
      put_real(d, factor(s.r), REPR_NUMBER, att, c);
    } else {
      double z[2] = {s.c[0], s.c[1]}, out[2];
      gammax(z, out, 1, c.ct);
      put<COMPLEX>(d, out, REPR_NUMBER, att, c);
    }
    if (aplerr) monadic_fail(c, aplerr);
  }
};

}  // namespace

const monadic_desc factorial_desc = make_monadic<factorial_rules>(
    OP_FACTORIAL, factorial, nullptr, true, HASQUATERNION | HASOCTONION);

void factorial(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(factorial_desc, top, pc, quads, work_mode, nullptr);
}
