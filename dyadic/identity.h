// Exact identity of two items, without tolerance: the one rule of
// IDENTICAL and NOTIDENTICAL. Numbers of different kinds are identical when
// the wider item's extra components are zero and the others agree (3, 3.0
// and 3+0i are identical); two NaN are identical, +0.0 and -0.0 too, while
// +inf and -inf never are.
#pragma once

#include <cmath>

#include "core/refderef.h"
#include "dyadic/dyadic_rules.h"

namespace identity {

// Two reals: equal, or both NaN. The same answer in either order.
inline bool isident(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

template <i32 AK, i32 BK>
inline bool same(const element &a, const element &b) {
  if constexpr (AK == ASCII || BK == ASCII) {
    static_assert(AK == ASCII && BK == ASCII);
    return a.a == b.a;
  } else if constexpr (AK == INTEGER && BK == INTEGER) {
    return a.i == b.i;
  } else {
    double x[8], y[8];
    load_components<AK>(a, x);
    load_components<BK>(b, y);
    constexpr int wa = width_of<AK>, wb = width_of<BK>, lo = wa < wb ? wa : wb;
    for (int k = lo; k < wa; ++k)
      if (!(x[k] == 0)) return false;
    for (int k = lo; k < wb; ++k)
      if (!(y[k] == 0)) return false;
    // An integer is finite: plain equality with its double is its identity.
    if constexpr (AK == INTEGER || BK == INTEGER) {
      if (!(x[0] == y[0])) return false;
      for (int k = 1; k < lo; ++k)
        if (!isident(x[k], y[k])) return false;
    } else {
      for (int k = 0; k < lo; ++k)
        if (!isident(x[k], y[k])) return false;
    }
    return true;
  }
}

// IDENTICAL's floating-point weight of a pair: the wider kind's component
// count for two kinds; 1 for two reals, 8 for two octonions, else 0.
template <i32 AK, i32 BK>
constexpr u64 weight() {
  if constexpr (AK == BK) {
    return AK == REAL ? 1 : AK == OCTONION ? 8 : 0;
  } else {
    constexpr i32 w = wider_kind(AK, BK);
    return w == REAL ? 1 : width_of<w>;
  }
}

constexpr bool numeric(i32 k) { return k >= INTEGER && k <= OCTONION; }

// The pair rule of both functions; NOT gives the complement and counts no
// floating-point operations.
template <bool NOT>
struct rules {
  // The single item leads in the single forms (it is the left operand of
  // nested calls); the outcome itself does not depend on the order.
  static constexpr bool single_first = true;
  // A nested call counts from 0: the caller goes on from its count.
  static constexpr bool restarts_flops = true;
  static constexpr bool takes(i32 ak, i32 bk) {
    return (ak == ASCII && bk == ASCII) || (numeric(ak) && numeric(bk));
  }

  template <i32 AK, i32 BK>
  static void item(const element &a, const element &b, element &d, dyadic_tally &t) {
    bool v = same<AK, BK>(a, b);
    // A simple result written over an octonion item gives up its block.
    letgo_components(d);
    d.kind = INTEGER;
    d.representation = REPR_BOOLEAN;
    d.attributes = 0;
    d.i = v != NOT;
    t.kinds |= HASINTEGER;
    if constexpr (!NOT) t.flops += weight<AK, BK>();
  }
};

// Refusals by the loop that meets a pair: unicode is not implemented (994);
// characters and numbers never meet (162); a nested item in a homogeneous
// loop means flags that understate the value (162, or 991 with a single).
inline int verdict(const dyadic_view &v) {
  dyadic_loop_kind look = v.look;
  i32 first = v.first, second = v.second;
  bool homogeneous = look == LOOK_HOMOGENEOUS_PAIR || look == LOOK_HOMOGENEOUS_SINGLE;
  int nested = look == LOOK_HOMOGENEOUS_PAIR ? 162 : homogeneous ? 991 : 0;
  auto simple = [](i32 k) { return k >= ASCII && k <= OCTONION; };
  if (first == UNICODE) return 994;
  if (first == ASCII) {
    if (second == ASCII) return 0;
    if (second == UNICODE) return look == LOOK_HOMOGENEOUS_SINGLE ? 162 : 994;
    if (second == SUBARRAY) return homogeneous ? 162 : 0;
    return 162;
  }
  if (numeric(first)) {
    if (numeric(second)) return 0;
    return second == SUBARRAY ? nested : 162;
  }
  if (first == SUBARRAY) {
    if (homogeneous) return nested;
    if (second == SUBARRAY) return 0;
    if (!simple(second)) return 162;
    if (look == LOOK_MIXED_LEFT_ONE && (second == ASCII || second == UNICODE)) return 162;
    return 0;
  }
  return 162;
}

}  // namespace identity
