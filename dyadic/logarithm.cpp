// LOGARITHM: the logarithm of the left item to the base of the right item,
// ln L / ln R, with principal complex logarithms where an item is complex.
#include <cmath>

#include "core/instructions.h"
#include "core/math.h"
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/dyadic_rules.h"
#include "dyadic/power_refusal.h"

namespace {

// The principal logarithm of a + bi, its real part formed without
// overflow or underflow of the squares.
inline void complex_log(const element &z, double &u, double &t) {
  u = log_modulus(z.c, 2);
  t = angle_of(z.c[0], z.c[1]);
}

template <i32 K>
inline double real_log(const element &e) {
  return std::log(K == INTEGER ? double(e.i) : e.r);
}

struct logarithm_rules {
  static constexpr bool single_first = false;
  static constexpr bool takes(i32 lk, i32 rk) {
    return lk >= INTEGER && lk <= COMPLEX && rk >= INTEGER && rk <= COMPLEX;
  }

  template <i32 LK, i32 RK>
  static void item(const element &l, const element &r, element &d, dyadic_tally &t) {
    const bool fresh = d.kind == KIND_NONE;
    if constexpr (LK != COMPLEX && RK != COMPLEX) {
      double q = real_log<LK>(l) / real_log<RK>(r);
      d.kind = REAL;
      d.r = q;
      t.kinds |= HASREAL;
      t.flops += 3;
    } else {
      double re, im;
      if constexpr (LK != COMPLEX) {
        double lam = real_log<LK>(l), u, th;
        complex_log(r, u, th);
        double D = u * u + th * th;
        re = lam * u / D;
        im = -lam * th / D;
        t.flops += 13;
      } else if constexpr (RK != COMPLEX) {
        double lam = real_log<RK>(r), u, th;
        complex_log(l, u, th);
        double D = lam * lam;
        re = u * lam / D;
        im = th * lam / D;
        t.flops += 15;
      } else {
        double ul, tl, ur, tr;
        complex_log(l, ul, tl);
        complex_log(r, ur, tr);
        double D = ur * ur + tr * tr;
        re = (ul * ur + tl * tr) / D;
        im = (tl * ur - ul * tr) / D;
        t.flops += 25;
      }
      d.c[0] = re;
      d.c[1] = im;
      d.kind = COMPLEX;
      t.kinds |= HASCOMPLEX;
    }
    // The rule sets no form of its own: an item written in place keeps its
    // own, a new item gets plain ones.
    if (fresh) {
      d.representation = REPR_NUMBER;
      d.attributes = 0;
    }
  }
};

}  // namespace

constinit const dyadic_desc logarithm_desc = make_dyadic<logarithm_rules>(
    OP_LOGARITHM, logarithm, HASASCII | HASUNICODE, HASREAL | HASCOMPLEX, false,
    power_family::refusal);

void logarithm(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(logarithm_desc, spp, pc, quads, work_mode);
}
