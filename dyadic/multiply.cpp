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
#include "dyadic/hypercomplex_rule.h"

namespace {

constexpr u16 MASK_3EFF = 0x3EFF;  // every attribute but ATTR_R, ATTR_NAMED and ATTR_HIDDEN

// Zero tests of the forms that leave terms out: -0.0 is zero, NaN is not.
inline bool zero(double x) { return x == 0.0; }

// The products of hypercomplex items: L the first factor.
struct product_op {
  template <int WO, int WL, int WR>
  static void form(double *v, const double *a, const double *b) {
    hyper::product<WO, WL, WR>(v, a, b);
    if constexpr (WO == 2 && WL == 2 && WR == 2) {
      // The general complex form reads NaN parts as infinities.
      constexpr double INF = std::numeric_limits<double>::infinity();
      if (std::isnan(v[0])) v[0] = INF;
      if (std::isnan(v[1])) v[1] = INF;
    }
  }
  static constexpr u64 complex_flops[4] = {1, 2, 2, 6};
  static constexpr u64 quaternion_flops[4] = {14, 20, 20, 28};

  // Moduli multiplied, angles added.
  static void polar(const double *p, const double *q, double *m) {
    m[0] = p[0] * q[0];
    m[1] = p[1] + q[1];
  }

  // A number scales both stored components; for a polar item that is its
  // modulus times the number at the same angle.
  template <bool LeftComplex>
  static u64 with_number(const element &z, double x, bool polar_item, double *v) {
    v[0] = z.c[0] * x;
    v[1] = z.c[1] * x;
    return polar_item ? 1 : 2;
  }

  // The fixed counts of the mixed quaternion and octonion products.
  static constexpr u64 fixed_flops(i32 lk, i32 rk) {
    if (lk == OCTONION && rk == OCTONION) return 120;
    if (lk == OCTONION) return rk == QUATERNION ? 59 : rk == COMPLEX ? 26 : 8;
    if (rk == OCTONION) return lk == QUATERNION ? 56 : lk == COMPLEX ? 24 : 8;
    // A quaternion with a number or a complex item.
    return lk == COMPLEX || rk == COMPLEX ? 12 : 4;
  }
};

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
    } else {
      hypercomplex_rule<product_op>::item<LK, RK>(l, r, d, t);
    }
  }
};

}  // namespace

constinit const dyadic_desc multiply_desc = make_dyadic<multiply_rules>(
    OP_MULTIPLY, multiply, HASUNICODE,
    HASASCII | HASINTEGER | HASREAL | HASCOMPLEX | HASQUATERNION | HASOCTONION, false);

void multiply(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(multiply_desc, spp, pc, quads, work_mode);
}
