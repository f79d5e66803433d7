// EXPONENTIAL: e raised to every item.
#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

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
      if constexpr (K == COMPLEX) {
        double cb = negligible(std::cos(v[1])), sb = negligible(std::sin(v[1]));
        double e = std::exp(v[0]);
        v[0] = e * cb;
        v[1] = v[1] == 0 ? sb : e * sb;  // a zero imaginary part stays zero
        c.flops += 2;
      } else {
        double e = std::exp(v[0]);
        c.flops += K == QUATERNION ? 5 : 13;
        double m = std::sqrt(sum_of_squares<K>(v, 1));
        if (m == 0) {
          put_real(d, e, REPR_NUMBER, u16(s.attributes & MASK_3EFF), c);
          return;
        }
        double k = negligible(std::sin(m)) * e / m;
        double co = negligible(std::cos(m));
        c.flops += 2;
        v[0] = co * e;
        for (int i = 1; i < width_of<K>; ++i) v[i] *= k;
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
