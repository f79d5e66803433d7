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

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// 1 when x is neither zero nor within [2^-450, 2^450) in magnitude (NaN
// and infinity included): the doubled bits drop the sign.
inline uint64_t wild(double x) {
  uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  u <<= 1;
  constexpr uint64_t LO = uint64_t(1023 - 450) << 53, SPAN = uint64_t(900) << 53;
  return uint64_t(u - LO >= SPAN) & uint64_t(u != 0);
}

template <size_t... K>
inline bool tame(const double *x, std::index_sequence<K...>) {
  return (wild(x[K]) | ...) == 0;
}

// Whether every component is zero or within [2^-450, 2^450): then no
// product, sum, norm or quotient of the plain formula leaves the normal
// range, and the plain result stands.
template <int W>
inline bool tame(const double *x) {
  return tame(x, std::make_index_sequence<size_t(W)>{});
}

// 1 when |x| < 2^-960 (zero included); NaN is not below.
inline uint64_t below(double x) {
  uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return uint64_t((u << 1) < (uint64_t(1023 - 960) << 53));
}

// The exponent of x; 0 for a zero.
inline int exponent_of(double x) { return x == 0 ? 0 : std::ilogb(x); }

// v (the plain l · conj(r) / n) where some operand is not tame: each
// component whose products, norm or quotient left the normal range is
// formed again from the operands' mantissas with its exponent kept apart,
// so that a part that fits is found whatever the other parts do. The
// other components keep their plain values bit for bit; so does every
// component when an operand is infinite or NaN or r is zero.
template <int WO, int WL, int WR>
[[gnu::noinline]] void careful_quotient(double *v, const double *l, const double *r, double n) {
  double big = 0;
  for (int k = 0; k < WL; ++k)
    if (!std::isfinite(l[k])) return;
  for (int k = 0; k < WR; ++k) {
    if (!std::isfinite(r[k])) return;
    big = std::fmax(big, std::fabs(r[k]));
  }
  if (big == 0) return;
  constexpr auto &terms = terms_of<WL, WR, true>::list;
  bool bad[8];
  int top[8];
  bool norm_ok = n >= DBL_MIN && n <= DBL_MAX;
  for (int k = 0; k < WO; ++k) {
    bad[k] = !norm_ok || !std::isfinite(v[k]);
    top[k] = INT32_MIN;
  }
  for (const term &t : terms) {
    double x = l[t.i], y = r[t.j];
    if (x == 0 || y == 0) continue;  // an exact zero
    double p = std::fabs(x * y);
    if (!(p >= DBL_MIN && p <= DBL_MAX)) bad[t.k] = true;
    top[t.k] = std::max(top[t.k], exponent_of(x) + exponent_of(y));
  }
  // The norm over 2^(2 er), from r scaled to its largest component's binade.
  int er = exponent_of(big);
  double ns = 0;
  for (int k = 0; k < WR; ++k) {
    double y = std::scalbn(r[k], -er);
    ns += y * y;
  }
  double sum[8];
  for (const term &t : terms) {
    double x = l[t.i], y = r[t.j];
    int ex = exponent_of(x), ey = exponent_of(y), e = top[t.k] == INT32_MIN ? 0 : top[t.k];
    double m = std::scalbn(x, -ex) * std::scalbn(y, -ey);
    double p = std::scalbn(m, ex + ey - e);  // the product over 2^e
    if (t.first)
      sum[t.k] = t.neg ? -p : p;
    else
      sum[t.k] = t.neg ? sum[t.k] - p : sum[t.k] + p;
  }
  for (int k = 0; k < WO; ++k) {
    if (!bad[k] || !terms_of<WL, WR, true>::reached(k)) continue;
    int e = top[k] == INT32_MIN ? 0 : top[k];
    v[k] = std::scalbn(sum[k] / ns, e - 2 * er);
  }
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
// Where an operand's components are so large or small that a product, the
// norm or a quotient may leave the normal range, each component that did
// is formed again with its exponent kept apart (careful_quotient), so that
// every part that fits is found; elsewhere the result is the plain
// formula's.
template <int WO, int WL, int WR>
inline void quotient_by_norm(double *out, const double *l, const double *r) {
  double n = norm<WR>(r);
  double v[8];
  detail::combine<WO, WL, WR, true>(v, l, r);
  // A normal norm, finite parts and sums far above the normal range's
  // floor: no product that overflowed or underflowed can matter. Else the
  // operands decide (tame), and failing that the careful form.
  bool finite = true;
  uint64_t low = 0;
  for (int k = 0; k < WO; ++k) {
    low |= detail::below(v[k]);
    v[k] /= n;
    finite = finite && std::isfinite(v[k]);
  }
  bool plain = (n >= DBL_MIN && n <= DBL_MAX) & finite & (low == 0);
  if (!plain && !(detail::tame<WL>(l) && detail::tame<WR>(r))) [[unlikely]]
    detail::careful_quotient<WO, WL, WR>(v, l, r, n);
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
