// CONTRADICTION: how far a hypercomplex truth value stands from an even
// balance. Its own rules: a NaN stays NaN when clamped, items of an exact
// truth form are taken as they stand, and nothing is counted.
#include <cmath>

#include "core/instructions.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/monadic_rules.h"

namespace {

inline double clamp(double x) { return x > 1.0 ? 1.0 : x < 0.0 ? 0.0 : x; }

// Components in use: a NaN in the trailing places marks them absent; the
// tests read the raw values.
template <i32 K>
int in_use(const double *v) {
  if constexpr (K == COMPLEX) return 2;
  else if constexpr (K == QUATERNION) return std::isnan(v[3]) ? 3 : 4;
  else return !std::isnan(v[7]) ? 8 : !std::isnan(v[6]) ? 7 : !std::isnan(v[5]) ? 6 : 5;
}

struct contradiction_rules {
  static constexpr bool takes(i32 k) { return k == ASCII || (k >= INTEGER && k <= OCTONION); }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    u16 att = u16(s.attributes & MASK_3EFF);
    if constexpr (K == ASCII || K == INTEGER || K == REAL) {
      put_int(d, 0, REPR_BOOLEAN, att, c);
    } else {
      bool truth = s.representation == REPR_BOOLEAN || s.representation == REPR_LOGICAL;
      double v[8];
      load_components<K>(s, v);
      int k = in_use<K>(v);
      double sum = 0;
      for (int j = 0; j < k; ++j) sum += truth ? v[j] : clamp(v[j]);
      double half = k / 2.0;
      u16 rep = K == COMPLEX && truth ? s.representation : REPR_LOGICAL;
      put_real(d, std::fabs(sum - half) / half, rep, att, c);
    }
  }
};

}  // namespace

const monadic_desc contradiction_desc =
    make_monadic<contradiction_rules>(OP_CONTRADICTION, contradiction, nullptr, false);

void contradiction(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(contradiction_desc, top, pc, quads, work_mode, nullptr);
}
