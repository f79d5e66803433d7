// The kind codes POWER, LOGARITHM and BINOMIAL share: quaternions and
// octonions are a restriction of these functions (994) where a loop meets
// them one by one, a plain type mismatch (162) where a homogeneous loop
// meets them beside a real or complex partner.
#pragma once

#include "dyadic/dyadic_frame.h"

namespace power_family {

inline bool rule_kind(i32 k) { return k >= INTEGER && k <= COMPLEX; }
inline bool hyper_kind(i32 k) { return k == QUATERNION || k == OCTONION; }

inline int refusal(const dyadic_view &v) {
  if (v.has_rule) return 0;
  switch (v.look) {
    case LOOK_HOMOGENEOUS_PAIR:
      if (!rule_kind(v.rk)) return 162;
      return hyper_kind(v.lk) && v.rk == INTEGER ? 994 : 162;
    case LOOK_HOMOGENEOUS_SINGLE:
      for (i32 k : {v.first, v.second})
        if (!rule_kind(k)) return k == SUBARRAY ? 991 : hyper_kind(k) ? 994 : 162;
      return 162;
    default:
      for (i32 k : {v.first, v.second})
        if (!rule_kind(k) && k != SUBARRAY) return hyper_kind(k) ? 994 : 162;
      return 162;
  }
}

}  // namespace power_family
