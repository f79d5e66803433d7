// BINOMIAL: L out of R, R! / (L! (R - L)!), through the gamma function for
// real and complex items. A pole of the denominator gives 0; a pole of the
// numerator is refused with the code the gamma function leaves, as
// FACTORIAL refuses it.
#include <cmath>

#include "core/coprocessor.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/math.h"
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/dyadic_rules.h"
#include "dyadic/power_refusal.h"

namespace {

inline bool whole(double x) { return std::isfinite(x) && x == std::trunc(x); }
inline bool negative_whole(double x) { return whole(x) && x < 0; }

template <i32 K>
inline void load(const element &e, double *v) {
  if constexpr (K == COMPLEX) {
    v[0] = e.c[0];
    v[1] = e.c[1];
  } else {
    v[0] = K == INTEGER ? double(e.i) : e.r;
    v[1] = 0.0;
  }
}

// An integer, real or complex item as a complex number; false for others.
inline bool load_any(const element &e, double *v) {
  switch (e.kind) {
    case INTEGER: load<INTEGER>(e, v); return true;
    case REAL: load<REAL>(e, v); return true;
    case COMPLEX: load<COMPLEX>(e, v); return true;
    default: return false;
  }
}

// The factorials a probe computes are no work of the call: their counts
// are taken back. The instruction's count is the main thread's own: a
// worker neither reads nor writes it.
struct flop_guard {
  u64 main = 0, unit = 0;
  bool has_unit = from_coprocessor != nullptr;
  flop_guard() {
    if (current_unit == 0) main = flopos;
    if (has_unit) unit = from_coprocessor[current_unit].flops;
  }
  ~flop_guard() {
    if (current_unit == 0) flopos = main;
    if (has_unit) from_coprocessor[current_unit].flops = unit;
  }
};

struct binomial_rules {
  static constexpr bool single_first = false;
  static constexpr bool takes(i32 lk, i32 rk) {
    return lk >= INTEGER && lk <= COMPLEX && rk >= INTEGER && rk <= COMPLEX;
  }

  // The numerator's pole: R a negative whole number (its real part, for a
  // complex item the gamma function reads as real) with a coefficient the
  // integer rule does not settle, and a denominator without a pole.
  static constexpr u32 checked = HASINTEGER | HASREAL | HASCOMPLEX;
  static int value_check(const element &l, const element &r, double ct) {
    if (l.kind == COMPLEX || r.kind == COMPLEX) {
      double a[2], b[2];
      if (!load_any(l, a) || !load_any(r, b)) return 0;
      flop_guard keep;
      double dv[2] = {b[0] - a[0], b[1] - a[1]}, g1[2], g2[2], g3[2];
      gammax(dv, g1, 1, ct);
      gammax(a, g2, 1, ct);
      double den_re = g2[0] * g1[0] - g2[1] * g1[1], den_im = g2[0] * g1[1] + g2[1] * g1[0];
      if (den_re == 0 && den_im == 0) return 0;
      gammax(b, g3, 1, ct);
      return aplerr;
    }
    if ((l.kind != INTEGER && l.kind != REAL) || (r.kind != INTEGER && r.kind != REAL)) return 0;
    double a = l.kind == INTEGER ? double(l.i) : l.r, b = r.kind == INTEGER ? double(r.i) : r.r;
    if (whole(a) && whole(b)) return 0;
    return negative_whole(b) ? 36 : 0;
  }

  template <i32 LK, i32 RK>
  static void item(const element &l, const element &r, element &d, dyadic_tally &t) {
    if constexpr (LK != COMPLEX && RK != COMPLEX) {
      double a = LK == INTEGER ? double(l.i) : l.r, b = RK == INTEGER ? double(r.i) : r.r;
      double v = binomial_value(a, b);
      d.kind = REAL;
      d.r = v;
      t.kinds |= HASREAL;
    } else {
      double a[2], b[2], v[2];
      load<LK>(l, a);
      load<RK>(r, b);
      binomC(a, b, v, t.ct);
      d.c[0] = v[0];
      d.c[1] = v[1];
      d.kind = COMPLEX;
      t.kinds |= HASCOMPLEX;
    }
    d.representation = REPR_NUMBER;
    d.attributes = 0;
  }
};

}  // namespace

constinit const dyadic_desc binomial_desc = make_dyadic<binomial_rules>(
    OP_BINOMIAL, binomial, HASASCII | HASUNICODE, HASREAL | HASCOMPLEX, true,
    power_family::refusal);

void binomial(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(binomial_desc, spp, pc, quads, work_mode);
}
