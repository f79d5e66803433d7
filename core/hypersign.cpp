// Lexicographic sign of hypercomplex values and the degree of contradiction
// of hypercomplex truth values.
#include <cmath>

#include "core/globals.h"
#include "core/math.h"

namespace {

// Sign of the first non-zero of n components; NaN reads as positive.
double lexsign(const double *x, int n) {
  for (int k = 1; k <= n; k++) {
    double v = x[k - 1];
    if (v < 0) {
      addflops(2 * u64(k) - 1);
      return -1;
    }
    if (v != 0) {
      addflops(2 * u64(k));
      return 1;
    }
  }
  addflops(2 * u64(n));
  return 0;
}

// A truth component clamped to [0, 1]; NaN reads as true.
inline double clamp(double x) {
  if (x <= 1) return x >= 0 ? x : 0;
  return 1;
}

double clampedsum(const double *x, int m) {
  double s = 0;
  for (int k = 0; k < m; k++) s += clamp(x[k]);
  return s;
}

}  // namespace

double csgnquat(double a, double b, double c, double d) {
  const double x[4] = {a, b, c, d};
  return lexsign(x, 4);
}

double csgnocto(double x0, double x1, double x2, double x3, double x4, double x5, double x6,
                double x7) {
  const double x[8] = {x0, x1, x2, x3, x4, x5, x6, x7};
  return lexsign(x, 8);
}

double contradict_c(const element *e) {
  addflops(5);
  return std::fabs(clampedsum(e->c, 2) - 1);
}

double contradict_q(const element *e) {
  if (std::isnan(e->q[3])) {
    addflops(8);
    return std::fabs(clampedsum(e->q, 3) - 1.5) / 1.5;
  }
  addflops(11);
  return std::fabs(clampedsum(e->q, 4) - 2) * 0.5;
}

double contradict_o(const element *e) {
  const double *x = e->o;
  if (!std::isnan(x[7])) {
    addflops(18);
    return std::fabs(clampedsum(x, 8) - 4) * 0.25;
  }
  if (!std::isnan(x[6])) {
    addflops(16);
    return std::fabs(clampedsum(x, 7) - 3.5) / 3.5;
  }
  if (!std::isnan(x[5])) {
    addflops(14);
    return std::fabs(clampedsum(x, 6) - 3) / 3;
  }
  addflops(12);
  return std::fabs(clampedsum(x, 5) - 2.5) / 2.5;
}
