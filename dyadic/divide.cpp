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

namespace {

// Zero tests of the forms that leave terms out: -0.0 is zero, NaN is not.
inline bool zero(double x) { return x == 0.0; }

// The quotient is an integer only when it is a whole number from 0 to
// 2147483647 (-6 by 3 is the real -2.0; 0 by -5 is -0.0, the integer 0).
inline bool integral_quotient(double q) { return q >= 0 && q <= double(INT_MAX) && q == std::trunc(q); }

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
    } else if constexpr (K == COMPLEX && LK == COMPLEX && RK == COMPLEX) {
      complex_pair(l, r, d, t);
    } else if constexpr (K == COMPLEX) {
      constexpr bool left_complex = LK == COMPLEX;
      const element &z = left_complex ? l : r;
      const element &o = left_complex ? r : l;
      double x = (left_complex ? RK : LK) == INTEGER ? double(o.i) : o.r;
      bool polar = is_polar(z);
      u16 rep = z.representation, att = u16(z.attributes & ~ATTR_NAMED);
      double v[2];
      if (left_complex) {
        // Both stored components divided; for a polar item its modulus at
        // the same angle.
        v[0] = z.c[0] / x;
        v[1] = z.c[1] / x;
        t.flops += polar ? 1 : 2;
      } else if (polar) {
        // The number over the modulus, at the negated angle.
        double p[2];
        polarcomplex(p, z.c);
        double m[2] = {x / p[0], -p[1]};
        cartesiancomplex(v, m);
        t.flops += 2;
      } else {
        hyper::quotient<2, 1, 2>(v, &x, z.c);
        t.flops += 8;
      }
      store_components<COMPLEX>(d, v);
      d.representation = rep;
      d.attributes = att;
      t.kinds |= HASCOMPLEX;
    } else {
      double a[8], b[8], v[8];
      load_components<LK>(l, a);
      load_components<RK>(r, b);
      constexpr int wl = width_of<LK>, wr = width_of<RK>;
      if constexpr (LK == QUATERNION && RK == QUATERNION) {
        // Only the fourth components are tested; a zero one forms no terms
        // (nor a square in the norm).
        bool lz = zero(a[3]), rz = zero(b[3]);
        if (lz && rz)
          hyper::quotient<4, 3, 3>(v, a, b), t.flops += 26;
        else if (lz)
          hyper::quotient<4, 3, 4>(v, a, b), t.flops += 34;
        else if (rz)
          hyper::quotient<4, 4, 3>(v, a, b), t.flops += 31;
        else
          hyper::quotient<4, 4, 4>(v, a, b), t.flops += 42;
      } else {
        hyper::quotient<width_of<K>, wl, wr>(v, a, b);
        t.flops += fixed_flops(LK, RK);
      }
      store_components<K>(d, v);
      d.representation = REPR_NUMBER;
      d.attributes = 0;
      t.kinds |= kindbit(K);
    }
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

  // Two complex items: the result takes the left item's form. A polar left
  // item divides moduli and subtracts angles; otherwise the cartesian
  // quotient of the stored components.
  static void complex_pair(const element &l, const element &r, element &d, dyadic_tally &t) {
    u16 rep = l.representation, att = u16(l.attributes & MASK_3FFF);
    double v[2];
    if (is_polar(l)) {
      double p[2], q[2];
      polarcomplex(p, l.c);
      polarcomplex(q, r.c);
      double m[2] = {p[0] / q[0], p[1] - q[1]};
      cartesiancomplex(v, m);
      t.flops += 2;
    } else {
      double x[2] = {l.c[0], l.c[1]}, y[2] = {r.c[0], r.c[1]};
      bool bz = zero(x[1]), ez = zero(y[1]);
      if (bz && ez) {
        hyper::quotient<2, 1, 1>(v, x, y);  // directly: a zero divisor gives an infinity
        t.flops += 1;
      } else if (bz) {
        hyper::quotient<2, 1, 2>(v, x, y);
        t.flops += 7;
      } else if (ez) {
        hyper::quotient_by_norm<2, 2, 1>(v, x, y);  // over c·c: a zero divisor gives NaN
        t.flops += 5;
      } else {
        hyper::quotient<2, 2, 2>(v, x, y);
        t.flops += 11;
      }
    }
    store_components<COMPLEX>(d, v);
    d.representation = rep;
    d.attributes = att;
    t.kinds |= HASCOMPLEX;
  }
};

}  // namespace

constinit const dyadic_desc divide_desc = make_dyadic<divide_rules>(
    OP_DIVIDE, divide, HASASCII | HASUNICODE,
    HASINTEGER | HASREAL | HASCOMPLEX | HASQUATERNION | HASOCTONION, false);

void divide(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(divide_desc, spp, pc, quads, work_mode);
}
