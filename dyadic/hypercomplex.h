// Products and quotients of hypercomplex numbers held as component arrays.
//
// A number of width W is W doubles: the real part, then the coefficients of
// e1 .. e7 (a complex number is width 2, a quaternion width 4 with i, j, k =
// e1, e2, e3, an octonion width 8). Units multiply by the octonion table
// below, in which e1, e2, e3 behave as i, j, k and e4 is the doubling unit;
// the product is not commutative, and for octonions not associative.
//
// The templates take the widths of the result (WO), the left (WL) and the
// right (WR) number. A width below its kind's (3 for a quaternion whose last
// component is left out) forms no term with the missing components, so an
// infinite component never meets a missing zero. A result component that no
// term reaches is +0.0. `out` may be the same array as `l` or `r`.
#pragma once

#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace hyper {

// e_a · e_b = UNIT_TABLE[a][b]: the unit's index plus one, negative when the
// product is the negated unit. Index 0 is the real unit.
inline constexpr int8_t UNIT_TABLE[8][8] = {
    {1, 2, 3, 4, 5, 6, 7, 8},          // 1
    {2, -1, 4, -3, 6, -5, -8, 7},      // e1
    {3, -4, -1, 2, 7, 8, -5, -6},      // e2
    {4, 3, -2, -1, 8, -7, 6, -5},      // e3
    {5, -6, -7, -8, -1, 2, 3, 4},      // e4
    {6, 5, -8, 7, -2, -1, -4, 3},      // e5
    {7, 8, 5, -6, -3, 4, -1, -2},      // e6
    {8, -7, 6, 5, -4, -3, 2, -1},      // e7
};

namespace detail {

struct term {
  int8_t i, j, k;  // l[i] r[j] goes to component k
  bool neg;        // subtracted
  bool first;      // the first term of component k: it starts the sum
};

constexpr int cover(int w) { return w <= 1 ? 1 : w <= 2 ? 2 : w <= 4 ? 4 : 8; }

// The terms of l · r (or l · conj r), by left component, then right.
template <int WL, int WR, bool CONJ>
constexpr std::array<term, size_t(WL * WR)> make_terms() {
  std::array<term, size_t(WL * WR)> t{};
  bool seen[8] = {};
  int n = 0;
  for (int i = 0; i < WL; ++i)
    for (int j = 0; j < WR; ++j) {
      int u = UNIT_TABLE[i][j];
      int k = (u < 0 ? -u : u) - 1;
      bool neg = (u < 0) != (CONJ && j > 0);
      t[size_t(n++)] = term{int8_t(i), int8_t(j), int8_t(k), neg, !seen[k]};
      seen[k] = true;
    }
  return t;
}

template <int WL, int WR, bool CONJ>
constexpr bool reaches(int k) {
  for (const term &x : make_terms<WL, WR, CONJ>())
    if (x.k == k) return true;
  return false;
}

template <int WL, int WR, bool CONJ>
struct terms_of {
  static constexpr std::array<term, size_t(WL * WR)> list = make_terms<WL, WR, CONJ>();
  static constexpr bool reached(int k) { return reaches<WL, WR, CONJ>(k); }
};

template <int WL, int WR, bool CONJ, size_t I>
inline void add_term(double *acc, const double *l, const double *r) {
  constexpr term t = terms_of<WL, WR, CONJ>::list[I];
  double p = l[t.i] * r[t.j];
  if constexpr (t.first)
    acc[t.k] = t.neg ? -p : p;
  else if constexpr (t.neg)
    acc[t.k] -= p;
  else
    acc[t.k] += p;
}

template <int WL, int WR, bool CONJ, size_t... I>
inline void add_terms(double *acc, const double *l, const double *r, std::index_sequence<I...>) {
  (add_term<WL, WR, CONJ, I>(acc, l, r), ...);
}

template <int WO, int WL, int WR, bool CONJ, size_t... K>
inline void store(double *out, const double *acc, std::index_sequence<K...>) {
  ((out[K] = terms_of<WL, WR, CONJ>::reached(int(K)) ? acc[K] : 0.0), ...);
}

template <int WO, int WL, int WR>
constexpr void check_widths() {
  static_assert(WO == 1 || WO == 2 || WO == 4 || WO == 8, "result width 1, 2, 4 or 8");
  static_assert(WL >= 1 && WR >= 1 && WL <= WO && WR <= WO, "operand widths within the result");
  static_assert(cover(WL > WR ? WL : WR) <= WO, "the result holds every unit the terms reach");
}

// acc = l · r or l · conj r, then out from acc.
template <int WO, int WL, int WR, bool CONJ>
inline void combine(double *out, const double *l, const double *r) {
  check_widths<WO, WL, WR>();
  double acc[8];
  add_terms<WL, WR, CONJ>(acc, l, r, std::make_index_sequence<size_t(WL * WR)>{});
  store<WO, WL, WR, CONJ>(out, acc, std::make_index_sequence<size_t(WO)>{});
}

// The exponent of the largest of n finite components; false when one is
// infinite or NaN, or (for `nonzero`) when all are zero.
inline bool scale_of(const double *x, int n, bool nonzero, int *e) {
  double big = 0;
  for (int k = 0; k < n; ++k) {
    if (!std::isfinite(x[k])) return false;
    big = std::fmax(big, std::fabs(x[k]));
  }
  if (big == 0) {
    *e = 0;
    return !nonzero;
  }
  *e = std::ilogb(big);
  return true;
}

// l · conj(r) / N with l and r scaled to the unit's binade first; v keeps
// the plain result where an operand is infinite or NaN or r is zero.
template <int WO, int WL, int WR>
inline void scaled_quotient(double *v, const double *l, const double *r) {
  int el, er;
  if (!scale_of(l, WL, false, &el) || !scale_of(r, WR, true, &er)) return;
  double ls[8], rs[8], w[8];
  for (int k = 0; k < WL; ++k) ls[k] = std::scalbn(l[k], -el);
  for (int k = 0; k < WR; ++k) rs[k] = std::scalbn(r[k], -er);
  double n = rs[0] * rs[0];
  for (int k = 1; k < WR; ++k) n += rs[k] * rs[k];
  combine<WO, WL, WR, true>(w, ls, rs);
  for (int k = 0; k < WO; ++k) v[k] = std::scalbn(w[k] / n, el - er);
}

}  // namespace detail

