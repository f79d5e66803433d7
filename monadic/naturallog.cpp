// NATURALLOG: the natural logarithm of every item.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

// |a| / |v| beyond which the sine of the angle loses more digits than the
// unit vector's quotient does.
constexpr double NEAR_AXIS = 2.0;

// |r^2 - 1| (and twice |v|) below which log r from the rounded r^2 may be
// more than a few ulps of the whole result away: the result is below 1/64.
constexpr double NEAR_ONE = 1.0 / 32;

// log r from (a - 1)(a + 1) + m^2, out of line: the common path stays
// small enough to be inlined in the item loop.
[[gnu::noinline, gnu::cold]] double log_near_one(double a, double m) {
  return 0.5 * std::log1p(std::fma(a - 1.0, a + 1.0, m * m));
}

// x / m times t, x a part of the vector part and m its modulus; where x / m
// falls below the normal range, from x scaled up by a power of two (x is
// below 4 there), so that the angle brings back the digits of a tiny part
// and the result is rounded once.
inline double unit_part(double x, double m, double t) {
  double u = x / m;
  if (std::fabs(u) < DBL_MIN) [[unlikely]]
    return std::scalbn(std::scalbn(x, 600) * t / m, -600);
  return u * t;
}

// x[1..n-1] / |v| times t where |v| = m is subnormal, and has lost digits, or
// has passed the largest double: the unit vector from the parts scaled to
// the vector part's size, and the angle from them too unless x[0] passed
// the largest double in the scaling (there t < 2^-1023 and the plain one is
// right).
void unit_times_angle(double *x, int n, double m, double t) {
  double y[8];
  if (!scaled_to_vector(x, n, y)) {
    for (int i = 1; i < n; ++i) x[i] = unit_part(x[i], m, t);
    return;
  }
  double my = std::sqrt(sum_of_squares(y + 1, n - 1));
  if (std::isfinite(y[0])) t = std::atan2(my, y[0]);
  for (int i = 1; i < n; ++i) x[i] = unit_part(y[i], my, t);
}

struct naturallog_rules {
  static constexpr bool takes(i32 k) { return k >= INTEGER && k <= OCTONION; }

  template <i32 K>
  [[gnu::always_inline]] static inline void item(const element &s, element &d, monadic_ctx &c) {
    u16 att = u16(s.attributes & MASK_3FFF);
    if constexpr (K == INTEGER || K == REAL) {
      put_real(d, std::log(K == INTEGER ? double(s.i) : s.r), REPR_NUMBER, att, c);
    } else {
      bool polar = is_polar(s);
      u16 rep = polar || s.representation == REPR_CARTESIAN ? s.representation : u16(REPR_NUMBER);
      double v[8];
      load_components<K>(s, v);
      if constexpr (K == COMPLEX) {
        double L = log_modulus(v, 2);
        double t = angle_of(v[0], v[1]);
        v[0] = L;
        v[1] = t;
        c.flops += 6;
        put<K>(d, v, rep, att, c);
        return;
      }
      // Where the squares leave the normal range log r comes from the parts
      // scaled by a power of two, and the vector part is its unit vector
      // times the angle, which needs neither r nor sin t.
      double s2 = sum_of_squares(v, width_of<K>);
      double n = std::sqrt(s2);
      double L = log_modulus(v, width_of<K>, s2);
      bool wide = !normal_sum(s2) && finite_parts(v, width_of<K>);
      double a = v[0];
      double m = modulus(v + 1, width_of<K> - 1);
      c.flops += K == QUATERNION ? 13 : 29;
      // Close to 1 with a small angle, the rounding of the sum of squares
      // is most of log r, and the whole result is small: log r from
      // (a - 1)(a + 1) + |v|^2 there, exact up to a few roundings.
      if (m < NEAR_ONE / 2 && std::fabs(s2 - 1.0) < NEAR_ONE && a > 0) [[unlikely]]
        L = log_near_one(a, m);
      if (m == 0) {
        if (a < 0) {
          double z[2] = {L, PI};
          put<COMPLEX>(d, z, rep, att, c);
        } else {
          put_real(d, L, REPR_NUMBER, u16(s.attributes & MASK_3EFF), c);
        }
        return;
      }
      double t = std::atan2(m, a);
      // Near the negative real axis sin t, formed from the rounded t, keeps
      // only the digits of pi - t: there, as where the sine vanishes, the
      // unit vector times the angle (r sin t is |v| itself).
      bool unit = wide || a < -NEAR_AXIS * m || vanishes_beside(m, a);
      double sn = unit ? 0.0 : negligible(std::sin(t));
      c.flops += 3;
      v[0] = L;
      if (sn != 0) {
        double k = t / (n * sn);
        for (int i = 1; i < width_of<K>; ++i) v[i] *= k;
      } else if (m >= DBL_MIN && m <= DBL_MAX) [[likely]] {
        for (int i = 1; i < width_of<K>; ++i) v[i] = unit_part(v[i], m, t);
      } else {
        parts8 p = copy_parts(v, width_of<K>);
        p.x[0] = a;
        unit_times_angle(p.x, width_of<K>, m, t);
        for (int i = 1; i < width_of<K>; ++i) v[i] = p.x[i];
      }
      put<K>(d, v, rep, att, c);
    }
  }
};

}  // namespace

const monadic_desc naturallog_desc =
    make_monadic<naturallog_rules>(OP_NATURALLOG, naturallog, nullptr, false);

void naturallog(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(naturallog_desc, top, pc, quads, work_mode, nullptr);
}
