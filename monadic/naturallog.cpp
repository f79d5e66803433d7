// NATURALLOG: the natural logarithm of every item.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

struct naturallog_rules {
  static constexpr bool takes(i32 k) { return k >= INTEGER && k <= OCTONION; }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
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
      // Where the squares leave the normal range, log r and the angle come
      // from the parts scaled by a power of two (in place), and the vector
      // part is its unit vector times the angle, which needs neither r nor
      // sin t.
      double s2 = sum_of_squares(v, width_of<K>);
      double n = std::sqrt(s2);
      double L = log_modulus(v, width_of<K>, s2);
      bool wide = !normal_sum(s2) && scale_parts(v, width_of<K>);
      double a = v[0];
      double m = modulus(v + 1, width_of<K> - 1);
      c.flops += K == QUATERNION ? 13 : 29;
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
      double sn = wide || vanishes_beside(m, a) ? 0.0 : negligible(std::sin(t));
      c.flops += 3;
      v[0] = L;
      if (sn != 0) {
        double k = t / (n * sn);
        for (int i = 1; i < width_of<K>; ++i) v[i] *= k;
      } else {
        // Where the sine vanishes, n sin t is |v| itself: the unit vector
        // times the angle is the finite limit.
        for (int i = 1; i < width_of<K>; ++i) v[i] = v[i] / m * t;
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
