// Polar and cartesian forms of complex numbers, quaternions and octonions.
// Every input is read into locals first, so out may equal in.
#include <cfloat>
#include <cmath>

#include "core/globals.h"
#include "core/math.h"

namespace {

// Sine and cosine snapped to 0 below 1e-15, so that right angles give
// exact zeros.
inline double snap(double x) { return std::fabs(x) < 1e-15 ? 0.0 : x; }
inline double S(double x) { return snap(std::sin(x)); }
inline double C(double x) { return snap(std::cos(x)); }

// Components in use by an octonion: 8, 7, 6 or 5, by its last non-zero
// value among positions 7, 6 and 5.
inline int octoform(const double *v) {
  if (v[7] != 0) return 8;
  if (v[6] != 0) return 7;
  if (v[5] != 0) return 6;
  return 5;
}

// The modulus of x[0..n-1] (its sum of squares s) for an angle against the
// part p. Where the modulus passes the largest double while the parts are
// finite, both it and p are taken at a quarter: the angle stays the same.
double modulus_beside(const double *x, int n, double s, double &p) {
  if (normal_sum(s)) [[likely]]
    return std::sqrt(s);
  double r = scaled_modulus(x, n);
  if (!(r > DBL_MAX)) return r;
  double q[8];
  for (int k = 0; k < n; k++) {
    if (!std::isfinite(x[k])) return r;
    q[k] = x[k] * 0.25;
  }
  p *= 0.25;
  return modulus(q, n);
}

}  // namespace

void polarcomplex(double *out, const double *in) {
  double a = in[0], b = in[1];
  out[0] = modulus2(a, b);
  out[1] = angle_of(a, b);
  addflops(6);
}

void cartesiancomplex(double *out, const double *in) {
  double r = in[0], t = in[1];
  out[0] = r * C(t);
  out[1] = r * S(t);
  addflops(4);
}

// Latitude form: t1 in the (1, i) plane, t2 towards j, t3 towards k.
void cartesianquat(double *out, const double *in) {
  double r = in[0], t1 = in[1], t2 = in[2], t3 = in[3];
  if (t3 != 0) {
    double c3 = C(t3);
    out[0] = C(t1) * r * C(t2) * c3;
    out[1] = S(t1) * r * C(t2) * c3;
    out[2] = S(t2) * r * c3;
    out[3] = r * S(t3);
    addflops(16);
  } else {
    out[0] = C(t1) * r * C(t2);
    out[1] = C(t2) * S(t1) * r;
    out[2] = S(t2) * r;
    out[3] = 0;
    addflops(10);
  }
}

void polarquat(double *out, const double *in) {
  const double v[4] = {in[0], in[1], in[2], in[3]};
  double a = v[0], b = v[1], c = v[2], d = v[3];
  out[0] = modulus(v, 4);
  out[1] = angle_of(a, b);
  double r2 = modulus_beside(v, 2, sum_of_squares(v, 2), c);
  out[2] = std::atan2(c, r2);
  if (d != 0) {
    double r3 = modulus_beside(v, 3, sum_of_squares(v, 3), d);
    out[3] = std::atan2(d, r3);
    addflops(24);
  } else {
    out[3] = 0;
    addflops(9);
  }
}

// n-spherical form: each component multiplies the running product
// r S(p1) ... S(pk) by the next cosine.
void cartesianocto(double *out, const double *in) {
  double v[8];
  for (int k = 0; k < 8; k++) v[k] = in[k];
  int n = octoform(v);
  double run = v[0];  // r
  for (int k = 0; k < n - 1; k++) {
    out[k] = run * C(v[k + 1]);
    run *= S(v[k + 1]);
  }
  out[n - 1] = run;
  for (int k = n; k < 8; k++) out[k] = 0;
  // One per sine and cosine, plus the products and the form's overhead.
  static constexpr u64 base[4] = {17, 24, 29, 36};
  addflops(2 * u64(n - 1) + base[n - 5]);
}

void polarocto(double *out, const double *in) {
  double x[8];
  for (int k = 0; k < 8; k++) x[k] = in[k];
  int n = octoform(x);
  // tail[k] = x[k]^2 + ... + x[n-1]^2.
  double tail[9];
  tail[n] = 0;
  for (int k = n - 1; k >= 0; k--) tail[k] = tail[k + 1] + x[k] * x[k];
  // Counted as if every sum of squares were formed on its own: m squares
  // and m - 1 additions, 2 per zero test, the sum again for an arctangent.
  u64 flops = 2 * u64(n) - 1;
  out[0] = normal_sum(tail[0]) ? std::sqrt(tail[0]) : scaled_modulus(x, n);
  for (int k = 1; k <= n - 2; k++) {
    double p = x[k - 1];
    double r = modulus_beside(x + k, n - k, tail[k], p);
    u64 sum = 2 * u64(n - k) - 1;
    flops += sum + 2;
    out[k] = angle_of(p, r);
    if (!vanishes_beside(r, p)) flops += sum;
  }
  out[n - 1] = angle_of(x[n - 2], x[n - 1]);
  flops += vanishes_beside(x[n - 1], x[n - 2]) ? 2 : 3;
  for (int k = n; k < 8; k++) out[k] = 0;
  addflops(flops);
}
