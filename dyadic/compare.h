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
// times their modulus (the square root of their squares summed in order,
// scaled where a square overflows or underflows), from the stored
// components whatever the representation. The sign functions of
// quaternions and octonions count their own operations.
template <i32 K>
inline double signed_magnitude(const element &e) {
  if constexpr (K == INTEGER) {
    return double(e.i);
  } else if constexpr (K == REAL) {
    return e.r;
  } else if constexpr (K == COMPLEX) {
    double x = e.c[0], y = e.c[1];
    return complex_sign(x, y) * modulus(e.c, 2);
  } else if constexpr (K == QUATERNION) {
    const double *q = e.q;
    double s = csgnquat(q[0], q[1], q[2], q[3]);
    return s * modulus(q, 4);
  } else {
    static_assert(K == OCTONION);
    const double *o = e.o;
    double s = csgnocto(o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]);
    return s * modulus(o, 8);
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
  letgo_components(d);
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

inline int notequivalent_refusal(i32 first, i32 second, i32 lk, i32 rk, bool homogeneous_pair);

// The kind codes of the comparisons and equivalences: characters are
// restricted, and a few codes follow the item a loop looks at first.
template <bool NOTEQUIVALENT>
inline int compare_refusal(const dyadic_view &v) {
  bool nested = v.lk == SUBARRAY || v.rk == SUBARRAY;
  if (v.look == LOOK_HOMOGENEOUS_SINGLE) {
    i32 array = v.first, single = v.second;
    if (array == UNICODE) return 994;
    if (array != SUBARRAY && !in_tables(array)) return 162;
    if (array == ASCII && single == SUBARRAY) return 162;
  } else if (v.look != LOOK_HOMOGENEOUS_PAIR && nested) {
    if ((v.lk != SUBARRAY && !in_tables(v.lk)) || (v.rk != SUBARRAY && !in_tables(v.rk))) return 162;
    if (v.first == UNICODE) return 994;
    // A left operand that is not mixed stands for all its items by its first.
    if (v.look == LOOK_MIXED_LEFT_ONE && v.lk == SUBARRAY && (v.rk == ASCII || v.rk == UNICODE))
      return 162;
    return 0;
  }
  if (NOTEQUIVALENT && !v.has_rule && !nested && in_tables(v.lk) && in_tables(v.rk))
    if (int code = notequivalent_refusal(v.first, v.second, v.lk, v.rk,
                                         v.look == LOOK_HOMOGENEOUS_PAIR))
      return code;
  return dyadic_character_refusal(v);
}

// A comparison's descriptor: only addresses are refused, #CT is read, and
// the boolean results never make a value COMPLEXED.
template <compare_op OP, class Counts>
constexpr dyadic_desc make_compare(u16 opcode, void (*self)(space **, space *, space *, int)) {
  return make_dyadic<compare_rules<OP, Counts>>(opcode, self, 0, 0, true, compare_refusal<false>);
}

// ---- Equivalence: graded truth from the distance of two items.

// Two reals: two NaN are at distance 0; two infinities at 0 when they have
// the same sign and +inf apart otherwise; else |a - b|.
inline double real_distance(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return 0;
  if (std::isinf(a) && std::isinf(b)) return a == b ? 0 : INFINITY;
  return std::fabs(a - b);
}

// Two signed magnitudes: the same infinity is at distance 0 too; a NaN
// magnitude is at a NaN distance from everything.
inline double magnitude_distance(double a, double b) { return a == b ? 0 : std::fabs(a - b); }

// A hypercomplex item whose components from `from` on are all zero (-0
// is zero, NaN is not).
inline bool zero_from(const double *v, int from, int n) {
  for (int k = from; k < n; ++k)
    if (v[k] != 0) return false;
  return true;
}

// The NaN cases of an item standing for the complex number u0 + u1 i
// against the complex item x + yi; true when one of them decides d.
inline bool complex_nan_case(double u0, double u1, double x, double y, double &d) {
  if (std::isnan(u0) && std::isnan(x)) {
    d = std::isnan(u1) && std::isnan(y) ? 0 : std::fabs(u1 - y);
    return true;
  }
  if (std::isnan(u1) && std::isnan(y)) {
    d = std::fabs(u0 - x);
    return true;
  }
  return false;
}

template <i32 K>
inline const double *components(const element &e) {
  if constexpr (K == COMPLEX) return e.c;
  if constexpr (K == QUATERNION) return e.q;
  if constexpr (K == OCTONION) return e.o;
  return nullptr;
}

// The distance of a pair of number items, a in the first place (the single
// item in the single forms), b in the second, with its operation count. An
// item whose higher components are zero stands for a real against an
// integer or a real, and for a complex number in the NaN cases against a
// complex item.
template <i32 AK, i32 BK>
inline double equivalence_distance(const element &a, const element &b, u64 &flops) {
  if constexpr (AK < BK) {
    // Every pair of two different kinds is symmetric.
    return equivalence_distance<BK, AK>(b, a, flops);
  } else if constexpr (AK <= REAL) {
    return real_distance(signed_magnitude<AK>(a), signed_magnitude<BK>(b));
  } else if constexpr (AK == COMPLEX && BK <= REAL) {
    if (a.c[1] == 0) return real_distance(a.c[0], signed_magnitude<BK>(b));
    flops += 7;
    return magnitude_distance(signed_magnitude<COMPLEX>(a), signed_magnitude<BK>(b));
  } else if constexpr (AK == COMPLEX) {
    // Two complex items: the NaN cases test item a's other part only.
    double xa = a.c[0], ya = a.c[1], xb = b.c[0], yb = b.c[1];
    if (std::isnan(xa) && std::isnan(xb)) return std::isnan(ya) ? 0 : std::fabs(ya - yb);
    if (std::isnan(ya) && std::isnan(yb)) return std::isnan(xa) ? 0 : std::fabs(xa - xb);
    flops += 2 + (complex_zero(a) ? 5 : 6) + (complex_zero(b) ? 5 : 6);
    return magnitude_distance(signed_magnitude<COMPLEX>(a), signed_magnitude<COMPLEX>(b));
  } else {
    // A quaternion or an octonion, and a partner of a kind no wider.
    constexpr int n = width_of<AK>;
    const double *u = components<AK>(a);
    if constexpr (BK <= REAL) {
      if (zero_from(u, 1, n)) return real_distance(u[0], signed_magnitude<BK>(b));
    } else if constexpr (BK == COMPLEX) {
      double d;
      if (zero_from(u, 2, n) && complex_nan_case(u[0], u[1], b.c[0], b.c[1], d)) return d;
    }
    constexpr u64 own = AK == QUATERNION ? 8 : 16;
    if constexpr (BK == COMPLEX)
      flops += own + (complex_zero(b) ? 6 : 7);
    else
      flops += own + (BK == QUATERNION ? 8 : BK == OCTONION ? 16 : 0);
    return magnitude_distance(signed_magnitude<AK>(a), signed_magnitude<BK>(b));
  }
}

// EQUIVALENT (NOT false) gives 1 - d within the tolerance and +0 beyond
// it; NOTEQUIVALENT gives d and 1. Integer pairs and ascii pairs give
// booleans. The graded value is not clamped: a #CT above 1 can give
// EQUIVALENT values below 0.
template <bool NOT>
struct equivalence_rules {
  static constexpr bool single_first = true;
  static constexpr bool takes(i32 lk, i32 rk) {
    if (NOT && (lk == OCTONION || rk == OCTONION)) return false;
    return (numeric_kind(lk) && numeric_kind(rk)) || (lk == ASCII && rk == ASCII);
  }

  template <i32 LK, i32 RK>
  static void item(const element &a, const element &b, element &d, dyadic_tally &t) {
    if constexpr (LK == ASCII || (LK == INTEGER && RK == INTEGER)) {
      bool same = LK == ASCII ? a.a == b.a : a.i == b.i;
      store_boolean(d, same != NOT);
      t.kinds |= HASINTEGER;
    } else {
      double dist = equivalence_distance<LK, RK>(a, b, t.flops);
      bool within = dist < t.ct;
      double v = NOT ? (within ? dist : 1.0) : (within ? 1.0 - dist : 0.0);
      letgo_components(d);
      d.kind = REAL;
      d.representation = REPR_LOGICAL;
      d.attributes = 0;
      d.name = nullptr;
      d.r = v;
      t.kinds |= HASREAL;
    }
  }
};

// NOTEQUIVALENT computes no octonion: 994 where the octonion's kind, or
// its partner's other than ascii, is examined first; 162 where an ascii
// item is, and on the homogeneous path of two arrays unless the left
// octonion meets right integers.
inline int notequivalent_refusal(i32 first, i32 second, i32 lk, i32 rk, bool homogeneous_pair) {
  if (first != OCTONION && second != OCTONION) return 0;
  if (homogeneous_pair) return lk == OCTONION && rk == INTEGER ? 994 : 162;
  if (first == ASCII) return 162;
  return 994;
}

template <bool NOT>
constexpr dyadic_desc make_equivalence(u16 opcode, void (*self)(space **, space *, space *, int)) {
  return make_dyadic<equivalence_rules<NOT>>(opcode, self, 0, HASINTEGER | HASREAL, true,
                                             compare_refusal<NOT>);
}
