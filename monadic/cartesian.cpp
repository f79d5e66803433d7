// CARTESIAN: hypercomplex items shown as components. A plain number's
// values are read as magnitude and angles (radians) and converted; any
// other item already holds its components and only changes form.
#include "core/instructions.h"
#include "core/math.h"
#include "core/primitives.h"
#include "monadic/descriptors.h"
#include "monadic/forms.h"

namespace {

template <i32 K>
void to_components(double *v) {
  if constexpr (K == COMPLEX) cartesiancomplex(v, v);
  else if constexpr (K == QUATERNION) cartesianquat(v, v);
  else cartesianocto(v, v);
}

struct cartesian_rules {
  static constexpr bool takes(i32 k) { return k >= INTEGER && k <= OCTONION; }

  template <i32 K>
  static void item(const element &s, element &d, monadic_ctx &c) {
    if constexpr (K == INTEGER || K == REAL) {
      keep(s, d, c);
    } else if (s.representation == REPR_NUMBER) {
      double v[8];
      load_components<K>(s, v);
      to_components<K>(v);
      char *name = K == QUATERNION ? nullptr : s.name;
      put<K>(d, v, REPR_CARTESIAN, s.attributes, c);
      if constexpr (K != QUATERNION) d.name = name;
    } else {
      relabel<K>(s, d, REPR_CARTESIAN, s.attributes, c);
    }
  }
};

}  // namespace

const monadic_desc cartesian_desc =
    make_monadic<cartesian_rules>(OP_CARTESIAN, cartesian, nullptr, false);

void cartesian(space *top, space *pc, space *quads, int work_mode) {
  monadic_frame(cartesian_desc, top, pc, quads, work_mode, nullptr);
}
