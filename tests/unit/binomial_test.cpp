// BINOMIAL's service over a grid of real and complex pairs against mpmath.
#include <gtest/gtest.h>

#include <cmath>

#include "core/globals.h"
#include "core/math.h"

namespace {

struct row {
  double a, ai, b, bi, want, want_i;
  int complex;
};

// a from -10 to 10 with fractions, b up to 1e15 in magnitude; a above b,
// and b - a or a near the poles of the gamma function.
const row TABLE[] = {
#include "binomial_table.inc"
};

// Ordinary pairs, a above and below b, real and complex, whose results
// were right before the work near the poles and stay bit for bit the same.
const row EXACT[] = {
#include "binomial_exact_table.inc"
};

double relative_error(double re, double im, const row &r) {
  return std::hypot(re - r.want, im - r.want_i) / std::hypot(r.want, r.want_i);
}

TEST(Binomial, GridAgainstMpmath) {
  int checked = 0;
  for (const row &r : TABLE) {
    SCOPED_TRACE(testing::Message() << r.a << "i" << r.ai << " out of " << r.b << "i" << r.bi);
    double re, im = 0;
    if (r.complex) {
      const double a[2] = {r.a, r.ai}, b[2] = {r.b, r.bi};
      double out[2];
      binomC(a, b, out, 1e-13);
      re = out[0];
      im = out[1];
    } else {
      re = binomial_value(r.a, r.b);
    }
    EXPECT_LE(relative_error(re, im, r), 1e-13) << "got " << re << "i" << im;
    ++checked;
  }
  EXPECT_GT(checked, 2500);
}

TEST(Binomial, OrdinaryPairsBitForBit) {
  for (const row &r : EXACT) {
    SCOPED_TRACE(testing::Message() << r.a << "i" << r.ai << " out of " << r.b << "i" << r.bi);
    if (r.complex) {
      const double a[2] = {r.a, r.ai}, b[2] = {r.b, r.bi};
      double out[2];
      binomC(a, b, out, 1e-13);
      EXPECT_EQ(out[0], r.want);
      EXPECT_EQ(out[1], r.want_i);
    } else {
      EXPECT_EQ(binomial_value(r.a, r.b), r.want);
    }
  }
}

TEST(Binomial, IntegralPairsExact) {
  EXPECT_EQ(binomial_value(10, 30), 30045015.0);
  EXPECT_EQ(binomial_value(3, -5), -35.0);
  EXPECT_EQ(binomial_value(2, 1e6), 499999500000.0);
  EXPECT_EQ(binomial_value(-7, -3), 15.0);
}

TEST(Binomial, ComplexPairWithZeroImaginaryPartsIsTheRealPair) {
  const double as[] = {2, 0.5, -2.5, 10, 3.25};
  const double bs[] = {200.5, 1000, 1e6, 7.5, -100.5, 1e15};
  for (double a : as)
    for (double b : bs) {
      const double ca[2] = {a, 0}, cb[2] = {b, 0};
      double out[2];
      binomC(ca, cb, out, 1e-13);
      double want = binomial_value(a, b);
      EXPECT_EQ(out[0], want) << a << " out of " << b;
      EXPECT_EQ(out[1], 0.0);
    }
}

}  // namespace
