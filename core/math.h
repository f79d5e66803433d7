// Number services shared by the primitives: random streams, polar and
// cartesian forms, hypercomplex sign, degree of contradiction, factorial,
// gamma and binomial functions. Every function adds its floating-point
// count to the calling unit through addflops.
#pragma once

#include <bit>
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

// ---- Moduli, angles and exponentials without overflow or underflow
// between operands and results that a double holds. Each inline form is the
// plain formula, taken wherever the squares stay in the normal range (or
// e^x stays finite); only beyond it a scaled form is called, so common
// results and their speed are those of the plain formula.

// Whether a sum of squares is a normal number, so that the plain formulas
// built on it lose nothing.
// One unsigned comparison of the bits: the normal doubles from DBL_MIN to
// DBL_MAX are one run of codes; zero and the subnormals lie below it,
// infinity, NaN and every negative number above it.
inline bool normal_sum(double s) {
  constexpr u64 lo = std::bit_cast<u64>(DBL_MIN), hi = std::bit_cast<u64>(DBL_MAX);
  return std::bit_cast<u64>(s) - lo <= hi - lo;
}

inline double sum_of_squares(const double *x, int n) {
  double s = x[0] * x[0];
  for (int k = 1; k < n; ++k) s += x[k] * x[k];
  return s;
}

// y = x times 2^-e, e the exponent of the largest |x[k]|, so that the
// squares of y neither overflow nor underflow. False, and y unwritten, for
// an item that is all zeros or has an infinite or NaN part: the plain
// formulas already give its value.
bool scaled_parts(const double *x, int n, double *y, int &e);

// sqrt of the squares of x[0..n-1] summed in order, scaled by a power of two
// first; for a sum that overflows, underflows or is NaN or infinite.
double scaled_modulus(const double *x, int n);
// log of that modulus, from the scaled parts (never from the modulus itself,
// which may pass the largest double or lose digits as a subnormal).
double scaled_log_modulus(const double *x, int n);
// x[0] / |x|^2 and -x[k] / |x|^2 in place, from the scaled parts.
void scaled_reciprocal(double *x, int n);

// The parts copied for an out-of-line call: the caller's own array never has
// its address taken, so it stays in registers on the common path (an array
// kept in memory for the rare call costs a quarter of RECIPROCAL's time).
// The copy is stored part by part (volatile): a copy the compiler may merge
// into vector moves makes it load the item's parts as one vector on the
// common path too, and take them apart there, which costs as much.
struct parts8 {
  double x[8];
};
inline parts8 copy_parts(const double *x, int n) {
  parts8 p;
  for (int k = 0; k < n; ++k) static_cast<volatile double &>(p.x[k]) = x[k];
  return p;
}

// x times 2^-e in place as scaled_parts gives it, where it applies; false
// and x unchanged elsewhere.
inline bool scale_parts(double *x, int n) {
  parts8 p = copy_parts(x, n), y;
  int e;
  if (!scaled_parts(p.x, n, y.x, e)) return false;
  for (int k = 0; k < n; ++k) x[k] = y.x[k];
  return true;
}

// y = x times 2^-e, e the exponent of the largest part of the vector part
// x[1..n-1], so that the vector part's squares stay in range however small
// or large it is beside x[0] (which may round to 0 or pass to +-inf). False,
// and y unwritten, for a zero vector part or a part that is infinite or NaN.
bool scaled_to_vector(const double *x, int n, double *y);

inline bool finite_parts(const double *x, int n) {
  for (int k = 0; k < n; ++k)
    if (!std::isfinite(x[k])) return false;
  return true;
}

