// RESIDUE: L modulo R, the modulus on the right. The floored residue of
// integers and reals (0 or the sign of the modulus; a zero modulus gives L
// back), and the complex residue through the complex floor.
#include <cmath>
#include <limits>

#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/dyadic_rules.h"

namespace {

constexpr bool accepted(i32 k) { return k >= INTEGER && k <= COMPLEX; }
constexpr bool hyper(i32 k) { return k == QUATERNION || k == OCTONION; }

// L given back whole for a zero modulus.
inline void give_back(const element &l, element &d, dyadic_tally &t) {
  u16 rep = l.representation, att = u16(l.attributes & MASK_3FFF);
  if (l.kind == INTEGER) {
    i32 i = l.i;
    d.kind = INTEGER;
    d.i = i;
    t.kinds |= HASINTEGER;
  } else {
    double r = l.r;
    d.kind = REAL;
    d.r = r;
    t.kinds |= HASREAL;
  }
  d.representation = rep;
  d.attributes = att;
}

// The floored residue of finite x by y != 0 from the exact remainder
// (fmod is exact); `v` stays for an infinite or NaN operand.
inline double exact_residue(double x, double y, double v) {
  if (!std::isfinite(x) || !std::isfinite(y)) return v;
  double m = std::fmod(x, y);
  if (m == 0) return 0.0;
  return (m < 0) != (y < 0) ? m + y : m;
}

// A computed real or integer residue is a plain number.
inline void put_number(element &d) {
  d.representation = REPR_NUMBER;
  d.attributes = 0;
}

struct residue_rules {
  static constexpr bool single_first = false;
  static constexpr bool takes(i32 lk, i32 rk) { return accepted(lk) && accepted(rk); }

  template <i32 LK, i32 RK>
  static void item(const element &l, const element &r, element &d, dyadic_tally &t) {
    if constexpr (LK == INTEGER && RK == INTEGER) {
      if (r.i == 0) return give_back(l, d, t);
      // Exact in 64 bits for every pair, -2147483648 by -1 included.
      i64 a = l.i, b = r.i, m = a % b;
      if (m != 0 && ((m < 0) != (b < 0))) m += b;
      d.kind = INTEGER;
      d.i = i32(m);
      put_number(d);
      t.kinds |= HASINTEGER;
    } else if constexpr (LK != COMPLEX && RK != COMPLEX) {
      double x = LK == INTEGER ? double(l.i) : l.r, y = RK == INTEGER ? double(r.i) : r.r;
      if (y == 0) return give_back(l, d, t);
      // Quotient, floor, product, difference, each rounded: -1e-20 RESIDUE
      // 1.0 is 1.0. Where that leaves the range from 0 to y, or the
      // quotient is too large to hold a fraction, the exact remainder.
      double q = std::floor(x / y);
      double v = x - y * q;
      if (!(y > 0 ? v >= 0 && v <= y : v <= 0 && v >= y) || std::fabs(q) >= 0x1p52) [[unlikely]]
        v = exact_residue(x, y, v);
      d.kind = REAL;
      d.r = v;
      put_number(d);
      t.kinds |= HASREAL;
    } else {
      complex_residue<LK, RK>(l, r, d, t);
    }
  }

  // L - R x floor(L / R) with the complex floor; an integer or real operand
  // has no imaginary part, and the terms it would bring are left out.
  template <i32 LK, i32 RK>
  static void complex_residue(const element &l, const element &r, element &d, dyadic_tally &t) {
    constexpr bool lc = LK == COMPLEX, rc = RK == COMPLEX;
    double a = lc ? l.c[0] : LK == INTEGER ? double(l.i) : l.r, b = lc ? l.c[1] : 0;
    double c = rc ? r.c[0] : RK == INTEGER ? double(r.i) : r.r, dd = rc ? r.c[1] : 0;
    const element &z = lc ? l : r;  // the form the result is shown in
    u16 rep = z.representation, att = u16(z.attributes & MASK_3FFF);
    u64 flops = 0;

    // The quotient, without a test for a zero modulus.
    double qr, qi;
    if constexpr (!rc) {
      qr = a / c, qi = b / c;
      flops += 2;
    } else if constexpr (!lc) {
      double n = c * c + dd * dd;
      qr = (c * a) / n, qi = -(dd * a) / n;
      flops += 8;
    } else if (b == 0 && dd == 0) {
      qr = a / c, qi = 0.0;
      flops += 1;
    } else if (b == 0) {
      double n = c * c + dd * dd;
      qr = (c * a) / n, qi = -(a * dd) / n;
      flops += 7;
    } else if (dd == 0) {
      qr = (a * c) / (c * c), qi = (b * c) / (c * c);
      flops += 5;
    } else {
      double n = c * c + dd * dd;
      qr = (b * dd + a * c) / n, qi = (b * c - dd * a) / n;
      flops += 11;
    }

    // The complex floor, by exact comparisons. A NaN sum is not below 1,
    // and unordered fractions raise the imaginary part.
    double fr = std::floor(qr), fi = std::floor(qi);
    double u = qr - fr, v = qi - fi;
    flops += 5;
    if (!(u + v < 1)) {
      if (u < v || std::isnan(u) || std::isnan(v))
        fi += 1;
      else
        fr += 1;
      flops += 7;
    }

    // The product R x floor.
    double pr, pi;
    if constexpr (!rc) {
      pr = c * fr, pi = c * fi;
      flops += 2;
    } else if (dd == 0 && fi == 0) {
      pr = fr * c, pi = 0.0;
      flops += 1;
    } else if (dd == 0) {
      pr = fr * c, pi = c * fi;
      flops += 2;
    } else if (fi == 0) {
      pr = fr * c, pi = dd * fr;
      flops += 2;
    } else {
      constexpr double inf = std::numeric_limits<double>::infinity();
      pr = fr * c - fi * dd, pi = dd * fr + c * fi;
      if (std::isnan(pr)) pr = inf;
      if (std::isnan(pi)) pi = inf;
      flops += 6;
    }

    double v2[2];
    if constexpr (lc) {
      v2[0] = a - pr, v2[1] = b - pi;
      flops += 2;
    } else {
      v2[0] = a - pr, v2[1] = -pi;
      flops += 1;
    }
    store_components<COMPLEX>(d, v2);
    d.representation = rep;
    d.attributes = att;
    t.kinds |= HASCOMPLEX;
    t.flops += flops;
  }
};

// Quaternions and octonions are not implemented (994); other kinds that
// have no residue are 162. Characters never get here (refused with 17).
int kind_verdict(i32 k, bool homogeneous) {
  if (hyper(k)) return 994;
  if (k == SUBARRAY) return homogeneous ? 991 : 0;
  return accepted(k) ? 0 : 162;
}

int residue_verdict(const dyadic_view &v) {
  dyadic_loop_kind look = v.look;
  i32 first = v.first, second = v.second;
  if (look == LOOK_HOMOGENEOUS_PAIR) {
    if (!accepted(first)) return 162;
    if (accepted(second)) return 0;
    return first == INTEGER && hyper(second) ? 994 : 162;
  }
  bool homogeneous = look == LOOK_HOMOGENEOUS_SINGLE;
  if (int code = kind_verdict(first, homogeneous)) return code;
  return kind_verdict(second, homogeneous);
}

}  // namespace

constinit const dyadic_desc residue_desc =
    make_dyadic<residue_rules>(OP_RESIDUE, residue, HASASCII | HASUNICODE,
                               HASINTEGER | HASREAL | HASCOMPLEX, false, residue_verdict);

void residue(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(residue_desc, spp, pc, quads, work_mode);
}
