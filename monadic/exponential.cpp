// EXPONENTIAL: e raised to every item.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

// |v| of finite parts is at most the largest double: a sum of squares that
// rounds past it still has a sine and a cosine. Parts that are not all
// finite keep the infinite |v|.
double capped_modulus(const double *v, int n) {
  for (int i = 1; i < n; ++i)
    if (!std::isfinite(v[i])) return HUGE_VAL;
  return DBL_MAX;
}

struct exponential_rules {
  static constexpr bool takes(i32 k) { return k >= INTEGER && k <= OCTONION; }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    u16 att = u16(s.attributes & MASK_3FFF);
    if constexpr (K == INTEGER || K == REAL) {
      put_real(d, std::exp(K == INTEGER ? double(s.i) : s.r), REPR_NUMBER, att, c);
    } else {
      bool polar = is_polar(s);
      u16 rep = polar || s.representation == REPR_CARTESIAN ? s.representation : u16(REPR_NUMBER);
      double v[8];
      load_components<K>(s, v);
      // e^a times each factor as exp_part forms it: past the largest
      // double a factor below 1 can bring the part back, and a part of
      // exactly 0 stays 0.
      double a = v[0];
      if constexpr (K == COMPLEX) {
        double cb = negligible(std::cos(v[1])), sb = negligible(std::sin(v[1]));
        double e = std::exp(a);
        v[0] = exp_part(e, a, cb);
        v[1] = v[1] == 0 ? sb : exp_part(e, a, sb);  // a zero imaginary part stays zero
        c.flops += 2;
      } else {
        double e = std::exp(a);
        c.flops += K == QUATERNION ? 5 : 13;
        double m = modulus(v + 1, width_of<K> - 1);
        if (m > DBL_MAX) [[unlikely]]
          m = capped_modulus(v, width_of<K>);
        if (m == 0) {
          put_real(d, e, REPR_NUMBER, u16(s.attributes & MASK_3EFF), c);
          return;
        }
        double sn = negligible(std::sin(m)), co = negligible(std::cos(m));
        c.flops += 2;
        // Where e sin|v| / |v| or sin|v| (v_i / |v|) leaves the normal range
        // it has lost digits that e^a or the part would bring back: the part
        // is formed with the quotient's exponent apart.
        if (!(e > DBL_MAX)) [[likely]] {
          double k = sn * e / m;
          v[0] = co * e;
          if (!(std::fabs(k) < DBL_MIN && e != 0)) [[likely]] {
            for (int i = 1; i < width_of<K>; ++i) v[i] *= k;
          } else {
            // A subnormal e^a has lost digits itself.
            bool tiny = e < DBL_MIN;
            if (tiny) v[0] = exp_times_wide(a, co, 0);
            for (int i = 1; i < width_of<K>; ++i)
              v[i] = sn != 0 && v[i] != 0 && (tiny || std::fabs(v[i]) > 1)
                         ? exp_times_quotient(a, sn, v[i], m)
                         : v[i] * k;
          }
        } else {
          v[0] = exp_times_wide(a, co, 0);
          for (int i = 1; i < width_of<K>; ++i) {
            double f = sn * (v[i] / m);
            v[i] = std::fabs(f) < DBL_MIN && sn != 0 && v[i] != 0
                       ? exp_times_quotient(a, sn, v[i], m)
                       : exp_times_wide(a, f, 0);
          }
        }
      }
      put<K>(d, v, rep, att, c);
    }
  }
};

}  // namespace

const monadic_desc exponential_desc =
    make_monadic<exponential_rules>(OP_EXPONENTIAL, exponential, nullptr, false);

void exponential(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(exponential_desc, top, pc, quads, work_mode, nullptr);
}
