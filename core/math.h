// Number services shared by the primitives: random streams, polar and
// cartesian forms, hypercomplex sign, degree of contradiction, factorial,
// gamma and binomial functions. Every function adds its floating-point
// count to the calling unit through addflops.
#pragma once

#include <cfloat>
#include <cmath>

#include "core/records.h"

// ---- Random streams: minimal-standard generators, one per unit.

constexpr i32 PRNG_MODULUS = 2147483647;  // 2^31 - 1
constexpr i32 PRNG_MULTIPLIER = 48271;
constexpr i32 PRNG_QUOTIENT = 44488;      // modulus div multiplier
constexpr i32 PRNG_REMAINDER = 3399;      // modulus mod multiplier
constexpr i32 PRNG_DEFAULT_SEED = 123456789;
constexpr i32 PRNG_UNIT_OFFSET = 22925;

// The main thread's stream (unit 0).
extern i32 prngs_seed;

// Advances the stream by one step and returns the new state.
i32 PRNGS(i32 *stream);

// Seeds the stream of `unit`: seed mod 2^31-1, the default for 0, the clock
// for a negative seed; then 22925 per unit. Never leaves a stuck state.
void SEED_PRNGS(int unit, i32 *stream, int seed);

// A drawn state as a number in (0, 1): the state read as unsigned.
inline double prngs_real(i32 state) { return static_cast<u32>(state) / 2147483647.0; }

// The seed SEED takes from a real x: x * 1e6 truncated toward zero, then
// read as a signed 32-bit number. For the main thread (worker 0) a product
// of 2^32 or more in magnitude gives 0; for a worker (worker 1) the low 32
// bits of the product truncated to 64 bits are kept. NaN gives 0.
int seed_of_real(double x, int worker);

// ---- Moduli.

// sqrt of the squares of x[0..n-1] summed in order, scaled by a power of two
// first; for a sum that overflows, underflows or is NaN or infinite.
double scaled_modulus(const double *x, int n);

// The modulus of n components: the square root of their squares summed in
// order, as written, wherever that sum is a normal number; elsewhere the
// same sum of the components scaled by a power of two (as hypot does), so
// that no square overflows or underflows and a modulus that fits is found.
inline double modulus(const double *x, int n) {
  double s = x[0] * x[0];
  for (int k = 1; k < n; ++k) s += x[k] * x[k];
  if (s >= DBL_MIN && s <= DBL_MAX) [[likely]]
    return std::sqrt(s);
  return scaled_modulus(x, n);
}
inline double modulus2(double a, double b) {
  const double x[2] = {a, b};
  return modulus(x, 2);
}

// ---- Polar and cartesian forms; out may equal in. Angles in radians.

void polarcomplex(double *out, const double *in);      // (a, b) -> (r, t)
void cartesiancomplex(double *out, const double *in);  // (r, t) -> (a, b)
void polarquat(double *out, const double *in);         // 4 components -> r, t1..t3
void cartesianquat(double *out, const double *in);
void polarocto(double *out, const double *in);  // 8 components -> r, p1..p7
void cartesianocto(double *out, const double *in);

// ---- Hypercomplex sign and degree of contradiction.

// Sign (-1, 0, 1) of the first non-zero component; NaN counts as positive.
double csgnquat(double a, double b, double c, double d);
double csgnocto(double x0, double x1, double x2, double x3, double x4, double x5, double x6,
                double x7);

// Degree of contradiction of a hypercomplex truth value: 0 balanced,
// 1 when every component is 0 or every one is 1. A trailing NaN shortens
// the tuple of a quaternion or octonion.
double contradict_c(const element *e);
double contradict_q(const element *e);
double contradict_o(const element *e);

// ---- Factorial, gamma, binomial.

// The code the functions below leave for the calling primitive: 0, 36, 40
// or 130. One per processing unit.
extern thread_local int aplerr;

// x! = gamma(x + 1); a negative integer gives -0.0 and aplerr 36.
double factor(double x);
// a out of b: b! / (a! (b - a)!), the value of `a BINOMIAL b`.
double binom(double a, double b);
// BINOMIAL's value of a real pair: 0 at a pole of a! or (b - a)! when the
// pair is not integral, else binom(a, b). With `count` false it adds no
// flops (for a complex pair that stands for the real one).
double binomial_value(double a, double b, bool count = true);
// The binomial coefficient where the quotients of factorials in binom and
// binomC overflow, underflow or cancel: long double logarithms of the
// gamma function, and for a large b the logarithm of b! / (b - a)! from
// the difference of Stirling's series. No poles; adds no flops.
double binom_wide(double a, double b);
void binomC_wide(const double a[2], const double b[2], double out[2]);
// out = z! for complex z (re, im) when mode is 1; tol decides when z is real
// and scales the pole tests. out may equal z.
void gammax(const double z[2], double out[2], int mode, double tol);
// Complex b! / (a! (b - a)!); out may equal a or b.
void binomC(const double a[2], const double b[2], double out[2], double tol);
// The quiet NaN that strtod reads from "nan".
double NaN();