// The modulus of n components: the square root of their squares summed in
// order, as written, wherever that sum is a normal number; elsewhere the
// same sum of the components scaled by a power of two (as hypot does), so
// that no square overflows or underflows and a modulus that fits is found.
inline double modulus(const double *x, int n) {
  double s = sum_of_squares(x, n);
  if (normal_sum(s)) [[likely]]
    return std::sqrt(s);
  parts8 p = copy_parts(x, n);
  return scaled_modulus(p.x, n);
}
inline double modulus2(double a, double b) {
  const double x[2] = {a, b};
  return modulus(x, 2);
}

// log |x| as log(sqrt(sum of squares)) where the sum is normal; s is that
// sum, where the caller has it already.
inline double log_modulus(const double *x, int n, double s) {
  if (normal_sum(s)) [[likely]]
    return std::log(std::sqrt(s));
  parts8 p = copy_parts(x, n);
  return scaled_log_modulus(p.x, n);
}
inline double log_modulus(const double *x, int n) { return log_modulus(x, n, sum_of_squares(x, n)); }

// The conjugate over the squared modulus, in place: the reciprocal of a
// complex, quaternion or octonion item, by the plain formula wherever the
// squared modulus is a normal number, elsewhere from the parts scaled by a
// power of two.
inline void reciprocal_parts(double *x, int n) {
  double s = sum_of_squares(x, n);
  if (!normal_sum(s)) [[unlikely]] {
    parts8 p = copy_parts(x, n);
    scaled_reciprocal(p.x, n);
    for (int k = 0; k < n; ++k) x[k] = p.x[k];
    return;
  }
  x[0] = x[0] / s;
  for (int k = 1; k < n; ++k) x[k] = -x[k] / s;
}

// Whether the part b of an angle vanishes beside the part a: b is zero, or
// a is finite and |a| + |b| == |a|. A zero or tiny a never makes a larger b
// vanish. The common case, a sum above |a| (never below it; NaN is
// neither), is one comparison.
inline bool vanishes_beside(double b, double a) {
  double x = std::fabs(a), t = x + std::fabs(b);
  if (t > x) [[likely]]
    return false;
  // t == x with a finite x leaves |b| below |a| or b zero.
  return b == 0 || (t == x && x <= DBL_MAX);
}

// The angle of a + bi: where b vanishes beside a, 0 (a positive, zero or
// NaN) or pi (a negative; -pi for a negative b, +pi for a b of +0 or -0);
// atan2(b, a) elsewhere.
inline double angle_of(double a, double b) {
  constexpr double PI_ = 3.141592653589793;
  if (vanishes_beside(b, a)) return a < 0 ? (b < 0 ? -PI_ : PI_) : 0.0;
  return std::atan2(b, a);
}

// e^x f times 2^scale for a finite x whose e^x (or the product) leaves the
// range of doubles: e^x split into a power of two and a factor near 1, so
// that an f below 1 can bring the product back into range. An f of exactly
// 0 gives f.
double exp_times_wide(double x, double f, int scale);
// e^x f p / q, x finite, p and q finite and not zero: p / q is formed apart
// from its exponent, which joins e^x's power of two, so that a quotient
// below the smallest double still meets e^x with all its digits.
double exp_times_quotient(double x, double f, double p, double q);

// e^x times f, for e = e^x formed by the caller: e f as written wherever e
// is finite (or NaN).
inline double exp_part(double e, double x, double f) {
  if (!(e > DBL_MAX)) [[likely]]
    return e * f;
  return exp_times_wide(x, f, 0);
}

// cosh x times f and sinh x times f, likewise where cosh x overflows
// (there both are e^|x| / 2 to the last place).
inline double cosh_times(double x, double f) {
  double c = std::cosh(x);
  if (!(c > DBL_MAX)) [[likely]]
    return c * f;
  return exp_times_wide(std::fabs(x), f, -1);
}
inline double sinh_times(double x, double f) {
  double s = std::sinh(x);
  if (!(std::fabs(s) > DBL_MAX)) [[likely]]
    return s * f;
  double w = exp_times_wide(std::fabs(x), f, -1);
  return x < 0 ? -w : w;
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
