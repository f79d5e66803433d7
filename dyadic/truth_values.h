// Items read as truth values, and what the logic functions (AND, OR, NAND,
// NOR and the strong forms) share in combining them.
//
// In the single forms the single item leads: the rules get (lead, partner),
// and the lead settles ties and NaN.
#pragma once

#include "dyadic/dyadic_rules.h"

// ---- Readings.

// Exact readings: a positive integer, a character above blank.
inline i32 truth_of_integer(i32 v) { return v > 0; }
inline i32 truth_of_char(unsigned char a) { return a > 0x20; }

// A real clamped to [0, 1]; NaN and -0.0 read as themselves.
inline double graded_truth(double x) { return x > 1.0 ? 1.0 : x < 0.0 ? 0.0 : x; }

template <i32 K>
inline i32 exact_truth(const element &e) {
  if constexpr (K == ASCII)
    return truth_of_char(e.a);
  else
    return truth_of_integer(e.i);
}

// The truth value of every component of a numeric item: an integer is one
// exact component, every other component is clamped as stored (a polar item
// is read through its stored magnitude and angles).
template <i32 K>
inline void load_truths(const element &e, double *v) {
  if constexpr (K == INTEGER) {
    v[0] = truth_of_integer(e.i) ? 1.0 : 0.0;
  } else {
    load_components<K>(e, v);
    for (int k = 0; k < width_of<K>; ++k) v[k] = graded_truth(v[k]);
  }
}

// Lesser and greater of the lead's p and the partner's q: the lesser is p
// unless q is below it, the greater q unless p is above it.
inline double truth_min(double p, double q) { return q < p ? q : p; }
inline double truth_max(double p, double q) { return p > q ? p : q; }

// Pairs the logic functions combine: two characters, or two numbers.
constexpr bool char_kind(i32 k) { return k == ASCII; }
constexpr bool logic_pair(i32 a, i32 b) {
  return (char_kind(a) && char_kind(b)) || (numeric_kind(a) && numeric_kind(b));
}
constexpr bool exact_pair(i32 a, i32 b) {
  return (a == INTEGER && b == INTEGER) || (a == ASCII && b == ASCII);
}

// ---- Result items. Results carry attributes 0 and so no name.

inline void put_boolean(element &d, i32 v) {
  d.kind = INTEGER;
  d.i = v;
  d.representation = REPR_BOOLEAN;
  d.attributes = 0;
}

// A graded result of the wider kind: f(p, q) in each component that both
// items have, 0 in every further one. `v` holds the result's components.
// Everything is read before d (which may be either item) is written.
template <i32 PK, i32 QK, class F>
inline void graded_pair(const element &p, const element &q, element &d, u16 rep, F f) {
  constexpr i32 K = wider_kind(wider_kind(PK, QK), REAL);
  constexpr int m = width_of<PK> < width_of<QK> ? width_of<PK> : width_of<QK>;
  double a[8], b[8], v[8];
  load_truths<PK>(p, a);
  load_truths<QK>(q, b);
  for (int k = 0; k < m; ++k) v[k] = f(a[k], b[k]);
  for (int k = m; k < width_of<K>; ++k) v[k] = 0.0;
  store_components<K>(d, v);
  d.representation = rep;
  d.attributes = 0;
}

// The representation of a graded result: two quaternions give
// REPR_NUMBER in AND and OR, every other pair REPR_LOGICAL.
template <i32 PK, i32 QK>
constexpr u16 and_or_repr = PK == QUATERNION && QK == QUATERNION ? REPR_NUMBER : REPR_LOGICAL;

// The components both items of a pair have.
template <i32 PK, i32 QK>
constexpr int shared_width = width_of<PK> < width_of<QK> ? width_of<PK> : width_of<QK>;

// ---- Rules of the functions whose every graded pair is one function of
// the shared components (NAND, NOR and the strong ones): exact pairs give
// the boolean `Exact` of the two truths, every other pair `Graded` in each
// component both items have and 0 in the rest. `Characters`: whether
// character items take part (as truths), or numbers only.
inline i32 truth_and(i32 a, i32 b) { return a & b; }
inline i32 truth_or(i32 a, i32 b) { return a | b; }
inline i32 truth_nand(i32 a, i32 b) { return !(a & b); }
inline i32 truth_nor(i32 a, i32 b) { return !(a | b); }

template <bool Characters, i32 (*Exact)(i32, i32), double (*Graded)(double, double)>
struct graded_rules {
  static constexpr bool single_first = true;
  static constexpr bool restarts_flops = true;
  static constexpr bool takes(i32 pk, i32 qk) {
    return Characters ? logic_pair(pk, qk) : numeric_kind(pk) && numeric_kind(qk);
  }

  template <i32 PK, i32 QK>
  static void item(const element &p, const element &q, element &d, dyadic_tally &t) {
    if constexpr (exact_pair(PK, QK)) {
      put_boolean(d, Exact(exact_truth<PK>(p), exact_truth<QK>(q)));
      t.kinds |= HASINTEGER;
    } else {
      constexpr i32 K = wider_kind(wider_kind(PK, QK), REAL);
      graded_pair<PK, QK>(p, q, d, REPR_LOGICAL, Graded);
      t.kinds |= kindbit(K);
      t.flops += shared_width<PK, QK>;
    }
  }
};

// ---- Refused pairs.

// Which item a loop examines first decides the code: the partner on the
// homogeneous path and, in the pair form, when only the left operand is
// mixed; the lead otherwise. A unicode item examined first is 994, and so
// is a character followed by a unicode item, except when the characters
// are the array of a single form on the homogeneous path. Everything else
// is 162.
inline int logic_refusal(const dyadic_view &v) { return dyadic_character_refusal(v); }
