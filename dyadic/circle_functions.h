// The circle functions of CIRCULAR, one library for every item kind and
// for every thread: selectors -7 .. 7 of reals, and of complex numbers,
// which quaternion and octonion items use through their components 0 and 1
// (their other components are carried over by the caller).
//
// Each complex function also reports the floating-point operations of the
// path its item takes; the counts per kind are data in circle_functions.cpp.
#pragma once

#include <cmath>
#include <cstdint>

namespace circle {

constexpr int MIN_SELECTOR = -7;
constexpr int MAX_SELECTOR = 7;
constexpr bool valid_selector(int32_t s) { return uint32_t(s) + 7u <= 14u; }

constexpr double FLUSH = 1e-15;  // tiny sines and cosines become +0.0

// Kinds whose items go through the complex functions.
enum hyper_kind : int { HK_COMPLEX = 0, HK_QUATERNION = 1, HK_OCTONION = 2 };

struct pair {
  double re, im;
};

// Operations counted per real or integer item.
constexpr int real_flops(int s) { return s == 1 || s == 2 ? 1 : 0; }

inline double flushed(double r) { return std::fabs(r) < FLUSH ? 0.0 : r; }

// The real circle function of selector s (checked by the caller).
inline double real_fn(int s, double x) {
  switch (s) {
    case 0: {
      double t = x * x;
      return std::sqrt(1.0 - t);
    }
    case 1: return flushed(std::sin(x));
    case 2: return flushed(std::cos(x));
    case 3: return std::tan(x);
    case 4: return std::sqrt(x * x + 1.0);
    case 5: return std::sinh(x);
    case 6: return std::cosh(x);
    case 7: return std::tanh(x);
    case -1: return std::asin(x);
    case -2: return std::acos(x);
    case -3: return std::atan(x);
    case -4: return std::sqrt(x * x - 1.0);
    case -5: return std::asinh(x);
    case -6: return std::acosh(x);
    default: return std::atanh(x);
  }
}

// The complex circle function of selector s at a + bi, for an item of
// kind k; adds the item's operations to `flops`.
pair complex_fn(int s, double a, double b, hyper_kind k, uint64_t &flops);

// The same without the count.
inline pair complex_fn(int s, double a, double b) {
  uint64_t unused = 0;
  return complex_fn(s, a, b, HK_COMPLEX, unused);
}

}  // namespace circle
