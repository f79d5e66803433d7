// MULTIPLY: L times R item by item, L the first factor of every
// hypercomplex product; characters times the truth values 0 and 1.
#include <climits>
#include <cmath>
#include <limits>

#include "core/instructions.h"
#include "core/math.h"
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/dyadic_rules.h"
#include "dyadic/hypercomplex.h"

namespace {

constexpr u16 MASK_3EFF = 0x3EFF;  // every attribute but ATTR_R, ATTR_NAMED and ATTR_HIDDEN

// Zero tests of the forms that leave terms out: -0.0 is zero, NaN is not.
inline bool zero(double x) { return x == 0.0; }

// The quaternion or octonion product of L and R components with the terms
// of a zero fourth quaternion component left out (the caller says which).
template <int WO, int WL, int WR>
inline void hyper_product(const double *a, const double *b, double *v) {
  hyper::product<WO, WL, WR>(v, a, b);
}

struct multiply_rules {
  static constexpr bool single_first = false;
  static constexpr bool takes(i32 lk, i32 rk) {
    return (numeric_kind(lk) && numeric_kind(rk)) || (lk == ASCII && rk == INTEGER) ||
           (lk == INTEGER && rk == ASCII);
  }

  // A character goes only with the truth values 0 and 1.
  static constexpr u32 checked = HASASCII;
  static int value_check(const element &l, const element &r, double) {
    if (l.kind == ASCII && r.kind == INTEGER && r.i != 0 && r.i != 1) return 149;
    if (r.kind == ASCII && l.kind == INTEGER && l.i != 0 && l.i != 1) return 149;
    return 0;
  }

  template <i32 LK, i32 RK>
  static void item(const element &l, const element &r, element &d, dyadic_tally &t) {
    constexpr i32 K = wider_kind(LK, RK);
    if constexpr (LK == ASCII || RK == ASCII) {
      const element &ch = LK == ASCII ? l : r;
      const element &truth = LK == ASCII ? r : l;
      unsigned char a = truth.i == 0 ? ' ' : ch.a;
      u16 att = u16(ch.attributes & ~ATTR_NAMED);
      d.kind = ASCII;
      d.a = a;
      d.representation = REPR_TEXT;
      d.attributes = att;
      t.kinds |= HASASCII;
    } else if constexpr (K == INTEGER || K == REAL) {
      // The attributes come from the single item, or the left one.
      const element &src = t.form == FORM_RIGHT ? r : l;
      u16 att = u16(src.attributes & MASK_3EFF);
      if constexpr (K == INTEGER) {
        // Exact in 64 bits; past +-2147483647 the product is a real.
        i64 p = i64(l.i) * i64(r.i);
        if (p >= -i64(INT_MAX) && p <= i64(INT_MAX)) {
          d.kind = INTEGER;
          d.i = i32(p);
          t.kinds |= HASINTEGER;
        } else {
          d.kind = REAL;
          d.r = double(p);
          t.kinds |= HASREAL;
          t.flops += 1;
        }
      } else {
        double x = LK == INTEGER ? double(l.i) : l.r, y = RK == INTEGER ? double(r.i) : r.r;
        // A zero factor decides: 0 times infinity or NaN is +0.0.
        d.kind = REAL;
        d.r = zero(x) || zero(y) ? 0.0 : x * y;
        t.kinds |= HASREAL;
        t.flops += 1;
      }
      d.representation = REPR_NUMBER;
      d.attributes = att;
    } else if constexpr (K == COMPLEX && LK == COMPLEX && RK == COMPLEX) {
      complex_pair(l, r, d, t);
    } else if constexpr (K == COMPLEX) {
      // A number scales both stored components; for a polar item that is
      // its modulus times the number at the same angle.
      constexpr bool left_complex = LK == COMPLEX;
      const element &z = left_complex ? l : r;
      const element &o = left_complex ? r : l;
      double x = (left_complex ? RK : LK) == INTEGER ? double(o.i) : o.r;
      bool polar = is_polar(z);
      u16 rep = z.representation, att = u16(z.attributes & ~ATTR_NAMED);
      double v[2] = {z.c[0] * x, z.c[1] * x};
      store_components<COMPLEX>(d, v);
      d.representation = rep;
      d.attributes = att;
      t.kinds |= HASCOMPLEX;
      t.flops += polar ? 1 : 2;
    } else {
      double a[8], b[8], v[8];
      load_components<LK>(l, a);
      load_components<RK>(r, b);
      constexpr int wl = width_of<LK>, wr = width_of<RK>;
      if constexpr (LK == QUATERNION && RK == QUATERNION) {
        // Only the fourth components are tested; a zero one forms no terms.
        bool lz = zero(a[3]), rz = zero(b[3]);
        if (lz && rz)
          hyper_product<4, 3, 3>(a, b, v), t.flops += 14;
        else if (lz)
          hyper_product<4, 3, 4>(a, b, v), t.flops += 20;
        else if (rz)
          hyper_product<4, 4, 3>(a, b, v), t.flops += 20;
        else
          hyper_product<4, 4, 4>(a, b, v), t.flops += 28;
      } else {
        hyper_product<width_of<K>, wl, wr>(a, b, v);
        t.flops += fixed_flops(LK, RK);
      }
      store_components<K>(d, v);
      d.representation = REPR_NUMBER;
      d.attributes = 0;
      t.kinds |= kindbit(K);
    }
  }