// out = l · r.
template <int WO, int WL, int WR>
inline void product(double *out, const double *l, const double *r) {
  detail::combine<WO, WL, WR, false>(out, l, r);
}

// out = l · conj(r): r with components 1 .. WR-1 negated.
template <int WO, int WL, int WR>
inline void times_conjugate(double *out, const double *l, const double *r) {
  detail::combine<WO, WL, WR, true>(out, l, r);
}

// The squared norm of r's W components, summed in component order.
template <int W>
inline double norm(const double *r) {
  double n = r[0] * r[0];
  for (int k = 1; k < W; ++k) n += r[k] * r[k];
  return n;
}

// The right quotient l · r⁻¹ = l · conj(r) / N, N the squared norm of r's WR
// components, one division per component.
//
// Where the norm or a product leaves the range of doubles, l and r are
// first scaled by powers of two (exactly), so that a quotient that fits is
// found; elsewhere the result is the plain formula's.
template <int WO, int WL, int WR>
inline void quotient_by_norm(double *out, const double *l, const double *r) {
  double n = norm<WR>(r);
  double v[8];
  detail::combine<WO, WL, WR, true>(v, l, r);
  bool finite = true;
  for (int k = 0; k < WO; ++k) {
    v[k] /= n;
    finite = finite && std::isfinite(v[k]);
  }
  if (!(n >= DBL_MIN && n <= DBL_MAX) || !finite) [[unlikely]]
    detail::scaled_quotient<WO, WL, WR>(v, l, r);
  for (int k = 0; k < WO; ++k) out[k] = v[k];
}

// l / r: a real divisor (WR 1) divides each component of l directly and
// forms no norm (components past WL are +0.0); any other divisor gives
// quotient_by_norm. A zero divisor gives the IEEE results: per-component
// infinities and NaN for a real zero, all NaN for a zero of width 2 or more.
template <int WO, int WL, int WR>
inline void quotient(double *out, const double *l, const double *r) {
  if constexpr (WR == 1) {
    detail::check_widths<WO, WL, WR>();
    double x = r[0];
    double v[8];
    for (int k = 0; k < WL; ++k) v[k] = l[k] / x;
    for (int k = 0; k < WO; ++k) out[k] = k < WL ? v[k] : 0.0;
  } else {
    quotient_by_norm<WO, WL, WR>(out, l, r);
  }
}

// Full-width forms.
inline void complex_product(double *out, const double *l, const double *r) {
  product<2, 2, 2>(out, l, r);
}
inline void quaternion_product(double *out, const double *l, const double *r) {
  product<4, 4, 4>(out, l, r);
}
inline void octonion_product(double *out, const double *l, const double *r) {
  product<8, 8, 8>(out, l, r);
}
inline void complex_quotient(double *out, const double *l, const double *r) {
  quotient<2, 2, 2>(out, l, r);
}
inline void quaternion_quotient(double *out, const double *l, const double *r) {
  quotient<4, 4, 4>(out, l, r);
}
inline void octonion_quotient(double *out, const double *l, const double *r) {
  quotient<8, 8, 8>(out, l, r);
}

}  // namespace hyper
