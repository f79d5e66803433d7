// Hypercomplex right quotients whose components lie far apart in size:
// every part that a double holds is found, whatever the other parts, the
// products or the norm do (values from tests/unit/quotient_table.py).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "dyadic/hypercomplex.h"

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

struct row {
  int form;
  double l[8], r[8], want[8], bound[8];
};

const row TABLE[] = {
#include "quotient_table.inc"
};

// The widths (result, left, right) of each form, as the table names them.
int divide(int form, double *out, const double *l, const double *r) {
  switch (form) {
    case 0: hyper::quotient<2, 2, 2>(out, l, r); return 2;
    case 1: hyper::quotient<2, 1, 2>(out, l, r); return 2;
    case 2: hyper::quotient_by_norm<2, 2, 1>(out, l, r); return 2;
    case 3: hyper::quotient<4, 4, 4>(out, l, r); return 4;
    case 4: hyper::quotient<4, 2, 4>(out, l, r); return 4;
    case 5: hyper::quotient<4, 4, 2>(out, l, r); return 4;
    case 6: hyper::quotient<8, 8, 8>(out, l, r); return 8;
    case 7: hyper::quotient<8, 4, 8>(out, l, r); return 8;
    case 8: hyper::quotient<8, 8, 4>(out, l, r); return 8;
    case 9: hyper::quotient<8, 1, 8>(out, l, r); return 8;
    default: hyper::quotient<4, 3, 3>(out, l, r); return 4;
  }
}

TEST(QuotientParts, EveryPartThatFitsIsFound) {
  int lost = 0;
  for (const row &w : TABLE) {
    double got[8];
    int n = divide(w.form, got, w.l, w.r);
    for (int k = 0; k < n; ++k) {
      SCOPED_TRACE(testing::Message() << "form " << w.form << ", part " << k);
      if (std::isinf(w.want[k])) {
        EXPECT_EQ(got[k], w.want[k]);
        continue;
      }
      // A few roundings of the part's largest term, and the last place of
      // the smallest subnormal.
      double slack = 8 * DBL_EPSILON * w.bound[k] + 2 * std::numeric_limits<double>::denorm_min();
      EXPECT_LE(std::fabs(got[k] - w.want[k]), slack) << "got " << got[k] << ", want " << w.want[k];
      if (w.want[k] != 0 && got[k] == 0) ++lost;
    }
  }
  EXPECT_EQ(lost, 0);
  EXPECT_GT(sizeof TABLE / sizeof TABLE[0], 500u);
}

}  // namespace
