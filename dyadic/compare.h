// What the comparisons share: the signed magnitude of an item, the tolerant
// tests against #CT, the boolean result item and the rules record that
// LESS, NOTGREATER, NOTLESS and GREATER are made of.
//
// Rules that hold for every comparison: a NaN on either side gives 0; two
// infinities of the same sign are equal and opposite ones are ordered; #CT
// is absolute, and a negative (or NaN) #CT leaves the exact test; integer
// pairs and character pairs compare exactly, characters by unsigned code.
#pragma once

#include <cmath>

#include "core/math.h"
#include "core/refderef.h"
#include "dyadic/dyadic_rules.h"

// ---- Signed magnitude.

// The sign of a complex item: that of the real part, or of the imaginary
// part when the real part is zero; a NaN real part reads as negative (the
// magnitude is NaN then anyway).
inline double complex_sign(double x, double y) {
  if (x > 0) return 1;
  if (x == 0) return y > 0 ? 1 : y == 0 ? 0 : -1;
  return -1;
}

// A complex item whose parts are both zero (either sign).
inline bool complex_zero(const element &e) { return e.c[0] == 0 && e.c[1] == 0; }

// The value an item is ordered by: integers and reals themselves; complex,
// quaternion and octonion items the sign of their first non-zero component
// times the square root of their squares summed in order, from the stored
// components whatever the representation, without scaling (so a square
// that overflows gives an infinite magnitude). The sign functions of
// quaternions and octonions count their own operations.
template <i32 K>
inline double signed_magnitude(const element &e) {
  if constexpr (K == INTEGER) {
    return double(e.i);
  } else if constexpr (K == REAL) {
    return e.r;
  } else if constexpr (K == COMPLEX) {
    double x = e.c[0], y = e.c[1];
    return complex_sign(x, y) * std::sqrt(x * x + y * y);
  } else if constexpr (K == QUATERNION) {
    const double *q = e.q;
    double s = csgnquat(q[0], q[1], q[2], q[3]);
    return s * std::sqrt(((q[0] * q[0] + q[1] * q[1]) + q[2] * q[2]) + q[3] * q[3]);
  } else {
    static_assert(K == OCTONION);
    const double *o = e.o;
    double s = csgnocto(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]);
    double sum = 0;
    for (int k = 0; k < 8; ++k) sum += o[k] * o[k];
    return s * std::sqrt(sum);
  }
}

// ---- Tolerant tests. a and b are the two signed magnitudes.

// a below b by more than ct. Equal values (two infinities of one sign
// among them) are not below; a NaN on either side is not below.
inline bool tolerant_below(double a, double b, double ct) {
  if (a == b) return false;
  double d = a - b;
  return d < 0 && !(-d <= ct);
}

// a not above b by more than ct. Equal values are not above; a NaN on
// either side gives false.
inline bool tolerant_not_above(double a, double b, double ct) {
  if (a == b) return true;
  double d = a - b;
  return d <= 0 || d <= ct;
}

// ---- The four ordered comparisons.

enum class compare_op { less, notgreater, notless, greater };

// The tolerant outcome of L op R for two signed magnitudes.
template <compare_op OP>
inline bool tolerant_compare(double l, double r, double ct) {
  if constexpr (OP == compare_op::less) return tolerant_below(l, r, ct);
  if constexpr (OP == compare_op::notgreater) return tolerant_not_above(l, r, ct);
  if constexpr (OP == compare_op::notless) return tolerant_not_above(r, l, ct);
  if constexpr (OP == compare_op::greater) return tolerant_below(r, l, ct);
}

// The exact outcome of L op R, for integer pairs and character codes.
template <compare_op OP, class T>
constexpr bool exact_compare(T l, T r) {
  if constexpr (OP == compare_op::less) return l < r;
  if constexpr (OP == compare_op::notgreater) return l <= r;
  if constexpr (OP == compare_op::notless) return l >= r;
  if constexpr (OP == compare_op::greater) return l > r;
}

// ---- The result item.

// Writes the boolean v over d, after both operands have been read. An
// octonion written over in place gives up its block; the name word is
// cleared, since over a quaternion it holds a component's bytes.
inline void store_boolean(element &d, bool v) {
  if (d.kind == OCTONION && d.o) dropref(d.o);
  d.kind = INTEGER;
  d.representation = REPR_BOOLEAN;
  d.attributes = 0;
  d.name = nullptr;
  d.i = v ? 1 : 0;
}

// ---- Operation counts.

// What reducing one item costs, besides the sign function's own count:
// integers and reals nothing, a complex item 7 (6 when both parts are
// zero), a quaternion 8 and an octonion 16. NOTGREATER, NOTLESS and
// GREATER count each pair as the sum of its two sides.
template <i32 K>
inline u64 side_flops(const element &e) {
  if constexpr (K == COMPLEX) return complex_zero(e) ? 6 : 7;
  if constexpr (K == QUATERNION) return 8;
  if constexpr (K == OCTONION) return 16;
  return 0;
}

struct sided_flops {
  template <i32 LK, i32 RK>
  static u64 pair(const element &l, const element &r, uint8_t) {
    return side_flops<LK>(l) + side_flops<RK>(r);
  }
};

// ---- The rules record.

// Every comparison: numbers against numbers by signed magnitude (integer
// pairs exactly), ascii against ascii by unsigned code; nothing else has a
// rule. Counts is the function's own count of operations per pair.
template <compare_op OP, class Counts>
struct compare_rules {
  static constexpr bool single_first = false;
  static constexpr bool takes(i32 lk, i32 rk) {
    return (numeric_kind(lk) && numeric_kind(rk)) || (lk == ASCII && rk == ASCII);
  }

  template <i32 LK, i32 RK>
  static void item(const element &l, const element &r, element &d, dyadic_tally &t) {
    bool v;
    if constexpr (LK == ASCII) {
      v = exact_compare<OP>(u32(l.a), u32(r.a));
    } else if constexpr (LK == INTEGER && RK == INTEGER) {
      v = exact_compare<OP>(l.i, r.i);
    } else {
      t.flops += Counts::template pair<LK, RK>(l, r, t.form);
      v = tolerant_compare<OP>(signed_magnitude<LK>(l), signed_magnitude<RK>(r), t.ct);
    }
    store_boolean(d, v);
    t.kinds |= HASINTEGER;
  }
};

// A comparison's descriptor: only addresses are refused, #CT is read, and
// the boolean results never make a value COMPLEXED.
template <compare_op OP, class Counts>
constexpr dyadic_desc make_compare(u16 opcode, void (*self)(space **, space *, space *, int)) {
  dyadic_desc d = make_dyadic<compare_rules<OP, Counts>>(opcode, self, 0, 0, true);
  d.unicode_restricted = true;
  return d;
}
