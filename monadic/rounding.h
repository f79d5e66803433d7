// The rounding rules FLOOR and CEILING share: CEILING is FLOOR mirrored.
#pragma once

#include "monadic/monadic_rules.h"

// McDonnell's complex floor, no tolerance; equal fractions go to the real
// part, and a NaN ends in the imaginary correction.
inline void complex_floor(const double *z, double *out) {
  double a = std::floor(z[0]), b = std::floor(z[1]);
  double x = z[0] - a, y = z[1] - b;
  if (x + y < 1) {
    out[0] = a, out[1] = b;
  } else if (x >= y) {
    out[0] = a + 1, out[1] = b;
  } else {
    out[0] = a, out[1] = b + 1;
  }
}

// The tolerant component floor (Up = false) or ceiling (Up = true) of m
// components: the component with the largest fraction, the first on ties,
// moves by one when the fractions sum to at least 1 - ct.
template <bool Up>
inline void component_round(double *v, int m, double ct) {
  double f[8], r[8], s = 0.0;
  int k = 0;
  for (int i = 0; i < m; ++i) {
    f[i] = Up ? std::ceil(v[i]) : std::floor(v[i]);
    r[i] = Up ? f[i] - v[i] : v[i] - f[i];
    if (r[i] > r[k]) k = i;
  }
  for (int i = 0; i < m; ++i) s += r[i];
  if (s >= 1 - ct) f[k] += Up ? -1 : 1;
  for (int i = 0; i < m; ++i) v[i] = f[i];
}

// FLOOR (Up = false) and CEILING (Up = true) of one item.
template <bool Up>
struct rounding_rules {
  static constexpr bool takes(i32 k) { return k >= INTEGER && k <= OCTONION; }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    u16 att = u16(s.attributes & MASK_3FFF);
    if constexpr (K == INTEGER) {
      keep(s, d, c);
    } else if constexpr (K == REAL) {
      put_rounded(d, Up ? std::ceil(s.r) : std::floor(s.r), s.representation, att, c);
    } else if constexpr (K == COMPLEX) {
      double z[2] = {s.c[0], s.c[1]}, out[2];
      if constexpr (Up) {
        z[0] = -z[0], z[1] = -z[1];
        complex_floor(z, out);
        out[0] = -out[0], out[1] = -out[1];
      } else {
        complex_floor(z, out);
      }
      put<K>(d, out, s.representation, att, c);
    } else {
      double v[8];
      load_components<K>(s, v);
      component_round<Up>(v, width_of<K>, c.ct);
      put<K>(d, v, s.representation, att, c);
    }
  }
};
