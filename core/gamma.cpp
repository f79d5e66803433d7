// Factorial, gamma and binomial functions. They report nothing themselves:
// they leave a code in the calling unit's aplerr.
#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "core/globals.h"
#include "core/math.h"

thread_local int aplerr = 0;

namespace {

constexpr double PI = std::numbers::pi;

// Beyond this modulus of a, b or b - a the logarithms of the complex
// factorials, in double, lose digits of the coefficient: the wide form.
constexpr double WIDE_MODULUS = 32;
// The relative distance from the wide form within which the plain complex
// quotient is kept, so that a result that was right stays bit for bit.
constexpr double PLAIN_AGREEMENT = 1e-15;

// Beyond this the factorial loops are not run: their products have long
// overflowed, so the result is known (and for |x| >= 2^53 they would never
// end, since x + 1 == x).
constexpr double LOOPBOUND = 256;

// The share of the rounding error of b - a in (b - a)! beyond which the
// reduction takes it in (see pole_share_exceeds): 8 units of 2^-52, above the
// rounding of the plain reduction over its factors.
constexpr double POLE_SHARE = 0x1p-49;

// Rational approximation of y! on [0, 1].
double R(double y) {
  double t = y - 0.5;
  double n = ((((((-0.7567002385928 * t + 11.2029121505218) * t + 5.2381653641874) * t -
                 62.7275543027149) * t + 1089.094443338165) * t + 3132.869061049572) * t +
              232.6453044878145);
  double d = (((((((t - 10.3125739380508) * t + 14.3853048828456) * t + 201.4965441739693) * t -
                 629.3447351061687) * t - 1421.6453534644902) * t + 4597.142440656356) * t +
              7194.088849193596);
  return 0.886226925452758 + t * n / d;
}

bool isinteger(double x) { return std::isfinite(x) && x == std::trunc(x); }

// The rounding error of b - a (two-sum): b - a is exactly the rounded
// difference plus this.
double difference_error(double b, double a) {
  double d = b - a, bb = d - b;
  return (b - (d - bb)) + (-a - bb);
}

// Whether an error lo of a negative x moves ln x! by more than POLE_SHARE,
// where the plain reduction's own rounding would not hide it: its
// first-order share lo psi(x + 1), psi(x + 1) = psi(-x) - pi cot(pi x),
// psi(-x) about ln(-x). A rough share is enough: ln(-x) from the exponent
// and mantissa of -x (within 0.06), pi cot(pi t) from its series (within
// 0.02 at |t| = 1/2), t the distance of x from the nearest whole number.
// For |x| <= LOOPBOUND (beyond, the reduction runs no loop) |ln(-x)| < 6
// where lo matters, and pi |cot(pi t)| < 1 / |t|: that bound spares the
// rest where lo is small.
bool pole_share_exceeds(double x, double lo) {
  if (lo == 0) return false;
  double t = x - std::nearbyint(x);  // exact
  if (std::fabs(lo) * (6 + 1 / std::fabs(t)) <= POLE_SHARE) return false;
  if (t == 0) return true;  // on the pole: lo is all there is
  u64 bits = std::bit_cast<u64>(-x);
  double m = std::bit_cast<double>((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
  double ln = (double(int(bits >> 52) - 1023) + (m - 1)) * std::numbers::ln2;
  double t2 = t * t;
  double cot = 1 / t - t * (3.289868133696453 + t2 * (2.164646467422276 + t2 * 2.034686123968898));
  return std::fabs(lo * (ln - cot)) > POLE_SHARE;
}

// b - a rounded onto a negative whole number that the exact difference is
// not: no pole there.
bool rounded_onto_pole(double b, double a) {
  double d = b - a;
  if (!(isinteger(d) && d < 0)) return false;
  return difference_error(b, a) != 0;
}
bool isodd(double x) { return std::fmod(x, 2.0) != 0; }

// x! by reduction to [0, 1); *pole is set at a negative integer (-0.0).
// A negative x may carry the rounding error lo of the difference that made
// it: every factor of the reduction then takes it, so that near a pole the
// small factor keeps its digits.
double reduce(double x, bool *pole, double lo = 0) {
  *pole = false;
  if (x == 0 || x == 1) return 1;
  if (std::isnan(x)) return x;
  if (x < 0) {
    if (x < -LOOPBOUND) {
      if (x == std::floor(x)) {  // every double from 2^53 on, and -inf
        *pole = true;
        return -0.0;
      }
      // The loop's product has overflowed; its sign is that of the
      // floor(-x) negative factors.
      return isodd(std::floor(-x)) ? -0.0 : 0.0;
    }
    double p = 1;
    do {
      x += 1;  // exact: the sum lies on x's grid and is smaller
      p = lo == 0 ? p * x : std::fma(p, x, p * lo);  // p (x + lo), rounded once
    } while (x < 0);
    if (x == 0) {
      *pole = true;
      return -0.0;
    }
    return R(x + lo) / p;
  }
  if (x < 1) return R(x);  // the approximation holds here; R(x - 1) * x does not
  if (x > LOOPBOUND) return INFINITY;
  double p = x, y = x - 1;
  while (y > 1) {
    p *= y;
    y -= 1;
  }
  if (y == 1) return p;  // an integer: the exact product
  return R(y) * p;
}

// The angle of v + iu; 2 flops per use. No part is taken as vanishing:
// the angle is multiplied by x - 0.5 (about v), so even one below an ulp
// of v carries a share of the imaginary part of the logarithm.
double side(double u, double v) {
  addflops(2);
  return std::atan2(u, v);
}

struct cplx {
  double re, im;
};

cplx cmul(cplx a, cplx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

// Scaled division: no overflow or underflow of |b|^2 in between. b != 0.
cplx cdiv(cplx a, cplx b) {
  if (std::fabs(b.re) >= std::fabs(b.im)) {
    double r = b.im / b.re, d = b.re + b.im * r;
    return {(a.re + a.im * r) / d, (a.im - a.re * r) / d};
  }
  double r = b.re / b.im, d = b.im + b.re * r;
  return {(a.re * r + a.im) / d, (a.im * r - a.re) / d};
}

// Integer a out of integer b where the plain products overflow: the
// multiplicative form over min(k, n - k), each step an exact binomial
// while it fits. Ends at the first infinity: step i holds C(n - k + i, i)
// >= 2^i, since n - k >= k, so no more than about 1030 steps are taken.
double multiplicative(double n, double k) {
  k = std::min(k, n - k);
  double r = 1;
  for (double i = 1; i <= k && std::isfinite(r); i += 1) {
    double m = n - k + i;
    double t = r * m;
    r = std::isinf(t) ? r / i * m : t / i;
  }
  return r;
}

// b >= 0, 0 < a < b; or b < 0 < a.
double integerbinom(double a, double b) {
  if (a <= 170) {  // a! fits
    // The a factors b, b - 1, ..., b - a + 1, counted rather than compared
    // with b - a, which is inexact from 2^53 on.
    double num = 1;
    for (double i = 0; i < a && std::isfinite(num); i += 1) num *= b - i;
    double den = 1;
    for (double f = a; f > 1; f -= 1) den *= f;
    if (std::isfinite(num)) return num / den;
  }
  if (b >= 0) return multiplicative(b, a);
  // b(b-1)...(b-a+1) = (-1)^a (a-b-1)! / (-b-1)!
  double r = multiplicative(a - b - 1, a);
  return isodd(a) ? -r : r;
}

double binomreal(double a, double b, bool count) {
  if (isinteger(a) && isinteger(b)) {
    if (a == b || a == 0) return 1;
    if (a < b && b < 0) {
      if (count) addflops(6);
      return binomreal(-(b + 1), -(a + 1), count) * (isodd(b - a) ? -1.0 : 1.0);
    }
    if (b < 0 && a < 0 && b < a) return 0;
    if (b >= 0 && (a > b || a < 0)) return 0;
    return integerbinom(a, b);
  }
  if (!isinteger(a) && isinteger(b) && b < 0) {
    aplerr = 40;
    return 0;
  }
  if (rounded_onto_pole(b, a)) return binom_wide(a, b);
  bool pole, apole;
  double fb = reduce(b, &pole);
  double d = b - a;
  double lo = d < 0 ? difference_error(b, a) : 0.0;
  double fd = reduce(d, &pole, pole_share_exceeds(d, lo) ? lo : 0.0);
  if (pole) aplerr = 36;
  double fa = reduce(a, &apole);
  double den = fd * fa;
  double q = fb / den;
  // A pole keeps its quotient. Otherwise, where a factorial or the divisor
  // overflows or underflows, the wide form, so that a coefficient that
  // fits is found.
  if (pole || apole || !std::isfinite(a) || !std::isfinite(b)) return q;
  if (std::isnormal(fb) && std::isnormal(fd) && std::isnormal(fa) && std::isnormal(den) &&
      std::isfinite(q))
    return q;
  return binom_wide(a, b);
}

// e^u and 1 - e^u for u <= 0, the latter accurate near 0.
void expsplit(double u, double *E, double *e1) {
  if (u >= -0.1054) {
    double q = u * u;
    double t = (20.0012308218942 * q + 840.0738529605262) * (-u);
    *e1 = 2 * t / (t + (q + 180.01477047052043) * q + 1680.1477059210524);
    *E = 1 - *e1;
  } else if (u > -39.15) {
    *E = std::exp(u);
    *e1 = 1 - *E;
  } else {
    *E = 0;
    *e1 = 1;
  }
}

// z! for z = x + iy off the real axis; false at a pole (aplerr 130).
bool complexfactorial(double x, double y, double tol, cplx *out) {
  x += 1;  // gamma at z + 1
  double a = std::fabs(y);
  bool reflected = false;
  double A = 0, B = 0;
  cplx K{0, 0};
  if (x < 0) {
    A = 1.8378770664093456 - PI * a;
    B = (0.5 - x) * PI;
    double E, e1;
    expsplit(-2 * PI * a, &E, &e1);
    double f = x - std::trunc(x - 0.5);
    double s = std::sin(PI * f);
    K = {2 * E * s * s + e1, E * std::sin(2 * PI * f)};
    if (K.re + std::fabs(K.im) - 2 * PI * E * tol <= 0) return false;
    x = 1 - x;
    reflected = true;
  }

  // Shift up to where Stirling's series holds.
  double m = 14.142 - a > 10 ? 10 : std::max(0.1, 14.142 - a);
  double w = x;
  bool shifted = false;
  cplx P{1, 0};
  if (x < m) {  // here 0 <= x < 10.1, so n <= 11
    shifted = true;
    int n = static_cast<int>(std::trunc(m - x)) + 1;
    w = x + n;
    cplx wa{w, a};
    double k0 = std::trunc(6.0 - 0.6 * a - x);
    for (int j = 0; j < n; j++) {
      cplx f;
      if (j < k0) {
        f = cdiv({x + j, a}, wa);
      } else {
        cplx q = cdiv({double(n - j), 0}, wa);
        f = {1 - q.re, -q.im};
      }
      P = cmul(P, f);
    }
    if (P.re * P.re + P.im * P.im == 0) return false;
    if (k0 > 0 && x + a - tol <= 0) return false;
  }

  // Stirling's series for the logarithm of gamma(x + ia) * P.
  double r2 = w * w + a * a;
  double L = std::log(r2);
  double theta = side(a, w);
  cplx series{0.9189385332046728, 0};
  if (!(r2 > 1e18)) {
    cplx v = cdiv({1, 0}, {w, a});
    cplx v2 = cmul(v, v);
    static constexpr double c[7] = {1.0 / 156,  -691.0 / 360360, 1.0 / 1188, -1.0 / 1680,
                                    1.0 / 1260, -1.0 / 360,      1.0 / 12};
    cplx s{c[0], 0};
    for (int k = 1; k < 7; k++) {
      s = cmul(s, v2);
      s.re += c[k];
    }
    series = cmul(v, s);
    series.re += 0.9189385332046728;
  }
  double re = (x - 0.5) * L / 2 - a * theta + series.re - w;
  double im = theta * (x - 0.5) + a * L / 2 + series.im - a;

  cplx g;
  if (!reflected) {
    double M = std::exp(re);
    g = {M * std::cos(im), M * std::sin(im)};
    if (shifted) g = cdiv(g, P);
  } else {
    if (K.re * K.re + K.im * K.im == 0) return false;
    double M = std::exp(A - re);
    g = cdiv({M * std::cos(B - im), M * std::sin(B - im)}, K);
    if (shifted) g = cmul(g, P);
  }
  if ((y < 0) != reflected) g.im = -g.im;
  *out = g;
  return true;
}

}  // namespace

double factor(double x) {
  aplerr = 0;
  bool pole;
  double v = reduce(x, &pole);
  if (pole) aplerr = 36;
  return v;
}

double binom(double a, double b) {
  aplerr = 0;
  return binomreal(a, b, true);
}

double binomial_value(double a, double b, bool count) {
  // A pole of a! or (b - a)! makes the denominator infinite: 0.
  auto negative_whole = [](double x) { return isinteger(x) && x < 0; };
  if (!(isinteger(a) && isinteger(b)) &&
      (negative_whole(a) || (negative_whole(b - a) && !rounded_onto_pole(b, a))))
    return 0;
  aplerr = 0;
  return binomreal(a, b, count);
}

void gammax(const double z[2], double out[2], int mode, double tol) {
  double x = z[0], y = z[1];
  aplerr = 0;
  out[0] = out[1] = 0;
  if (mode != 1) return;
  if (std::fabs(y) < tol) {
    bool pole;
    out[0] = reduce(x, &pole);
    if (pole) aplerr = 36;
    return;
  }
  if (std::isnan(x) || std::isnan(y)) {
    out[0] = out[1] = NaN();
    return;
  }
  cplx g;
  if (!complexfactorial(x, y, tol, &g)) {
    aplerr = 130;
    return;
  }
  out[0] = g.re;
  out[1] = g.im;
}

void binomC(const double a[2], const double b[2], double out[2], double tol) {
  const double av[2] = {a[0], a[1]}, bv[2] = {b[0], b[1]};
  const double dv[2] = {bv[0] - av[0], bv[1] - av[1]};
  double g1[2], g2[2], g3[2];
  gammax(dv, g1, 1, tol);
  bool pole = aplerr != 0;
  gammax(av, g2, 1, tol);
  pole = pole || aplerr != 0;
  cplx den = cmul({g2[0], g2[1]}, {g1[0], g1[1]});
  gammax(bv, g3, 1, tol);
  if (av[1] == 0 && bv[1] == 0) {
    // The real pair's value; aplerr stays what gammax left.
    int code = aplerr;
    out[0] = binomial_value(av[0], bv[0], false);
    out[1] = 0;
    aplerr = code;
    return;
  }
  auto finite = [](cplx z) { return std::isfinite(z.re) && std::isfinite(z.im); };
  bool operands = finite({av[0], av[1]}) && finite({bv[0], bv[1]});
  // A pole of the denominator gives 0; a divisor that has only underflowed
  // goes to the wide form below.
  bool zero = den.re == 0 && den.im == 0;
  if (zero && (pole || !operands)) {
    out[0] = out[1] = 0;
    return;
  }
  cplx q = zero ? cplx{0, 0} : cdiv({g3[0], g3[1]}, den);
  auto normal = [&](cplx z) {
    return finite(z) && std::fmax(std::fabs(z.re), std::fabs(z.im)) >= DBL_MIN;
  };
  bool fits = normal({g1[0], g1[1]}) && normal({g2[0], g2[1]}) && normal({g3[0], g3[1]}) &&
              normal(den) && finite(q);
  // Left of the poles of (b - a)! a rounded real part of b - a can lose the
  // digits that the reflection needs, and large moduli lose them in the
  // logarithms: the wide form subtracts exactly, in long double. Where the
  // plain quotient agrees with it to PLAIN_AGREEMENT, the plain one stands.
  bool large = std::fmax(std::fmax(std::hypot(av[0], av[1]), std::hypot(bv[0], bv[1])),
                         std::hypot(dv[0], dv[1])) > WIDE_MODULUS;
  bool reflected_rounded = dv[0] < -0.5 && difference_error(bv[0], av[0]) != 0;
  if (operands && (zero || !fits || large || reflected_rounded)) {
    binomC_wide(av, bv, out);
    if (zero || !fits) return;
    if (std::hypot(q.re - out[0], q.im - out[1]) > PLAIN_AGREEMENT * std::hypot(out[0], out[1]))
      return;
  }
  out[0] = q.re;
  out[1] = q.im;
}

double NaN() { return __builtin_nan(""); }
