// What MINIMUM and MAXIMUM share: the signed magnitude by which numbers of
// different kinds are ordered, and the copy of the item that wins.
//
// Each pair has a first item P and a second item Q: L's and R's item when
// both operands are arrays, else the single item and the array item (the
// descriptor's single_first). Ties and NaN go by these roles.
#pragma once

#include <cmath>

#include "core/math.h"
#include "dyadic/dyadic_rules.h"

namespace minmax {

// Signed magnitude of a number item, with the cost of computing it: the
// value for integers and reals, sign times modulus for complex items and
// quaternions (csgnquat counts its own share).
template <i32 K>
inline double signed_magnitude(const element &e, dyadic_tally &t) {
  if constexpr (K == INTEGER) {
    return double(e.i);
  } else if constexpr (K == REAL) {
    return e.r;
  } else if constexpr (K == COMPLEX) {
    double re = e.c[0], im = e.c[1];
    double s;
    if (re > 0)
      s = 1;
    else if (re < 0 || std::isnan(re))
      s = -1;
    else if (im > 0)
      s = 1;
    else if (im < 0 || std::isnan(im))
      s = -1;
    else
      s = 0;
    t.flops += s == 0 ? 6 : 7;
    return s * modulus(e.c, 2);
  } else {
    static_assert(K == QUATERNION);
    double s = csgnquat(e.q[0], e.q[1], e.q[2], e.q[3]);
    t.flops += 8;
    return s * modulus(e.q, 4);
  }
}

// Writes the winner w (of kind K) into d, which may be w itself or the
// other item: the value is read before anything is written. The result
// takes the winner's representation and attributes, so that a value taken
// from one operand never shows in the form of the item it replaces.
// `as_real`: an integer that wins against a real becomes a real.
template <i32 K>
inline void take(const element &w, element &d, dyadic_tally &t, bool as_real = false) {
  u16 rep = w.representation, att = u16(w.attributes & MASK_3FFF);
  (void)as_real;
  if constexpr (K == ASCII) {
    unsigned char a = w.a;
    d.kind = ASCII;
    d.a = a;
    t.kinds |= HASASCII;
  } else if constexpr (K == INTEGER) {
    i32 i = w.i;
    if (as_real) {
      d.kind = REAL;
      d.r = double(i);
      t.kinds |= HASREAL;
    } else {
      d.kind = INTEGER;
      d.i = i;
      t.kinds |= HASINTEGER;
    }
  } else if constexpr (K == REAL) {
    double r = w.r;
    d.kind = REAL;
    d.r = r;
    t.kinds |= HASREAL;
  } else if constexpr (K == COMPLEX) {
    double v[2] = {w.c[0], w.c[1]};
    store_components<COMPLEX>(d, v);
    t.kinds |= HASCOMPLEX;
  } else {
    static_assert(K == QUATERNION);
    double v[4] = {w.q[0], w.q[1], w.q[2], w.q[3]};
    store_components<QUATERNION>(d, v);
    t.kinds |= HASQUATERNION;
  }
  d.representation = rep;
  d.attributes = att;
}

constexpr bool plain_number(i32 k) { return k == INTEGER || k == REAL; }

// One pair. MAX: the larger wins, else the smaller. PK and QK are the kinds
// of P and Q.
template <bool MAX, i32 PK, i32 QK>
inline void choose(const element &p, const element &q, element &d, dyadic_tally &t) {
  if constexpr (PK == ASCII || QK == ASCII) {
    static_assert(PK == ASCII && QK == ASCII);
    bool q_wins = MAX ? q.a > p.a : q.a < p.a;
    if (q_wins)
      take<ASCII>(q, d, t);
    else
      take<ASCII>(p, d, t);
  } else if constexpr (PK == INTEGER && QK == INTEGER) {
    bool q_wins = MAX ? q.i > p.i : q.i < p.i;
    if (q_wins)
      take<INTEGER>(q, d, t);
    else
      take<INTEGER>(p, d, t);
  } else if constexpr (plain_number(PK) && plain_number(QK)) {
    // Compared as doubles; equal values, -0.0 against +0.0 and NaN give P.
    double x = PK == INTEGER ? double(p.i) : p.r, y = QK == INTEGER ? double(q.i) : q.r;
    bool q_wins = MAX ? y > x : y < x;
    if (q_wins)
      take<QK>(q, d, t, true);
    else
      take<PK>(p, d, t, true);
  } else {
    // A complex item or a quaternion: by signed magnitude; each wins in
    // its own kind. MINIMUM gives P when d < 0 or NaN (ties to Q);
    // MAXIMUM gives Q when d <= 0 (ties to Q, NaN to P).
    double dv = signed_magnitude<PK>(p, t) - signed_magnitude<QK>(q, t);
    bool p_wins = MAX ? !(dv <= 0) : (dv < 0 || std::isnan(dv));
    if (p_wins)
      take<PK>(p, d, t);
    else
      take<QK>(q, d, t);
  }
}

}  // namespace minmax