  // The fixed counts of the mixed quaternion and octonion products.
  static constexpr u64 fixed_flops(i32 lk, i32 rk) {
    if (lk == OCTONION && rk == OCTONION) return 120;
    if (lk == OCTONION) return rk == QUATERNION ? 59 : rk == COMPLEX ? 26 : 8;
    if (rk == OCTONION) return lk == QUATERNION ? 56 : lk == COMPLEX ? 24 : 8;
    // A quaternion with a number or a complex item.
    return lk == COMPLEX || rk == COMPLEX ? 12 : 4;
  }

  // Two complex items: the result takes the left item's form. A polar left
  // item multiplies moduli and adds angles; otherwise the cartesian
  // product of the stored components.
  static void complex_pair(const element &l, const element &r, element &d, dyadic_tally &t) {
    u16 rep = l.representation, att = u16(l.attributes & MASK_3FFF);
    double v[2];
    if (is_polar(l)) {
      // Polar items hold their components: read both as modulus and angle,
      // and store the product's components again.
      double p[2], q[2];
      polarcomplex(p, l.c);
      polarcomplex(q, r.c);
      double m[2] = {p[0] * q[0], p[1] + q[1]};
      cartesiancomplex(v, m);
      t.flops += 2;
    } else {
      double a = l.c[0], b = l.c[1], c = r.c[0], e = r.c[1];
      double x[2] = {a, b}, y[2] = {c, e};
      bool bz = zero(b), ez = zero(e);
      if (bz && ez) {
        hyper::product<2, 1, 1>(v, x, y);
        t.flops += 1;
      } else if (bz) {
        hyper::product<2, 1, 2>(v, x, y);
        t.flops += 2;
      } else if (ez) {
        hyper::product<2, 2, 1>(v, x, y);
        t.flops += 2;
      } else {
        hyper::product<2, 2, 2>(v, x, y);
        // The general form reads NaN parts as infinities.
        constexpr double INF = std::numeric_limits<double>::infinity();
        if (std::isnan(v[0])) v[0] = INF;
        if (std::isnan(v[1])) v[1] = INF;
        t.flops += 6;
      }
    }
    store_components<COMPLEX>(d, v);
    d.representation = rep;
    d.attributes = att;
    t.kinds |= HASCOMPLEX;
  }
};

}  // namespace

constinit const dyadic_desc multiply_desc = make_dyadic<multiply_rules>(
    OP_MULTIPLY, multiply, HASUNICODE,
    HASASCII | HASINTEGER | HASREAL | HASCOMPLEX | HASQUATERNION | HASOCTONION, false);

void multiply(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(multiply_desc, spp, pc, quads, work_mode);
}
