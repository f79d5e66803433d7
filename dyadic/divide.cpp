// DIVIDE: L divided by R item by item; a hypercomplex quotient is the right
// quotient L times the conjugate of R over R's squared norm.
#include <climits>
#include <cmath>

#include "core/instructions.h"
#include "core/math.h"
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/dyadic_rules.h"
#include "dyadic/hypercomplex.h"
#include "dyadic/hypercomplex_rule.h"

namespace {

// The quotient is an integer only when it is a whole number from 0 to
// 2147483647 (-6 by 3 is the real -2.0; 0 by -5 is -0.0, the integer 0).
inline bool integral_quotient(double q) { return q >= 0 && q <= double(INT_MAX) && q == std::trunc(q); }

// The right quotients of hypercomplex items: L times the conjugate of R
// over R's squared norm.
struct quotient_op {
  template <int WO, int WL, int WR>
  static void form(double *v, const double *a, const double *b) {
    // A complex item by one with a zero imaginary part goes over c·c, so
    // that a zero divisor gives NaN; a real divisor divides directly.
    if constexpr (WO == 2 && WL == 2 && WR == 1)
      hyper::quotient_by_norm<WO, WL, WR>(v, a, b);
    else
      hyper::quotient<WO, WL, WR>(v, a, b);
  }
  static constexpr u64 complex_flops[4] = {1, 7, 5, 11};
  static constexpr u64 quaternion_flops[4] = {26, 34, 31, 42};

  // Moduli divided, angles subtracted.
  static void polar(const double *p, const double *q, double *m) {
    m[0] = p[0] / q[0];
    m[1] = p[1] - q[1];
  }

  template <bool LeftComplex>
  static u64 with_number(const element &z, double x, bool polar_item, double *v) {
    if constexpr (LeftComplex) {
      // Both stored components divided; for a polar item its modulus at
      // the same angle.
      v[0] = z.c[0] / x;
      v[1] = z.c[1] / x;
      return polar_item ? 1 : 2;
    }
    if (polar_item) {
      // The number over the modulus, at the negated angle.
      double p[2];
      polarcomplex(p, z.c);
      double m[2] = {x / p[0], -p[1]};
      cartesiancomplex(v, m);
      return 2;
    }
    hyper::quotient<2, 1, 2>(v, &x, z.c);
    return 8;
  }

  // The fixed counts of the mixed quaternion and octonion quotients.
  static constexpr u64 fixed_flops(i32 lk, i32 rk) {
    bool lnum = lk == INTEGER || lk == REAL, rnum = rk == INTEGER || rk == REAL;
    if (lk == OCTONION && rk == OCTONION) return 150;
    if (lk == OCTONION) return rnum ? 8 : rk == COMPLEX ? 37 : 74;
    if (rk == OCTONION) return lnum ? 38 : lk == COMPLEX ? 54 : 86;
    if (lk == QUATERNION) return rnum ? 4 : 20;  // by a number or a complex item
    return lnum ? 18 : 26;                       // a number or a complex item by a quaternion
  }
};

struct divide_rules {
  static constexpr bool single_first = false;
  static constexpr bool takes(i32 lk, i32 rk) { return numeric_kind(lk) && numeric_kind(rk); }

  template <i32 LK, i32 RK>
  static void item(const element &l, const element &r, element &d, dyadic_tally &t) {
    constexpr i32 K = wider_kind(LK, RK);
    if constexpr (K == INTEGER || K == REAL) {
      double x = LK == INTEGER ? double(l.i) : l.r, y = RK == INTEGER ? double(r.i) : r.r;
      double q = x / y;  // the IEEE quotient, NaN by NaN included
      bool fresh = d.kind == KIND_NONE;
      if (K == INTEGER && integral_quotient(q)) {
        d.kind = INTEGER;
        d.i = i32(q);
        t.kinds |= HASINTEGER;
      } else {
        d.kind = REAL;
        d.r = q;
        t.kinds |= HASREAL;
        t.flops += 1;
      }
      arithmetic_form(d, fresh);
    } else {
      hypercomplex_rule<quotient_op>::item<LK, RK>(l, r, d, t);
    }
  }
};

}  // namespace

constinit const dyadic_desc divide_desc = make_dyadic<divide_rules>(
    OP_DIVIDE, divide, HASASCII | HASUNICODE,
    HASINTEGER | HASREAL | HASCOMPLEX | HASQUATERNION | HASOCTONION, false);

u64 divide_components(i32 kind, double *v, const double *l, const double *r) {
  using rule = hypercomplex_rule<quotient_op>;
  dyadic_tally t{};
  if (kind == COMPLEX)
    rule::same_kind<COMPLEX>(l, r, v, t);
  else if (kind == QUATERNION)
    rule::same_kind<QUATERNION>(l, r, v, t);
  else
    rule::same_kind<OCTONION>(l, r, v, t);
  return t.flops;
}

void divide(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(divide_desc, spp, pc, quads, work_mode);
}
