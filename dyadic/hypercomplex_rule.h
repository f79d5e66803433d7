// The item rule MULTIPLY and DIVIDE share for pairs with a complex,
// quaternion or octonion item: the same forms, zero tests and result
// fields, with the operation and its counts given by `Op`:
//   template <int WO, int WL, int WR>
//   static void form(double *v, const double *a, const double *b);
//       a (WL components) with b (WR components) into WO components;
//   static constexpr u64 complex_flops[4], quaternion_flops[4];
//       the counts of form<> when both, the left, the right or neither of
//       the last components (complex: imaginary; quaternion: k) is zero;
//   static void polar(const double *p, const double *q, double *m);
//       two polar complex items as (modulus, angle) pairs;
//   template <bool LeftComplex>
//   static u64 with_number(const element &z, double x, bool polar_item, double *v);
//       a complex item and a number, giving the count;
//   static constexpr u64 fixed_flops(i32 lk, i32 rk);
//       the counts of the mixed quaternion and octonion pairs.
#pragma once

#include "core/math.h"
#include "dyadic/dyadic_rules.h"
#include "dyadic/hypercomplex.h"

template <class Op>
struct hypercomplex_rule {
  // Zero tests of the forms that leave terms out: -0.0 is zero, NaN is not.
  static bool zero(double x) { return x == 0.0; }

  // The narrowest form the zero last components allow; a zero one forms no
  // terms (in a quotient, nor a square in the norm).
  template <int WO, int W>
  static void narrowest(const double *a, const double *b, double *v, const u64 (&flops)[4],
                        dyadic_tally &t) {
    bool lz = zero(a[W - 1]), rz = zero(b[W - 1]);
    if (lz && rz)
      Op::template form<WO, W - 1, W - 1>(v, a, b), t.flops += flops[0];
    else if (lz)
      Op::template form<WO, W - 1, W>(v, a, b), t.flops += flops[1];
    else if (rz)
      Op::template form<WO, W, W - 1>(v, a, b), t.flops += flops[2];
    else
      Op::template form<WO, W, W>(v, a, b), t.flops += flops[3];
  }

  // Two items of one kind K (complex, quaternion or octonion), by their
  // components.
  template <i32 K>
  static void same_kind(const double *a, const double *b, double *v, dyadic_tally &t) {
    if constexpr (K == COMPLEX) {
      narrowest<2, 2>(a, b, v, Op::complex_flops, t);
    } else if constexpr (K == QUATERNION) {
      // Only the fourth components are tested.
      narrowest<4, 4>(a, b, v, Op::quaternion_flops, t);
    } else {
      Op::template form<8, 8, 8>(v, a, b);
      t.flops += Op::fixed_flops(K, K);
    }
  }

  // A complex result in the form of the item it follows (rep and att are
  // read before d is written: d may be that item).
  static void store_complex(element &d, const double *v, u16 rep, u16 att, dyadic_tally &t) {
    store_components<COMPLEX>(d, v);
    d.representation = rep;
    d.attributes = att;
    t.kinds |= HASCOMPLEX;
  }

  // Two complex items: the result takes the left item's form. A polar left
  // item works on moduli and angles; otherwise on the stored components.
  static void complex_pair(const element &l, const element &r, element &d, dyadic_tally &t) {
    u16 rep = l.representation, att = u16(l.attributes & MASK_3FFF);
    double v[2];
    if (is_polar(l)) {
      // Polar items hold their components: read both as modulus and angle,
      // and store the result's components again.
      double p[2], q[2], m[2];
      polarcomplex(p, l.c);
      polarcomplex(q, r.c);
      Op::polar(p, q, m);
      cartesiancomplex(v, m);
      t.flops += 2;
    } else {
      same_kind<COMPLEX>(l.c, r.c, v, t);
    }
    store_complex(d, v, rep, att, t);
  }

  // A complex item and a number: the complex item's form.
  template <i32 LK, i32 RK>
  static void complex_with_number(const element &l, const element &r, element &d, dyadic_tally &t) {
    constexpr bool left_complex = LK == COMPLEX;
    const element &z = left_complex ? l : r;
    const element &o = left_complex ? r : l;
    double x = (left_complex ? RK : LK) == INTEGER ? double(o.i) : o.r;
    u16 rep = z.representation, att = u16(z.attributes & ~ATTR_NAMED);
    double v[2];
    t.flops += Op::template with_number<left_complex>(z, x, is_polar(z), v);
    store_complex(d, v, rep, att, t);
  }

  // Pairs with a quaternion or an octonion item: a number result.
  template <i32 LK, i32 RK>
  static void hyper_pair(const element &l, const element &r, element &d, dyadic_tally &t) {
    constexpr i32 K = wider_kind(LK, RK);
    double a[8], b[8], v[8];
    load_components<LK>(l, a);
    load_components<RK>(r, b);
    if constexpr (LK == RK) {
      same_kind<K>(a, b, v, t);
    } else {
      Op::template form<width_of<K>, width_of<LK>, width_of<RK>>(v, a, b);
      t.flops += Op::fixed_flops(LK, RK);
    }
    store_components<K>(d, v);
    d.representation = REPR_NUMBER;
    d.attributes = 0;
    t.kinds |= kindbit(K);
  }

  // The pairs of kinds whose wider kind is COMPLEX or above.
  template <i32 LK, i32 RK>
  static void item(const element &l, const element &r, element &d, dyadic_tally &t) {
    constexpr i32 K = wider_kind(LK, RK);
    if constexpr (K == COMPLEX && LK == COMPLEX && RK == COMPLEX)
      complex_pair(l, r, d, t);
    else if constexpr (K == COMPLEX)
      complex_with_number<LK, RK>(l, r, d, t);
    else
      hyper_pair<LK, RK>(l, r, d, t);
  }
};
