// The complex circle functions.
//
// The direct functions (selectors 0 to 7 and -4) follow the stated
// formulas step by step: their shortcuts, negligibility tests and
// replacements show in the results. Only the tangents take their finite
// values from a form without cancellation, 0 and 4 past the range where z^2
// stays finite from +-z, and -4 keeps its root near z = -1 and scales its
// quotient where the squares leave the range. The inverse functions (-1, -2, -3, -5,
// -6, -7) take their values from forms that neither cancel nor overflow
// (square roots of 1 +- z scaled against overflow, odd symmetry, logarithms
// of half moduli for huge arguments), so that they are accurate over the
// whole plane; on the branch cuts (an imaginary part, or for -3 and -5 a
// real part, that is exactly zero) they take the side the formulas take,
// and on the axes their zero parts take the formulas' signs. A NaN part
// gives the formulas' value. Their operation counts are those of the
// formulas' paths.
#include "dyadic/circle_functions.h"

#include <cfloat>
#include <limits>

#include "core/math.h"

namespace circle {
namespace {

constexpr double PI = 3.141592653589793;
constexpr double HALF_PI = 1.5707963267948966;
constexpr double QUARTER_PI = 0.7853981633974483;
constexpr double LN2 = 0.6931471805599453;
constexpr double INF = std::numeric_limits<double>::infinity();
// Beyond LARGE the products of the general forms could overflow.
constexpr double LARGE = DBL_MAX / 4;
const double SQRT_LARGE = std::sqrt(DBL_MAX / 4);
const double SQRT_MIN = std::sqrt(DBL_MIN);

// ---- Operation counts, by kind (complex, quaternion, octonion): what each
// selector adds besides the counts of its steps (the square root, the
// forming of w, the quotient), and what its sign rule adds when it acts.
struct count_row {
  int8_t base[3];
  int8_t sign_rule[3];
};
constexpr count_row COUNTS[15] = {
    /* -7 */ {{21, 21, 14}, {0, 0, 0}},
    /* -6 */ {{12, 12, 7}, {6, 6, 0}},
    /* -5 */ {{10, 10, 7}, {0, 0, 0}},
    /* -4 */ {{0, 0, -3}, {0, 0, 0}},  // whole count from its steps; less 3 for octonions
    /* -3 */ {{11, 11, 7}, {0, 0, 0}},
    /* -2 */ {{13, 14, 7}, {7, 7, 0}},
    /* -1 */ {{12, 12, 7}, {0, 0, 0}},
    /*  0 */ {{2, 2, 0}, {0, 0, 0}},
    /*  1 */ {{6, 6, 0}, {0, 0, 0}},
    /*  2 */ {{7, 7, 0}, {0, 0, 0}},
    /*  3 */ {{9, 9, 0}, {0, 0, 0}},
    /*  4 */ {{1, 1, 0}, {0, 0, 0}},
    /*  5 */ {{6, 6, 0}, {0, 0, 0}},
    /*  6 */ {{6, 6, 0}, {0, 0, 0}},
    /*  7 */ {{8, 8, 0}, {0, 0, 0}},
};
// -4 when z + 1 is negligible: the whole count.
constexpr int8_t COUNT_M4_ZERO[3] = {5, 5, 3};

inline bool negligible(double v) { return 1.0 + v == 1.0; }
inline double chop(double v) { return std::fabs(v) < FLUSH ? 0.0 : v; }
inline double nan_to_inf(double v) { return std::isnan(v) ? INF : v; }

// ---- The steps of the formulas.

// The square root of x + yi; `real` when w was formed without an
// imaginary part. A part is dropped only where it vanishes beside the
// other; beside a negative x a dropped y that is not zero keeps its side
// of the cut. Adds its count to r.
pair root(double x, double y, bool real, int &r) {
  if (real || vanishes_beside(y, x)) {
    if (x > 0) {
      r += 3;
      return {std::sqrt(x), 0.0};
    }
    r += 4;
    double s = std::sqrt(-x);
    return {0.0, !real && y < 0 ? -s : s};
  }
  if (vanishes_beside(x, y)) {
    r += 5;
    if (y > 0) {
      double h = std::sqrt(0.5 * y);
      return {h, h};
    }
    double h = std::sqrt(-0.5 * y);
    return {h, -h};
  }
  r += 14;
  double m = std::sqrt(modulus2(x, y));
  double h = std::atan2(y, x) * 0.5;
  return {chop(std::cos(h)) * m, chop(std::sin(h)) * m};
}

// w from z for the square-root selectors: 1 - z^2 (0, -1), z^2 + 1 (4, -5)
// or z^2 - 1 (-2, -6). Adds its count to f; `real` when b is 0.
pair form_w(int s, double a, double b, bool &real, int &f) {
  real = b == 0;
  if (real) {
    f += 1;
    double sq = a * a;
    return {s == 0 || s == -1 ? 1.0 - sq : s == 4 || s == -5 ? sq + 1.0 : sq - 1.0, 0.0};
  }
  f += 6;
  double e = nan_to_inf(a * a - b * b), g = nan_to_inf(a * b + a * b);
  if (s == 0 || s == -1) return {1.0 - e, -g};
  if (s == 4 || s == -5) return {e + 1.0, g};
  return {e - 1.0, g};
}

// N / D by the cases of zero imaginary parts.
pair quotient(double nr, double ni, double dr, double di, int &q) {
  if (ni == 0 && di == 0) {
    q += 1;
    return {nr / dr, 0.0};
  }
  if (ni == 0) {
    q += 7;
    double den = di * di + dr * dr;
    return {dr * nr / den, -(nr * di) / den};
  }
  if (di == 0) {
    q += 5;
    double d2 = dr * dr;
    return {nr * dr / d2, ni * dr / d2};
  }
  q += 11;
  double den = dr * dr + di * di;
  return {(ni * di + dr * nr) / den, (dr * ni - nr * di) / den};
}

// (x + yi) / (c + di) where |c + di|^2 leaves the normal range: from the
// divisor scaled by a power of two (as written where that does not apply).
pair wide_quotient(double x, double y, double c, double d) {
  const double v[2] = {c, d};
  double s[2];
  int k;
  if (!scaled_parts(v, 2, s, k)) {
    double den = d * d + c * c;
    return {(d * y + c * x) / den, (y * c - d * x) / den};
  }
  // The scaled divisor's parts are below 2, so a numerator part up to a
  // quarter of the largest double keeps the products and their sum finite;
  // a larger one is taken at a quarter.
  if (std::fmax(std::fabs(x), std::fabs(y)) > DBL_MAX / 4) {
    x *= 0.25;
    y *= 0.25;
    k -= 2;
  }
  double den = s[0] * s[0] + s[1] * s[1];
  return {std::scalbn((y * s[1] + x * s[0]) / den, -k), std::scalbn((y * s[0] - x * s[1]) / den, -k)};
}

// sqrt(1 - z^2) (selector 0) and sqrt(1 + z^2) (4) where a part of z passes
// WIDE, so that z^2 may overflow: there they are -+iz and +-z to the last
// place, with the sign of the principal root (and, on the axes, the signs of
// zero the stated formulas give). Up to WIDE the squares stay finite.
constexpr double WIDE = 0x1p511;
pair wide_root(int s, double a, double b) {
  if (s == 0) {
    if (b == 0) return {0.0, std::fabs(a)};
    if (a == 0) return {std::fabs(b), 0.0};
    return b > 0 ? pair{b, -a} : pair{-b, a};
  }
  if (a == 0) return {0.0, std::fabs(b)};
  if (b == 0) return {std::fabs(a), 0.0};
  return a > 0 ? pair{a, b} : pair{-a, -b};
}

// (log |u|, angle of u), the angle 0 or +-pi where y vanishes beside x.
pair logarithm(double x, double y) {
  const double u[2] = {x, y};
  return {log_modulus(u, 2), angle_of(x, y)};
}

// The formulas as stated, with the count of their steps in `path` and
// whether the sign rule of -2 or -6 changed the result in `sign`; for -4,
// `zero` when z + 1 was negligible.
[[gnu::always_inline]] inline pair stated(int s, double a, double b, int &path, bool &sign, bool &zero) {
  bool real = false;
  switch (s) {
    // Where cosh and sinh pass the largest double the factor beside them
    // can bring the part back, and a factor of 0 keeps the part 0.
    case 1: return {cosh_times(b, std::sin(a)), sinh_times(b, std::cos(a))};
    case 2: return {cosh_times(b, std::cos(a)), sinh_times(b, -std::sin(a))};
    case 5: return {sinh_times(a, std::cos(b)), cosh_times(a, std::sin(b))};
    case 6: return {cosh_times(a, std::cos(b)), sinh_times(a, std::sin(b))};
    case 3: {
      double sa = std::sin(a), ca = std::cos(a), chb = std::cosh(b), shb = std::sinh(b);
      return quotient(sa * chb, ca * shb, ca * chb, (-sa) * shb, path);
    }
    case 7: {
      double sha = std::sinh(a), cha = std::cosh(a), cb = std::cos(b), sb = std::sin(b);
      return quotient(sha * cb, cha * sb, cha * cb, sha * sb, path);
    }
    case 0:
    case 4: {
      pair w = form_w(s, a, b, real, path);
      return root(w.re, w.im, real, path);
    }
    case -1: {
      pair w = form_w(s, a, b, real, path);
      pair t = root(w.re, w.im, real, path);
      pair la = logarithm(t.re - b, t.im + a);
      return {la.im, -la.re};
    }
    case -2: {
      pair w = form_w(s, a, b, real, path);
      pair t = root(w.re, w.im, real, path);
      pair la = logarithm(a + t.re, b + t.im);
      double A = la.im, L = la.re;
      if (A < 0) {
        sign = true;
        return {-A, L};
      }
      if (negligible(A)) {
        sign = true;
        return {0.0, std::fabs(L)};
      }
      return {A, -L};
    }
    case -5:
    case -6: {
      pair w = form_w(s, a, b, real, path);
      pair t = root(w.re, w.im, real, path);
      pair la = logarithm(a + t.re, b + t.im);
      if (s == -6) {
        if (la.re < 0) {
          sign = true;
          return {-la.re, -la.im};
        }
        if (negligible(la.re)) {
          sign = true;
          return {0.0, std::fabs(la.im)};
        }
      }
      return la;
    }
    case -3: {
      pair w;
      if (a == 0) {
        path += 1;
        w = {(1.0 - b) / (1.0 + b), 0.0};
        real = true;
      } else {
        path += 11;
        double den = (1.0 + b) * (1.0 + b) + a * a;
        w = {((1.0 - b) * (1.0 + b) - a * a) / den, (a * (1.0 + b) + (1.0 - b) * a) / den};
      }
      pair t = root(w.re, w.im, real, path);
      pair la = logarithm(t.re, t.im);
      return {la.im, -la.re};
    }
    case -4: {
      double u = a + 1.0;
      path += 3;
      // The stated shortcut sets the count; its value 0 holds only at
      // z = -1 itself (elsewhere near -1 the root is about sqrt(2 (z + 1))).
      zero = negligible(u * u + b * b);
      if (u == 0 && b == 0) return {0.0, 0.0};
      pair r;
      if (b == 0) {
        path += 1;
        pair t = root((a - 1.0) / u, 0.0, true, path);
        // A zero imaginary part stays +0, whatever the sign of a + 1.
        if (t.im == 0) {
          path += 1;
          r = {u * t.re, 0.0};
        } else {
          path += 2;
          r = {u * t.re, u * t.im};
        }
      } else {
        path += 11;
        double den = b * b + u * u;
        pair w = normal_sum(den) ? pair{(b * b + u * (a - 1.0)) / den, (b * u - b * (a - 1.0)) / den}
                                 : wide_quotient(a - 1.0, b, u, b);
        pair t = root(w.re, w.im, false, path);
        if (t.im == 0) {
          path += 2;
          r = {u * t.re, t.re * b};
        } else {
          path += 6;
          r = {nan_to_inf(u * t.re - t.im * b), nan_to_inf(t.im * u + t.re * b)};
        }
      }
      path += 3;
      return r;
    }
    default: {  // -7
      pair l1 = logarithm(1.0 + a, b), l2 = logarithm(1.0 - a, -b);
      return {(l1.re - l2.re) * 0.5, (l1.im - l2.im) * 0.5};
    }
  }
}

// ---- Values that the stated formulas lose.

// Beyond this |x|, tanh(x + iy) is +-1 to the last place and its imaginary
// part, below 2 e^(-2|x|), is exponentially small whatever y is.
constexpr double TANH_ONE = 354.0;

// Whether tanh(x + iy) has a value tanh_c gives: finite parts, an infinite
// real part, or an infinite y beside a real part so large that the limit
// +-1 + 0i holds for any y.
inline bool tanh_defined(double x, double y) {
  if (std::isnan(x)) return false;
  if (std::isfinite(y) || std::isinf(x)) return true;
  return std::isinf(y) && std::fabs(x) > TANH_ONE;
}

// tanh z by its real and imaginary tangents, so that the parts do not
// cancel when the imaginary part of z is large (the quotient of sine and
// cosine subtracts two squares of hyperbolic cosines).
pair tanh_c(double x, double y) {
  if (std::isinf(x)) return {std::copysign(1.0, x), std::isfinite(y) ? std::copysign(0.0, std::sin(2 * y)) : 0.0};
  if (std::fabs(x) > TANH_ONE) {
    // tanh x is 1 to the last place; the imaginary part is exponentially small.
    if (std::isinf(y)) return {std::copysign(1.0, x), 0.0};
    double e = std::exp(-std::fabs(x));
    return {std::copysign(1.0, x), 4 * std::sin(y) * std::cos(y) * e * e};
  }
  double tx = std::tanh(x), ty = std::tan(y), cx = 1.0 / std::cosh(x);
  double txty = tx * ty, den = 1.0 + txty * txty;
  return {tx * (1.0 + ty * ty) / den, ((ty / den) * cx) * cx};
}

// ---- The inverse functions, accurate over the plane, for parts that are
// finite or infinite (NaN parts take the formulas' values).

// The principal square root, scaled so that neither the squares nor the
// sum overflow or underflow.
pair sqrt_c(double x, double y) {
  if (std::isinf(y)) return {INF, y};
  if (std::isnan(x)) return {x, std::isnan(y) ? y : x};
  if (std::isinf(x)) {
    if (x > 0) return {x, std::isnan(y) ? y : std::copysign(0.0, y)};
    return {std::isnan(y) ? y : 0.0, std::copysign(INF, y)};
  }
  if (std::isnan(y)) return {y, y};
  if (x == 0 && y == 0) return {0.0, y};
  double ax = std::fabs(x), ay = std::fabs(y), s;
  if (ax < DBL_MIN && ay < DBL_MIN) {
    ax = std::ldexp(ax, 53);
    s = std::ldexp(std::sqrt(ax + std::hypot(ax, std::ldexp(ay, 53))), -27);
  } else {
    ax /= 8.0;
    s = 2.0 * std::sqrt(ax + std::hypot(ax, ay / 8.0));
  }
  double d = ay / (2.0 * s);
  if (x >= 0) return {s, std::copysign(d, y)};
  return {d, std::copysign(s, y)};
}

// log |z| for huge z, without squaring.
inline double log_modulus_large(double x, double y) {
  return std::log(std::hypot(x / 2.0, y / 2.0)) + 2.0 * LN2;
}

pair asinh_c(double x, double y) {
  if (std::isinf(x) || std::isinf(y)) {
    if (std::isinf(x)) {
      double im = std::copysign(std::isinf(y) ? QUARTER_PI : 0.0, y);
      return {x, im};
    }
    return {std::copysign(INF, x), std::copysign(HALF_PI, y)};
  }
  if (std::fabs(x) > LARGE || std::fabs(y) > LARGE) {
    double l = log_modulus_large(x, y);
    double re = y >= 0 ? std::copysign(l, x) : -std::copysign(l, -x);
    return {re, std::atan2(y, std::fabs(x))};
  }
  pair s1 = sqrt_c(1.0 + y, -x), s2 = sqrt_c(1.0 - y, x);
  return {std::asinh(s1.re * s2.im - s2.re * s1.im), std::atan2(y, s1.re * s2.re - s1.im * s2.im)};
}

pair acos_c(double x, double y) {
  if (std::isinf(x) || std::isinf(y)) {
    double re;
    if (std::isinf(x) && std::isinf(y))
      re = x > 0 ? QUARTER_PI : 3 * QUARTER_PI;
    else if (std::isinf(x))
      re = x > 0 ? 0.0 : PI;
    else
      re = HALF_PI;
    return {re, -std::copysign(INF, y)};
  }
  if (std::fabs(x) > LARGE || std::fabs(y) > LARGE) {
    double l = log_modulus_large(x, y);
    double im = x < 0 ? -std::copysign(l, y) : std::copysign(l, -y);
    return {std::atan2(std::fabs(y), x), im};
  }
  pair s1 = sqrt_c(1.0 - x, -y), s2 = sqrt_c(1.0 + x, y);
  return {2.0 * std::atan2(s1.re, s2.re), std::asinh(s2.re * s1.im - s2.im * s1.re)};
}

pair acosh_c(double x, double y) {
  if (std::isinf(x) || std::isinf(y)) {
    double im;
    if (std::isinf(x) && std::isinf(y))
      im = x > 0 ? QUARTER_PI : 3 * QUARTER_PI;
    else if (std::isinf(x))
      im = x > 0 ? 0.0 : PI;
    else
      im = HALF_PI;
    return {INF, std::copysign(im, y)};
  }
  if (std::fabs(x) > LARGE || std::fabs(y) > LARGE)
    return {log_modulus_large(x, y), std::atan2(y, x)};
  pair s1 = sqrt_c(x - 1.0, y), s2 = sqrt_c(x + 1.0, y);
  return {std::asinh(s1.re * s2.re + s1.im * s2.im), 2.0 * std::atan2(s1.im, s2.re)};
}

pair atanh_c(double x, double y) {
  if (x < 0) {
    pair r = atanh_c(-x, -y);
    return {-r.re, -r.im};
  }
  if (std::isinf(x) || std::isinf(y))
    return {std::copysign(0.0, x), std::copysign(HALF_PI, y)};
  double ay = std::fabs(y);
  if (x > SQRT_LARGE || ay > SQRT_LARGE) {
    double h = std::hypot(x / 2.0, y / 2.0);
    return {x / 4.0 / h / h, -std::copysign(HALF_PI, -y)};
  }
  if (x == 1.0 && ay < SQRT_MIN) {
    if (ay == 0) return {INF, y};
    return {-std::log(std::sqrt(ay) / std::sqrt(std::hypot(ay, 2.0))),
            std::copysign(std::atan2(2.0, -ay) / 2.0, y)};
  }
  return {std::log1p(4.0 * x / ((1.0 - x) * (1.0 - x) + ay * ay)) / 4.0,
          -std::atan2(-2.0 * y, (1.0 - x) * (1.0 + x) - ay * ay) / 2.0};
}

// The inverse function of selector s. On a branch cut the zero part of
// the argument takes the sign of the side the stated formulas take.
[[gnu::always_inline]] inline pair inverse(int s, double a, double b) {
  switch (s) {
    case -1: {  // asin z = -i asinh(iz)
      if (b == 0) b = std::copysign(0.0, -a);
      pair r = asinh_c(-b, a);
      return {r.im, -r.re};
    }
    case -2:
      return acos_c(a, b == 0 ? -0.0 : b);
    case -3: {  // atan z = -i atanh(iz)
      if (a == 0) a = 0.0;
      pair r = atanh_c(-b, a);
      return {r.im, -r.re};
    }
    case -5:
      if (a == 0) a = std::copysign(0.0, b);
      return asinh_c(a, b);
    case -6:
      if (b == 0) {
        // On the real axis between -1 and 1 the value is i acos a.
        if (a >= -1.0 && a <= 1.0) return {0.0, std::acos(a)};
        b = -0.0;
      }
      return acosh_c(a, b);
    default:  // -7
      if (b == 0) b = std::copysign(0.0, -a);
      return atanh_c(a, b);
  }
}

// The inverse function on an axis (a or b +0 or -0) or of an item with a
// NaN part, which has no principal value to stand for: there the formulas'
// value. On the axes the zero parts are signed as the stated formulas
// sign them: a zero real part is +0 (the logarithm of a modulus of exactly
// 1, or the angle of a positive real number), and on the real axis a zero
// imaginary part is -0 for -1, -3 and for -2 below 1, where the formulas
// negate the logarithm of 1, and +0 elsewhere. Off the axes (a product of
// the parts that underflows comes here too) a zero part keeps the sign of
// the value it stands for.
[[gnu::noinline]] pair inverse_on_axes(int s, double a, double b) {
  if (std::isnan(a) || std::isnan(b)) {
    int path = 0;
    bool sign = false, zero = false;
    return stated(s, a, b, path, sign, zero);
  }
  pair r = inverse(s, a, b);
  if (a == 0 || b == 0) {
    if (r.re == 0) r.re = 0.0;
    if (r.im == 0 && b == 0) r.im = s == -1 || s == -3 || (s == -2 && a < 1.0) ? -0.0 : 0.0;
  }
  return r;
}

}  // namespace

pair complex_fn(int s, double a, double b, hyper_kind k, uint64_t &flops) {
  int path = 0;
  bool sign = false, zero = false;
  pair v = stated(s, a, b, path, sign, zero);
  const count_row &row = COUNTS[s + 7];
  int n = zero ? COUNT_M4_ZERO[k] : path + row.base[k] + (sign ? row.sign_rule[k] : 0);
  flops += uint64_t(n);
  if (s < 0 && s != -4) {
    // Off the axes, with no NaN part, the product of the parts is neither
    // 0 nor NaN.
    if (std::fabs(a * b) > 0) [[likely]]
      return inverse(s, a, b);
    return inverse_on_axes(s, a, b);
  }
  if ((s == 0 || s == 4) && std::fmax(std::fabs(a), std::fabs(b)) > WIDE && std::isfinite(a) &&
      std::isfinite(b))
    return wide_root(s, a, b);
  // On the real axis tan a + 0i and tanh a + 0i, the quotients of two real
  // numbers, as their other forms give them but for the sign of 0.
  if (s == 7 && tanh_defined(a, b)) {
    if (b == 0) return {std::tanh(a), 0.0};
    return tanh_c(a, b);
  }
  if (s == 3 && tanh_defined(-b, a)) {
    if (b == 0) return {std::tan(a), 0.0};
    pair t = tanh_c(-b, a);  // tan z = -i tanh(iz)
    return {t.im, -t.re};
  }
  return v;
}

}  // namespace circle
