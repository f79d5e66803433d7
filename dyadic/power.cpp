// POWER: the left item (the base) raised to the right item (the exponent).
// Integer and real pairs give reals, or the principal complex value for a
// negative base with an exponent that is not whole; a pair with a complex
// item gives the principal value exp(E Log B) as a complex item.
#include <cmath>

#include "core/instructions.h"
#include "core/math.h"
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/dyadic_rules.h"
#include "dyadic/integer_power.h"
#include "dyadic/power_refusal.h"

namespace {

constexpr u16 MASK_3EFF = 0x3EFF;  // every attribute but ATTR_R, ATTR_NAMED and ATTR_HIDDEN
constexpr double PI = 3.141592653589793;
constexpr double ONE_THIRD = 1.0 / 3.0;
constexpr double TINY = 1e-15;  // cosines and sines below it are taken as 0

// A cosine or sine below the threshold is 0; NaN stays.
inline double clean(double v) { return std::fabs(v) < TINY ? 0.0 : v; }

// pi e for e reduced modulo 2, so that the angle of a huge exponent keeps
// its fraction. e - 2 trunc(e / 2) is exact (the remainder is a multiple of
// e's last place and below 2 in size, so a double holds it): fmod's value
// at a fraction of its cost, but for the sign of a zero remainder, which
// the cleaned sine and cosine do not see.
inline double pi_times(double e) { return PI * (std::fabs(e) < 2 ? e : e - 2.0 * std::trunc(e * 0.5)); }

// A cleaned cosine or sine times the modulus m = e^x: a zero part stays
// zero also for an infinite modulus, and past the largest double the cosine
// or sine can bring the part back.
inline double part(double cs, double m, double x) {
  if (!(m > DBL_MAX)) [[likely]]
    return cs * m;
  return exp_times_wide(x, cs, 0);
}

inline double value_of(const element &e, i32 k) { return k == INTEGER ? double(e.i) : e.r; }

}  // namespace

// By multiplication: pow is within a fraction of an ulp, so for a power
// that a double holds exactly it gives that same double, at many times
// the cost.
bool exact_integer_power(i32 base, i32 exponent, double &v) {
  if (exponent < 0 || exponent > 63) return false;
  constexpr u64 LIMIT = u64(1) << 53;
  u64 m = base < 0 ? u64(-i64(base)) : u64(base), acc = 1;
  if (m > 1) {
    for (i32 k = 0; k < exponent; ++k)
      if (__builtin_mul_overflow(acc, m, &acc) || acc > LIMIT) return false;
  } else if (m == 0) {
    acc = exponent == 0 ? 1 : 0;
  }
  v = base < 0 && (exponent & 1) ? -double(acc) : double(acc);
  return true;
}

namespace {

struct power_rules {
  static constexpr bool single_first = false;
  static constexpr bool takes(i32 lk, i32 rk) {
    return lk >= INTEGER && lk <= COMPLEX && rk >= INTEGER && rk <= COMPLEX;
  }

  template <i32 LK, i32 RK>
  static void item(const element &l, const element &r, element &d, dyadic_tally &t) {
    if constexpr (LK == COMPLEX || RK == COMPLEX)
      complex_item<LK, RK>(l, r, d, t);
    else
      real_item<LK, RK>(l, r, d, t);
  }

  template <i32 LK, i32 RK>
  static void real_item(const element &l, const element &r, element &d, dyadic_tally &t) {
    const bool right = t.form == FORM_RIGHT;
    const bool fresh = d.kind == KIND_NONE;
    double b = value_of(l, LK), e = value_of(r, RK);
    // Which attributes the row takes, read before d is written.
    bool set = !(LK == REAL && RK == REAL) && (!right || (LK == INTEGER && RK == INTEGER));
    u16 att = u16(((LK == INTEGER && RK == INTEGER && right) ? r : l).attributes & MASK_3EFF);
    double v;
    u64 flops = right ? 0 : 1;
    if constexpr (LK == INTEGER && RK == INTEGER) {
      if (l.i == 2 && r.i >= 1 && r.i <= 30) {
        v = double(i32(1) << r.i);  // exact, no library call
        flops = 0;
      } else if (!exact_integer_power(l.i, r.i, v)) {
        v = std::pow(b, e);
      }
    } else if constexpr (RK == INTEGER) {
      v = std::pow(b, e);
    } else {
      if (e == ONE_THIRD) {
        v = std::cbrt(b);
      } else if (b < 0 && !(std::floor(e) == e)) {
        // The principal value of a negative base: |b|^e at the angle pi e.
        double x = e * std::log(std::fabs(b)), m = std::exp(x);
        double pe = pi_times(e);
        double s = clean(std::sin(pe)), c = clean(std::cos(pe));
        d.kind = COMPLEX;
        d.c[0] = part(c, m, x);
        d.c[1] = part(s, m, x);
        t.kinds |= HASCOMPLEX;
        t.flops += 9;
        finish(d, fresh, set, att);
        return;
      } else if (e == 0.5) {
        v = std::sqrt(b);
      } else {
        v = std::pow(b, e);
      }
    }
    d.kind = REAL;
    d.r = v;
    t.kinds |= HASREAL;
    t.flops += flops;
    finish(d, fresh, set, att);
  }

