// The scaled forms of the moduli and exponentials in core/math.h, taken only
// where the plain formulas overflow or underflow.
#include <cfloat>
#include <cmath>

#include "core/math.h"

namespace {

constexpr double LN2 = 0.6931471805599453;
// ln 2 in two parts, the first with trailing zero bits, so that n LN2_HI is
// exact for every exponent met here.
constexpr double LN2_HI = 6.93147180369123816490e-01;
constexpr double LN2_LO = 1.90821492927058770002e-10;
constexpr double INV_LN2 = 1.4426950408889634;

}  // namespace

bool scaled_parts(const double *x, int n, double *y, int &e) {
  double big = 0;
  for (int k = 0; k < n; ++k) big = std::fmax(big, std::fabs(x[k]));
  for (int k = 0; k < n; ++k)
    if (std::isnan(x[k])) return false;
  if (big == 0 || big > DBL_MAX) return false;
  e = std::ilogb(big);
  for (int k = 0; k < n; ++k) y[k] = std::scalbn(x[k], -e);
  return true;
}

bool scaled_to_vector(const double *x, int n, double *y) {
  double big = 0;
  for (int k = 1; k < n; ++k) big = std::fmax(big, std::fabs(x[k]));
  if (big == 0 || !finite_parts(x, n)) return false;
  int e = std::ilogb(big);
  for (int k = 0; k < n; ++k) y[k] = std::scalbn(x[k], -e);
  return true;
}

double scaled_modulus(const double *x, int n) {
  double y[8];
  int e;
  if (!scaled_parts(x, n, y, e)) return std::sqrt(sum_of_squares(x, n));
  return std::scalbn(std::sqrt(sum_of_squares(y, n)), e);
}

double scaled_log_modulus(const double *x, int n) {
  double y[8];
  int e;
  if (!scaled_parts(x, n, y, e)) return std::log(std::sqrt(sum_of_squares(x, n)));
  // The scaled sum lies in [1, 2n): its logarithm is small and exact to
  // the last place, and e ln 2 carries the magnitude.
  return e * LN2 + 0.5 * std::log(sum_of_squares(y, n));
}

void scaled_reciprocal(double *x, int n) {
  double y[8];
  int e;
  if (!scaled_parts(x, n, y, e)) {
    double s = sum_of_squares(x, n);
    x[0] = x[0] / s;
    for (int k = 1; k < n; ++k) x[k] = -x[k] / s;
    return;
  }
  // 1 / x = conj(y) / |y|^2 times 2^-e.
  double s = sum_of_squares(y, n);
  x[0] = std::scalbn(y[0] / s, -e);
  for (int k = 1; k < n; ++k) x[k] = std::scalbn(-y[k] / s, -e);
}

double exp_times_wide(double x, double f, int scale) {
  if (f == 0) return f;
  // Beyond 1500 no factor a double holds brings e^x back (nor does an
  // infinite or NaN factor); a negative scale moves that bound.
  if (!(x < 1500.0 - scale * LN2) || !std::isfinite(f)) return HUGE_VAL * f;
  // Below -3000 nothing a double and the scale hold brings it back.
  if (x < -3000.0) return 0.0 * f;
  // e^x = 2^m e^r with |r| <= ln 2 / 2. The power of two is applied in two
  // steps so that a subnormal f keeps its digits: 2^1000 first, then the
  // rest.
  double m = std::nearbyint(x * INV_LN2);
  double r = (x - m * LN2_HI) - m * LN2_LO;
  return std::ldexp(std::ldexp(std::exp(r), 1000) * f, int(m) - 1000 + scale);
}

double exp_times_quotient(double x, double f, double p, double q) {
  int ep = std::ilogb(p), eq = std::ilogb(q);
  return exp_times_wide(x, f * (std::scalbn(p, -ep) / std::scalbn(q, -eq)), ep - eq);
}
