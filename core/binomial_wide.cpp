// Binomial coefficients where the plain quotient of factorials overflows,
// underflows or cancels: logarithms of the gamma function in long double,
// and, where the two large factorials of a quotient nearly cancel, the
// logarithm of their ratio from the difference of Stirling's series, so
// that no digit of a large b is lost.
#include <cmath>

#include "core/math.h"

namespace {

using ld = long double;

constexpr ld PI_L = 3.14159265358979323846264338327950288L;
constexpr ld LN_PI = 1.14472988584940017414342735135305871L;
constexpr ld HALF_LN_2PI = 0.918938533204672741780329736405617640L;

// Below this tgammal is used directly; above it Stirling's series.
constexpr ld DIRECT = 1700;
// Past this the logarithms of the factorials are too large to subtract.
constexpr ld BIG = 8000;

// Within this of a whole number the sine of pi x is taken from the rest:
// beyond it pi x rounds to 2^-64 of itself, a sixteenth of a double's last
// digit of the sine or less.
constexpr ld SINE_NEAR_ZERO = 1.0L / 64;

// sin(pi x) and cos(pi x), x reduced exactly modulo 2; near a zero of the
// sine reduced further to the nearest whole number k and a rest t, so that
// the sine keeps its digits there (and is 0 at it).
void sincospi(ld x, ld *s, ld *c) {
  ld r = std::fmod(x, 2.0L);
  ld k = std::nearbyint(r);
  ld t = r - k;  // exact
  if (std::fabs(t) >= SINE_NEAR_ZERO) {
    *s = std::sin(PI_L * r);
    *c = std::cos(PI_L * r);
    return;
  }
  ld st = std::sin(PI_L * t), ct = std::cos(PI_L * t);
  bool odd = std::fmod(k, 2.0L) != 0;
  *s = odd ? -st : st;
  *c = odd ? -ct : ct;
}

// The rounding error of x - y in long double (two-sum): x - y is exactly
// the rounded difference plus this.
ld difference_error(ld x, ld y) {
  ld u = x - y, v = u - x;
  return (x - (u - v)) + (-y - v);
}

// sin(pi (x - y)) from the reductions of x and y modulo 2 and their
// difference with its rounding error (not from x - y, nor from the sines
// and cosines of x and y, which cancel): near a whole x - y the digits are
// kept.
ld sinpi_difference(double x, double y) {
  ld rx = std::fmod(ld(x), 2.0L), ry = std::fmod(ld(y), 2.0L);
  ld u = rx - ry, lo = difference_error(rx, ry);
  ld s, c;
  sincospi(u, &s, &c);
  return s + PI_L * lo * c;
}

// ---- Real arguments.

// The tail of Stirling's series for ln gamma(z), z > DIRECT.
ld tail(ld z) {
  ld v = 1 / z, v2 = v * v;
  return v * (1.0L / 12 + v2 * (-1.0L / 360 + v2 * (1.0L / 1260 - v2 / 1680)));
}

// ln |gamma(z + 1)| and its sign, z not a negative integer.
ld lfact(ld z, int *sign) {
  *sign = 1;
  if (std::fabs(z) <= DIRECT) {
    ld g = std::tgamma(z + 1);
    if (g < 0) *sign = -1;
    return std::log(std::fabs(g));
  }
  if (z > 0) return (z + 0.5L) * std::log(z) - z + HALF_LN_2PI + tail(z);
  // gamma(z + 1) = -pi / (sin(pi z) gamma(w)), w = -z.
  ld w = -z, s, c;
  sincospi(z, &s, &c);
  if (s > 0) *sign = -1;
  ld lw = (w - 0.5L) * std::log(w) - w + HALF_LN_2PI + tail(w);
  return LN_PI - std::log(std::fabs(s)) - lw;
}

// ln gamma(x) / gamma(x - h) for x and x - h above DIRECT.
ld lratio(ld x, ld h) {
  ld t = h / x, l1 = std::log1p(-t);
  ld g = -(1 - t) * l1 - t;  // -(t^2/2 + t^3/6 + ...), |error| ~ t ulp
  return h * std::log(x) + x * g + 0.5L * l1 + tail(x) - tail(x - h);
}

// ---- Complex arguments.

struct cl {
  ld re, im;
};

cl operator+(cl a, cl b) { return {a.re + b.re, a.im + b.im}; }
cl operator-(cl a, cl b) { return {a.re - b.re, a.im - b.im}; }
cl operator*(cl a, cl b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
cl operator*(ld s, cl a) { return {s * a.re, s * a.im}; }
cl operator/(cl a, cl b) {
  if (std::fabs(b.re) >= std::fabs(b.im)) {
    ld r = b.im / b.re, d = b.re + b.im * r;
    return {(a.re + a.im * r) / d, (a.im - a.re * r) / d};
  }
  ld r = b.re / b.im, d = b.im + b.re * r;
  return {(a.re * r + a.im) / d, (a.im * r - a.re) / d};
}
ld cabs(cl z) { return std::hypot(z.re, z.im); }
cl clog(cl z) { return {std::log(cabs(z)), std::atan2(z.im, z.re)}; }
cl clog1p(cl z) {
  ld x = z.re, y = z.im;
  return {0.5L * std::log1p(2 * x + x * x + y * y), std::atan2(y, 1 + x)};
}

// Stirling's series tail for ln gamma(z), |z| >= 20, Re z > 0.
cl ctail(cl z) {
  static constexpr ld c[8] = {1.0L / 12,        -1.0L / 360, 1.0L / 1260, -1.0L / 1680,
                              1.0L / 1188,      -691.0L / 360360, 1.0L / 156,
                              -3617.0L / 122400};
  cl v = cl{1, 0} / z, v2 = v * v, s{c[7], 0};
  for (int k = 6; k >= 0; --k) s = s * v2 + cl{c[k], 0};
  return v * s;
}

// ln sin(pi w), any branch.
cl clogsin(cl w) {
  ld s, c;
  sincospi(w.re, &s, &c);
  if (std::fabs(w.im) < 1000) {
    ld y = PI_L * w.im;
    return clog({s * std::cosh(y), c * std::sinh(y)});
  }
  // One exponential dominates: sin(pi w) = +-(i/2) e^(-+i pi w).
  ld r = std::fmod(w.re, 2.0L);
  if (w.im > 0) return {PI_L * w.im - std::log(2.0L), PI_L * (0.5L - r)};
  return {-PI_L * w.im - std::log(2.0L), PI_L * (r - 0.5L)};
}

// ln gamma(w), any branch, w not a pole.
cl clgamma(cl w) {
  if (w.re < 0.5L) {  // reflection
    cl r = clgamma(cl{1, 0} - w);
    return cl{LN_PI, 0} - clogsin(w) - r;
  }
  cl p{1, 0};
  bool shifted = false;
  while (cabs(w) < 20) {
    p = p * w;
    w = w + cl{1, 0};
    shifted = true;
  }
  cl g = (w - cl{0.5L, 0}) * clog(w) - w + cl{HALF_LN_2PI, 0} + ctail(w);
  return shifted ? g - clog(p) : g;
}

cl clfact(cl z) { return clgamma(z + cl{1, 0}); }

// ln gamma(x) / gamma(x - h) for |x|, |x - h| large, Re x, Re(x - h) > 0,
// |h / x| <= 1/2.
cl clratio(cl x, cl h) {
  cl t = h / x, l1 = clog1p(cl{-t.re, -t.im});
  cl g = (cl{0, 0} - (cl{1, 0} - t) * l1) - t;
  return h * clog(x) + x * g + 0.5L * l1 + ctail(x) - ctail(x - h);
}

cl cexp(cl z) {
  ld m = std::exp(z.re);
  return {m * std::cos(z.im), m * std::sin(z.im)};
}

}  // namespace

double binom_wide(double a, double b) {
  ld d = ld(b) - a;
  ld A = std::fabs(ld(a)), B = std::fabs(ld(b)), D = std::fabs(d);
  ld L;
  int sign;
  if (B > BIG && std::fmin(A, D) <= B / 2) {
    // b pairs with the larger of a and b - a; m is the smaller, exact (for
    // m = b - a by Sterbenz: a then lies within a factor 2 of b).
    double m = A <= D ? a : b - a;
    ld lr;
    int sr = 1;
    if (b > 0) {
      // gamma(b + 1) / gamma(b + 1 - m)
      lr = lratio(b, m) - std::log1p(-ld(m) / b);
    } else {
      // [sin(pi (b - m)) / sin(pi b)] gamma(-b + m) / gamma(-b)
      ld sb, cb;
      sincospi(b, &sb, &cb);
      ld q = sinpi_difference(b, m) / sb;
      if (q < 0) sr = -1;
      lr = -lratio(-ld(b), -ld(m)) + std::log(std::fabs(q));
    }
    int sg;
    L = lr - lfact(m, &sg);
    sign = sr * sg;
  } else if (B <= BIG && A > BIG && D > BIG) {
    // a and b - a large, of opposite signs; the negative one reflected.
    int sb;
    ld lb = lfact(b, &sb);
    if (a < 0) {
      // -sin(pi a)/pi gamma(-a) / gamma(-a + b + 1)
      ld s, c;
      sincospi(a, &s, &c);
      L = lb + std::log(std::fabs(s) / PI_L) + lratio(-ld(a), -(ld(b) + 1));
      sign = sb * (s > 0 ? -1 : 1);
    } else {
      // -sin(pi (b - a))/pi gamma(a - b) / gamma(a + 1)
      ld s = sinpi_difference(b, a);
      L = lb + std::log(std::fabs(s) / PI_L) - lratio(a, b) - std::log(ld(a));
      sign = sb * (s > 0 ? -1 : 1);
    }
  } else {
    int sb, sa, sd;
    // (b - a)! = -pi / (sin(pi (b - a)) gamma(a - b)) for b - a < 0 where d
    // is rounded, the sine from a and b themselves: near a pole the rounded
    // d has too few digits left. An exact d keeps them.
    ld s = d < -0.5L && difference_error(b, a) != 0 ? sinpi_difference(b, a) : 0;
    ld ld_fact;
    if (s != 0) {
      int sw;
      ld_fact = LN_PI - std::log(std::fabs(s)) - lfact(-d - 1, &sw);
      sd = s > 0 ? -sw : sw;
    } else {
      ld_fact = lfact(d, &sd);
    }
    L = lfact(b, &sb) - lfact(a, &sa) - ld_fact;
    sign = sb * sa * sd;
  }
  return double(sign * std::exp(L));
}

void binomC_wide(const double a[2], const double b[2], double out[2]) {
  cl A{a[0], a[1]}, B{b[0], b[1]}, D = B - A;
  ld na = cabs(A), nb = cabs(B), nd = cabs(D);
  cl L;
  if (nb > BIG && std::fmin(na, nd) <= nb / 2 && B.re > 0 && (na <= nd ? D : A).re > 0) {
    cl m = na <= nd ? A : D;
    cl t = m / B;
    L = clratio(B, m) - clog1p(cl{-t.re, -t.im}) - clfact(m);
  } else {
    L = clfact(B) - clfact(A) - clfact(D);
  }
  cl v = cexp(L);
  out[0] = double(v.re);
  out[1] = double(v.im);
}