  // The row's representation and attributes; where the row sets none, an
  // item written in place keeps its own and a new item gets plain ones.
  static void finish(element &d, bool fresh, bool set, u16 att) {
    if (set) {
      d.representation = REPR_NUMBER;
      d.attributes = att;
    } else if (fresh) {
      d.representation = REPR_NUMBER;
      d.attributes = 0;
    }
  }

  // A complex base on the negative real axis (b zero, or vanishing beside
  // a < 0, here |a| = x): its angle is exactly pi, -pi for a vanishing b
  // below 0 (b = -0 gives +pi), and pi times the exponent's real part is
  // formed from that part reduced exactly modulo 2, as for a negative real
  // base: a huge exponent keeps its fraction, and a whole one leaves a sine
  // that the cleanup makes +0, so a real result has the imaginary part +0
  // (exp(E Log B) with the exact angle makes it an exact 0, whatever the
  // sign of b or of the exponent).
  template <i32 RK>
  static void on_negative_axis(bool below, double x, double lam, const element &r, double &lm,
                               double &m, double &a) {
    if constexpr (RK != COMPLEX) {
      double e = value_of(r, RK);
      lm = lam * e;
      // As for a negative real base, a whole exponent gives pow's |a|^e.
      m = std::floor(e) == e ? std::pow(x, e) : std::exp(lm);
      a = pi_times(below ? -e : e);
    } else {
      double c = r.c[0], e = r.c[1];
      lm = lam * c - (below ? -PI : PI) * e;
      m = std::exp(lm);
      // As for a negative real base, a zero imaginary exponent adds no
      // angle, also beside an infinite logarithm.
      double pc = pi_times(below ? -c : c);
      a = std::isinf(lam) && e == 0 ? pc : lam * e + pc;
    }
  }

  template <i32 LK, i32 RK>
  static void complex_item(const element &l, const element &r, element &d, dyadic_tally &t) {
    const bool fresh = d.kind == KIND_NONE;
    // The log of the result's modulus, the modulus and the angle. e^lm is
    // taken before the angle in each branch, so that the sine and cosine
    // are formed after it and its latency hides behind theirs.
    double lm, m, a;
    if constexpr (LK != COMPLEX) {
      // A real base: its logarithm; a negative one is |x| at the angle pi,
      // which gives the principal value as a negative base does with a
      // real exponent.
      double x = value_of(l, LK), c = r.c[0], e = r.c[1];
      if (x < 0) {
        double lam = std::log(-x);
        lm = lam * c - PI * e;
        m = std::exp(lm);
        // A zero imaginary exponent adds no angle, also for an infinite
        // logarithm: the square root of -inf is 0 + inf i.
        a = std::isinf(lam) && e == 0 ? pi_times(c) : lam * e + pi_times(c);
      } else {
        double lam = std::log(x);
        lm = lam * c;
        m = std::exp(lm);
        a = lam * e;
      }
      t.flops += 8;
    } else {
      double p = l.c[0], q = l.c[1];
      auto from_angle = [&](double th, double lam) {
        if constexpr (RK != COMPLEX) {
          double x = value_of(r, RK);
          lm = lam * x;
          m = std::exp(lm);
          a = th * x;
        } else {
          double c = r.c[0], e = r.c[1];
          lm = lam * c - th * e;
          m = std::exp(lm);
          a = lam * e + th * c;
        }
      };
      if (!vanishes_beside(q, p)) [[likely]] {
        double th = std::atan2(q, p);
        from_angle(th, log_modulus(l.c, 2));
      } else if (p < 0) {
        on_negative_axis<RK>(q < 0, -p, log_modulus(l.c, 2), r, lm, m, a);
      } else {
        from_angle(0.0, log_modulus(l.c, 2));
      }
      t.flops += RK != COMPLEX ? 14 : 18;
    }
    double re = part(clean(std::cos(a)), m, lm), im = part(clean(std::sin(a)), m, lm);
    // A modulus that underflows to 0 gives 0 parts whatever the angle: an
    // angle that overflowed to inf or NaN leaves +0, a number its signs.
    if (m == 0) [[unlikely]] {
      if (std::isnan(re)) re = 0.0;
      if (std::isnan(im)) im = 0.0;
    }
    d.c[0] = re;
    d.c[1] = im;
    d.kind = COMPLEX;
    if (fresh) {
      d.representation = REPR_NUMBER;
      d.attributes = 0;
    }
    // The item is complex whatever its imaginary part: the flags name it.
    t.kinds |= HASCOMPLEX;
  }
};

}  // namespace

constinit const dyadic_desc power_desc =
    make_dyadic<power_rules>(OP_POWER, power, HASASCII | HASUNICODE, HASREAL | HASCOMPLEX, false,
                             power_family::refusal);

void power(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(power_desc, spp, pc, quads, work_mode);
}
