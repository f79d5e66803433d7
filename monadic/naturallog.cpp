// NATURALLOG: the natural logarithm of every item.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

// The angle of (a, b); an imaginary part that vanishes against 1 gives pi
// or 0 by the sign of a.
inline double angle(double a, double b) {
  if (b + 1.0 == 1.0) return a < 0.0 ? PI : 0.0;
  return std::atan2(b, a);
}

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
        double r = modulus(v, 2);
        double t = angle(v[0], v[1]);
        v[0] = std::log(r);
        v[1] = t;
        c.flops += 6;
        put<K>(d, v, rep, att, c);
        return;
      }
      double a = v[0];
      double n = modulus(v, width_of<K>);
      double L = std::log(n);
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
      double sn = m + 1.0 == 1.0 ? 0.0 : negligible(std::sin(t));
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
