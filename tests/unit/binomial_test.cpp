// BINOMIAL's service over a grid of real and complex pairs against mpmath.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>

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
// were right before the work near the poles and stay so.
const row EXACT[] = {
#include "binomial_exact_table.inc"
};

// Whether the plain quotient b! / ((b - a)! a!) leaves the normal range, so
// that the value comes from the long double logarithms of the factorials.
bool through_long_double(double a, double b) {
  double fb = factor(b), fd = factor(b - a), fa = factor(a), den = fd * fa;
  return !(std::isnormal(fb) && std::isnormal(fd) && std::isnormal(fa) && std::isnormal(den) &&
           std::isfinite(fb / den));
}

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

// Bit for bit where the value is made of IEEE arithmetic and the double
// functions of the C library. A real pair whose value comes from the long
// double form holds to that form's error bound around the table's correctly
// rounded value: its logl, expl and tgammal run on the x87 unit's fyl2x and
// f2xm1, whose last bits differ between processors, and the logarithms of
// factorials, up to about 1000, leave the long double result so near the
// middle between two doubles, now and then, that it rounds to the other.
TEST(Binomial, OrdinaryPairsBitForBit) {
  int strict = 0, near = 0;
  for (const row &r : EXACT) {
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << r.a << "i" << r.ai << " out of "
                                    << r.b << "i" << r.bi);
    if (r.complex) {
      const double a[2] = {r.a, r.ai}, b[2] = {r.b, r.bi};
      double out[2];
      binomC(a, b, out, 1e-13);
      EXPECT_EQ(out[0], r.want);
      EXPECT_EQ(out[1], r.want_i);
      ++strict;
    } else if (!through_long_double(r.a, r.b)) {
      EXPECT_EQ(binomial_value(r.a, r.b), r.want);
      ++strict;
    } else {
      // Three logarithms within an ulp each and their two rounded
      // differences move the result by at most 2^-62 of the sum of their
      // sizes; the rounding to double and the table's own add an ulp.
      double got = binomial_value(r.a, r.b);
      double logs = std::fabs(std::lgamma(r.b + 1)) + std::fabs(std::lgamma(r.a + 1)) +
                    std::fabs(std::lgamma(r.b - r.a + 1));
      double ulp = std::nextafter(std::fabs(r.want), INFINITY) - std::fabs(r.want);
      EXPECT_LE(std::fabs(got - r.want), ulp + 0x1p-62 * logs * std::fabs(r.want))
          << std::setprecision(17) << "got " << got;
      ++near;
    }
  }
  EXPECT_GT(strict, 300);
  EXPECT_GT(near, 150);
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
