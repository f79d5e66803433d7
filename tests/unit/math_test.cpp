// Number services: random streams, polar forms, signs, contradiction,
// factorial, gamma and binomial.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numbers>
#include <random>
#include <thread>

#include "core/globals.h"
#include "core/math.h"
#include "dyadic/integer_power.h"

namespace {

constexpr double PI = std::numbers::pi;
constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();

// Floating-point operations a call adds to the calling unit (the main
// thread's count of the current instruction).
template <class F>
u64 flops_of(F f) {
  // The counter is read before and after and the two are subtracted, so an earlier total does not
  // matter and nothing has to be reset between tests. Only what f itself adds in this thread shows
  // up.
  u64 before = flopos;
  f();
  return flopos - before;
}

// Independent reference: one step of the generator in 64-bit arithmetic.
i32 step64(i64 x, i64 multiplier) {
  // The product of a 32-bit state and a multiplier such as 48271 stays below 2^47, so i64 holds
  // it. The C++ remainder takes the sign of the product, so a negative x gives r below 0 and the
  // next line lifts it into range. A multiple of the modulus gives r = 0, which becomes 2147483647
  // and not 0.
  i64 r = (multiplier * x) % 2147483647;
  if (r <= 0) r += 2147483647;
  return i32(r);
}

// Within `ulps` units in the last place of `scale`.
void expect_close(double want, double got, double scale, int ulps, const char *what) {
  // The scale has a floor of 1, so below that the tolerance is absolute: with scale 0.01 and 4
  // ulps it is still about 8.9e-16. Tests of tiny results need expect_rel instead.
  double tol = ulps * std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(scale));
  EXPECT_NEAR(want, got, tol) << what;
}

// Independent complex gamma (Lanczos, g = 7) for cross-checks.
std::complex<double> lanczos_gamma(std::complex<double> z) {
  static const double p[9] = {0.99999999999980993,  676.5203681218851,     -1259.1392167224028,
                              771.32342877765313,   -176.61502916214059,   12.507343278686905,
                              -0.13857109526572012, 9.9843695780195716e-6, 1.5056327351493116e-7};
  // Reflection: gamma(z) = pi / (sin(pi z) gamma(1 - z)). The real part of 1 - z is above 0.5
  // here, so the recursion goes one level deep at most.
  if (z.real() < 0.5) return PI / (std::sin(PI * z) * lanczos_gamma(1.0 - z));
  // The series below gives gamma(z + 1), hence the shift by one. The 7.5 added further down is g +
  // 1/2 with g = 7, and it belongs to this coefficient table; changing one without the other
  // spoils the result.
  z -= 1.0;
  std::complex<double> x = p[0];
  for (int i = 1; i < 9; i++) x += p[i] / (z + double(i));
  std::complex<double> t = z + 7.5;
  return std::sqrt(2 * PI) * std::pow(t, z + 0.5) * std::exp(-t) * x;
}

}  // namespace

// ---------------------------------------------------------------- streams

TEST(MathRandom, ReferenceStepMatchesTheKnownValues) {
  // The published checks of the minimal standard: the 10000th value from
  // state 1 is 1043618065 for 16807 and 399268537 for 48271.
  i32 a = 1, b = 1;
  for (int i = 0; i < 10000; i++) {
    a = step64(a, 16807);
    b = step64(b, 48271);
  }
  EXPECT_EQ(a, 1043618065);
  EXPECT_EQ(b, 399268537);
}

// Runs the generator against std::minstd_rand, which has the same multiplier 48271 and modulus
// 2^31 - 1, so the whole sequence has a reference outside this code. The assertion stops at the
// first differing step, because every later one would differ too.
TEST(MathRandom, SequenceFromSeedOne) {
  i32 s;
  SEED_PRNGS(0, &s, 1);
  ASSERT_EQ(s, 1);
  std::minstd_rand reference(1);
  i32 last = 0;
  for (int i = 0; i < 10000; i++) {
    last = PRNGS(&s);
    ASSERT_EQ(u32(last), reference()) << "step " << i + 1;
  }
  EXPECT_EQ(last, 399268537);
  // The value returned is also the new state; nothing is scrambled between the two.
  EXPECT_EQ(s, last);
}

TEST(MathRandom, SchrageEqualsTheWideProduct) {
  // The states sit around the split that Schrage's method makes of the modulus: 2147483647 = 48271
  // * 44488 + 3399. Hence 44487 to 44489 around the quotient, 3399 for the remainder and
  // 2147480248 = 48271 * 44488. The rest are the ends of the range and negative states.
  const i32 states[] = {1,      2,          3399,       44487,      44488,     44489,
                        48271,  123456789,  1073741823, 2147480248, 2147483645, 2147483646,
                        -1,     -44488,     -123456789, -2147483646};
  for (i32 x : states) {
    i32 s = x;
    i32 got = PRNGS(&s);
    if (x > 0) {
      EXPECT_EQ(got, step64(x, 48271)) << x;
    }
    EXPECT_GT(got, 0) << x;  // negative states step to valid ones
    EXPECT_LT(got, 2147483647) << x;
  }
  // The least state steps to a valid one as well.
  i32 least = INT32_MIN;
  // -2^31 is congruent to -1 modulo 2^31 - 1, so the step gives -48271 + 2147483647 = 2147435376.
  EXPECT_EQ(PRNGS(&least), 2147435376);
}

// Zero and plus or minus the modulus are all multiples of the modulus, so their product leaves
// remainder 0, which is stored as 2147483647. The second call shows that this is a fixed point: a
// stream that gets there stays there, which is why seeding has to avoid it.
TEST(MathRandom, StuckStatesStepToTheModulus) {
  for (i32 x : {0, 2147483647, -2147483647}) {
    i32 s = x;
    EXPECT_EQ(PRNGS(&s), 2147483647) << x;
    EXPECT_EQ(PRNGS(&s), 2147483647) << x;
  }
}

// The state is the seed plus 22925 for each unit, and seed 0 stands for 123456789. In the wrapping
// row 2147483640 + 22925 = 2147506565 becomes -2147460731, which is accepted because a negative
// state steps to a valid one.
TEST(MathRandom, SeedingRules) {
  struct Case {
    int unit, seed;
    i32 state;
  } cases[] = {
      {0, 0, 123456789},
      {1, 0, 123456789 + 22925},
      {5, 0, 123456789 + 5 * 22925},
      {0, 1, 1},
      {3, 5, 5 + 3 * 22925},
      {0, 2147483646, 2147483646},
      // wraps as a signed 32-bit number, without a further reduction
      {1, 2147483640, i32(2147483640u + 22925u)},
      // states that would be stuck are seeded as seed 0 is, on every unit
      {0, 2147483647, 123456789},
      {1, 2147483647 - 22925, 123456789 + 22925},
      {1, 2147460724, 123456789 + 22925},  // 2147460724 + 22925 wraps to -2147483647
  };
  for (const Case &c : cases) {
    // The 42 is no row's expected state, so a call that left s untouched would fail.
    i32 s = 42;
    SEED_PRNGS(c.unit, &s, c.seed);
    EXPECT_EQ(s, c.state) << "unit " << c.unit << " seed " << c.seed;
  }
}

TEST(MathRandom, NegativeSeedTakesTheClock) {
  for (int unit : {0, 2}) {
    // The clock is read on both sides of the call, so the test holds even when the second changes
    // in between. The unit's offset is taken off in 64 bits before the comparison.
    u32 before = u32(std::time(nullptr)) % 2147483647u;
    i32 s;
    SEED_PRNGS(unit, &s, -1);
    u32 after = u32(std::time(nullptr)) % 2147483647u;
    i64 base = i64(s) - 22925 * unit;
    EXPECT_GE(base, before);
    EXPECT_LE(base, after);
  }
}

TEST(MathRandom, EqualSeedsGiveEqualStreams) {
  i32 a, b;
  SEED_PRNGS(2, &a, 987654);
  SEED_PRNGS(2, &b, 987654);
  for (int i = 0; i < 100; i++) ASSERT_EQ(PRNGS(&a), PRNGS(&b));
}

// The seed is the real times 1000000, truncated, with its low 32 bits read as signed: 2147.5 gives
// 2147500000, which becomes -2147467296. The two columns differ from 2^32 on, where 5000.0 gives 0
// with second argument 0 but 5000000000 - 4294967296 = 705032704 with 1.
TEST(MathRandom, SeedOfReal) {
  struct Case {
    double x;
    int main, worker;
  } cases[] = {
      {1.5, 1500000, 1500000},
      {-1.5, -1500000, -1500000},
      {0.0000009, 0, 0},                       // truncated toward zero
      {2147.5, i32(2147500000u), i32(2147500000u)},  // 2^31 and more: negative
      {5000.0, 0, i32(5000000000ull & 0xFFFFFFFFu)},   // 2^32 and more
      {1e300, 0, 0},
      {NAN_, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(seed_of_real(c.x, 0), c.main) << c.x;
    EXPECT_EQ(seed_of_real(c.x, 1), c.worker) << c.x;
  }
  EXPECT_LT(seed_of_real(2147.5, 0), 0);
}

TEST(MathRandom, DrawReadsTheStateAsUnsigned) {
  EXPECT_DOUBLE_EQ(prngs_real(1073741823), 1073741823 / 2147483647.0);
  // Read as unsigned, -1 is 4294967295, and divided by the modulus it is about 2. A signed reading
  // would give a small negative number.
  EXPECT_GT(prngs_real(-1), 1.0);
}

// ---------------------------------------------------------------- polar

TEST(MathPolar, ComplexSpecialAngles) {
  // Each row is an input (a, b) with its modulus r and angle t. The -0.0 row expects +pi although
  // plain atan2(-0.0, -1) gives -pi, so a negative zero counts as an ordinary zero. In the last
  // row the squares, near 1e601, overflow while the modulus 5e300 fits.
  struct Case {
    double a, b, r, t;
  } cases[] = {
      {-3, 0, 3, PI},
      {0, -2, 2, -PI / 2},
      {-1, 1e-17, 1, PI},  // vanishes beside -1: pi with the sign of b
      {-1, -1e-17, 1, -PI},
      {-1, -0.0, 1, PI},
      {1, -1e-17, 1, 0},
      {0, 0, 0, 0},
      {1, 1, std::sqrt(2.0), PI / 4},
      // A small part vanishes only beside a larger one; the moduli are scaled.
      {1e-17, 1e-17, std::sqrt(2.0) * 1e-17, PI / 4},
      {0, 1e-100, 1e-100, PI / 2},
      {-1e-300, 1e-300, std::sqrt(2.0) * 1e-300, 3 * PI / 4},
      {3e300, 4e300, 5e300, std::atan2(4.0, 3.0)},
  };
  for (const Case &c : cases) {
    double in[2] = {c.a, c.b}, out[2];
    // The count is 6 for each row, so the special cases must not change what is charged.
    EXPECT_EQ(flops_of([&] { polarcomplex(out, in); }), 6u);
    EXPECT_DOUBLE_EQ(out[0], c.r) << c.a << "," << c.b;
    EXPECT_DOUBLE_EQ(out[1], c.t) << c.a << "," << c.b;
  }
}

TEST(MathPolar, CartesianSnapsRightAngles) {
  // In doubles cos(pi/2) is about 6e-17, so a plain product would leave about 1.2e-16 here. The
  // exact comparisons with 0 and -3 below demand that such residues are set to zero.
  double v[2] = {2, PI / 2};
  EXPECT_EQ(flops_of([&] { cartesiancomplex(v, v); }), 4u);
  EXPECT_EQ(v[0], 0.0);
  EXPECT_EQ(v[1], 2.0);
  double w[2] = {3, PI};
  cartesiancomplex(w, w);
  EXPECT_EQ(w[0], -3.0);
  EXPECT_EQ(w[1], 0.0);
}

TEST(MathPolar, ComplexRoundTrip) {
  std::mt19937_64 gen(7);
  // Angles stay 0.01 away from plus and minus pi, where rounding of a tiny imaginary part could
  // turn pi into -pi and fail a correct round trip. The fixed generator seed keeps failures
  // repeatable.
  std::uniform_real_distribution<double> ang(-PI + 0.01, PI - 0.01), mag(0.01, 100);
  for (int i = 0; i < 1000; i++) {
    double p[2] = {mag(gen), ang(gen)}, c[2], back[2];
    cartesiancomplex(c, p);
    polarcomplex(back, c);
    expect_close(p[0], back[0], p[0], 4, "r");
    expect_close(p[1], back[1], PI, 4, "t");
  }
}

TEST(MathPolar, QuaternionSpecialCases) {
  double v[4] = {0, 0, 2, 0};
  // Parts that are zero shorten the work: this input costs 9 operations, while the one with four
  // nonzero parts below costs 24.
  EXPECT_EQ(flops_of([&] { polarquat(v, v); }), 9u);
  EXPECT_DOUBLE_EQ(v[0], 2);
  EXPECT_EQ(v[1], 0.0);
  EXPECT_DOUBLE_EQ(v[2], PI / 2);
  EXPECT_EQ(v[3], 0.0);

  double neg[4] = {-2, 0, 0, 0};
  polarquat(neg, neg);
  EXPECT_DOUBLE_EQ(neg[0], 2);
  EXPECT_DOUBLE_EQ(neg[1], PI);
  EXPECT_EQ(neg[2], 0.0);
  EXPECT_EQ(neg[3], 0.0);

  double four[4] = {1, 1, 1, 1};
  EXPECT_EQ(flops_of([&] { polarquat(four, four); }), 24u);
  EXPECT_DOUBLE_EQ(four[0], 2);
  // Each quaternion angle sets one part against the length of the parts before it. For (1, 1, 1,
  // 1) the last is atan2(1, sqrt(1 + 1 + 1)), or pi/6.
  EXPECT_DOUBLE_EQ(four[3], std::atan2(1, std::sqrt(3.0)));

  double c3[4] = {2, 0.5, 0.25, 0}, c4[4] = {2, 0.5, 0.25, 0.125}, out[4];
  // A last angle of exactly 0 selects the three-component form, which is cheaper (10 against 16)
  // and must return an exact 0 as the fourth part.
  EXPECT_EQ(flops_of([&] { cartesianquat(out, c3); }), 10u);
  EXPECT_EQ(out[3], 0.0);
  EXPECT_EQ(flops_of([&] { cartesianquat(out, c4); }), 16u);
}

TEST(MathPolar, QuaternionRoundTripsBothForms) {
  std::mt19937_64 gen(11);
  // The first angle covers the full circle, since both its parts carry a sign. The other two stay
  // within plus or minus pi/2, because they are measured against a length, which is not negative;
  // wider angles would not come back unchanged.
  std::uniform_real_distribution<double> t1(-PI + 0.01, PI - 0.01), t23(-PI / 2 + 0.01, PI / 2 - 0.01),
      mag(0.01, 100);
  for (int form = 3; form <= 4; form++) {
    for (int i = 0; i < 1000; i++) {
      double p[4] = {mag(gen), t1(gen), t23(gen), form == 4 ? t23(gen) : 0}, c[4], back[4];
      cartesianquat(c, p);
      polarquat(back, c);
      expect_close(p[0], back[0], p[0], 4, "r");
      for (int k = 1; k < 4; k++) expect_close(p[k], back[k], PI, 8, "angle");
      // and the other way round
      double again[4];
      cartesianquat(again, back);
      for (int k = 0; k < 4; k++) expect_close(c[k], again[k], p[0], 8, "component");
    }
  }
}

TEST(MathPolar, OctonionSpecialCases) {
  double v[8] = {-1, 0, 0, 0, 0, 0, 0, 0};
  // Octonion angles run the other way from quaternion ones: angle k sets the length of all later
  // parts against part k - 1, and the last angle takes the signed last part. A negative real
  // number therefore has pi in the first angle and zeros after it.
  polarocto(v, v);
  const double want[8] = {1, PI, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 8; k++) EXPECT_DOUBLE_EQ(v[k], want[k]) << k;

  // Trailing parts zero: the 5-component form, angles p5..p7 zero.
  double five[8] = {1, 2, 3, 4, 5, 0, 0, 0};
  polarocto(five, five);
  for (int k = 5; k < 8; k++) EXPECT_EQ(five[k], 0.0);
  EXPECT_DOUBLE_EQ(five[0], std::sqrt(55.0));
  double back[8];
  cartesianocto(back, five);
  for (int k = 5; k < 8; k++) EXPECT_EQ(back[k], 0.0);

  // A zero vector part below a negative real part.
  double lead[8] = {-2, 0, 0, 0, 0, 0, 3, 0};
  polarocto(lead, lead);
  EXPECT_DOUBLE_EQ(lead[0], std::sqrt(13.0));
  EXPECT_DOUBLE_EQ(lead[1], std::atan2(3, -2));
  EXPECT_DOUBLE_EQ(lead[2], PI / 2);  // atan2(3, 0)
  EXPECT_DOUBLE_EQ(lead[6], PI / 2);  // side(3, 0)
  EXPECT_EQ(lead[7], 0.0);
}

TEST(MathPolar, AnglesOfHugeAndTinyParts) {
  // mpmath at 60 digits: atan2(sqrt(2) x, x) and atan2(x, sqrt(2) x) for
  // x = 1.5e308, whose moduli pass the largest double.
  const double x = 1.5e308;
  double q[4] = {x, x, x, x};
  polarquat(q, q);
  // The true modulus is 2 * 1.5e308 = 3e308, beyond the largest double, so infinity is the right
  // answer. The angles must still be finite, so they cannot be derived from that modulus.
  EXPECT_EQ(q[0], INFINITY);
  EXPECT_DOUBLE_EQ(q[1], PI / 4);
  EXPECT_DOUBLE_EQ(q[2], 0.6154797086703874);
  double o[8] = {x, x, x, x, x, x, x, x};
  polarocto(o, o);
  EXPECT_DOUBLE_EQ(o[6], 0.9553166181245093);
  EXPECT_DOUBLE_EQ(o[7], PI / 4);
  // Tails whose squares underflow: the angle of (0, |tail|) is pi/2, not 0.
  double t[8] = {0, 0, 0, 0, 0, 0, 1e-200, 1e-200};
  polarocto(t, t);
  EXPECT_DOUBLE_EQ(t[0], std::sqrt(2.0) * 1e-200);
  for (int k = 1; k <= 6; k++) EXPECT_DOUBLE_EQ(t[k], PI / 2) << k;
  EXPECT_DOUBLE_EQ(t[7], PI / 4);
}

TEST(MathPolar, OctonionCartesianCounts) {
  // Operation counts for the forms with 5 to 8 components. The last nonzero angle picks the form,
  // so filling p[5] alone selects six components and 34 operations, and the parts beyond the form
  // must be exactly 0.
  const u64 counts[4] = {25, 34, 41, 50};
  for (int n = 5; n <= 8; n++) {
    double p[8] = {1, 0.1, 0.2, 0.3, 0.4, 0, 0, 0}, out[8];
    for (int k = 5; k < n; k++) p[k] = 0.5;
    EXPECT_EQ(flops_of([&] { cartesianocto(out, p); }), counts[n - 5]) << n;
    for (int k = n; k < 8; k++) EXPECT_EQ(out[k], 0.0) << n;
  }
  double p[8] = {1, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}, out[8];
  EXPECT_GT(flops_of([&] { polarocto(out, p); }), 0u);
}

TEST(MathPolar, OctonionRoundTripsEveryForm) {
  std::mt19937_64 gen(13);
  // The inner angles lie between 0 and pi because they come from the length of a tail, which has
  // no sign. Only the last angle of a form spans the full circle. The margin of 0.05 keeps the
  // sines away from zero, where the tail shrinks and the later angles lose precision.
  std::uniform_real_distribution<double> inner(0.05, PI - 0.05), last(-PI + 0.05, PI - 0.05),
      mag(0.01, 100);
  for (int n = 5; n <= 8; n++) {
    for (int i = 0; i < 500; i++) {
      double p[8] = {mag(gen), 0, 0, 0, 0, 0, 0, 0};
      for (int k = 1; k < n - 1; k++) p[k] = inner(gen);
      p[n - 1] = last(gen);
      if (std::fabs(p[n - 1]) < 0.05) p[n - 1] = 0.5;  // a zero last angle is a shorter form
      double c[8], back[8], again[8];
      cartesianocto(c, p);
      polarocto(back, c);
      expect_close(p[0], back[0], p[0], 8, "r");
      for (int k = 1; k < 8; k++) expect_close(p[k], back[k], PI, 16, "angle");
      cartesianocto(again, back);
      for (int k = 0; k < 8; k++) expect_close(c[k], again[k], p[0], 16, "component");
    }
  }
}

// The converters accept the same array for input and output, so they have to read what they need
// before overwriting it. The comparison is exact: aliasing may not change even the last bit.
TEST(MathPolar, InPlaceEqualsOutOfPlace) {
  const double q[4] = {1.5, -2.5, 0.75, 3}, o[8] = {1, -2, 3, -4, 5, -6, 7, -8};
  double out[8], v[8];
  using Conv = void (*)(double *, const double *);
  struct Case {
    Conv f;
    const double *in;
    int n;
  } cases[] = {{polarcomplex, q, 2}, {cartesiancomplex, q, 2}, {polarquat, q, 4},
               {cartesianquat, q, 4}, {polarocto, o, 8},        {cartesianocto, o, 8}};
  for (const Case &c : cases) {
    c.f(out, c.in);
    std::memcpy(v, c.in, sizeof(double) * c.n);
    c.f(v, v);
    for (int k = 0; k < c.n; k++) EXPECT_EQ(out[k], v[k]) << k;
  }
}

// ---------------------------------------------------------------- signs

// Within `ulps` units in the last place of want itself.
void expect_rel(double want, double got, int ulps, const char *what) {
  // There is no floor of 1 as in expect_close. For a wanted value of 5e-301 that floor would let
  // even 0 pass.
  EXPECT_NEAR(want, got, ulps * std::numeric_limits<double>::epsilon() * std::fabs(want)) << what;
}

TEST(MathModuli, ScaledWhereTheSquaresLeaveTheRange) {
  // mpmath at 60 digits on the exact operands.
  const double sub[4] = {5e-324, 0, 0, 5e-324}, big[2] = {1.7e308, 1.7e308},
               tiny[2] = {1e-305, 0}, eight[8] = {1e300, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300},
               small8[8] = {1e-170, 1e-170, 1e-170, 1e-170, 1e-170, 1e-170, 1e-170, 1e-170};
  // The parts are 2^-1074, so the logarithm is -1074 ln 2 + ln(2) / 2, about -744.0935. Squaring
  // such parts gives 0, and the plain formula would return minus infinity.
  expect_rel(-744.0934983311013, log_modulus(sub, 4), 2, "subnormal parts");
  expect_rel(710.0734104835083, log_modulus(big, 2), 2, "modulus past the largest double");
  expect_rel(-702.288453363184, log_modulus(tiny, 2), 2, "square below the smallest double");
  expect_rel(-390.39974503814784, log_modulus(small8, 8), 2, "octonion of tiny parts");
  expect_rel(2.8284271247461903e+300, modulus(eight, 8), 2, "octonion of huge parts");
  // 1 / (x + ix) = (1 - i) / (2x), so 1e300 gives 5e-301 and -5e-301. Dividing by the plain
  // squared modulus fails at both ends: it overflows for 1e300 and underflows to 0 for 1e-200.
  double r[2] = {1e300, 1e300}, s[2] = {1e-200, 1e-200};
  reciprocal_parts(r, 2);
  reciprocal_parts(s, 2);
  expect_rel(5e-301, r[0], 2, "1 / huge");
  expect_rel(-5e-301, r[1], 2, "1 / huge");
  expect_rel(5e+199, s[0], 2, "1 / tiny");
  expect_rel(-5e+199, s[1], 2, "1 / tiny");
  // Zero, infinite and NaN items keep the plain formula's values.
  const double zero[2] = {0, 0}, inf[2] = {INFINITY, 1}, nan[2] = {NAN_, 1};
  EXPECT_EQ(log_modulus(zero, 2), -INFINITY);
  EXPECT_EQ(log_modulus(inf, 2), INFINITY);
  EXPECT_TRUE(std::isnan(log_modulus(nan, 2)));
  EXPECT_EQ(modulus(zero, 2), 0.0);
}

TEST(MathModuli, NormalSumBounds) {
  // The range test's edges: the smallest and largest normal doubles pass,
  // their neighbours outside, zero, infinity, NaN and negatives fail.
  struct Case {
    double s;
    bool normal;
  } cases[] = {{DBL_MIN, true},
               {std::nextafter(DBL_MIN, 0.0), false},
               {std::nextafter(DBL_MIN, 1.0), true},
               {1.0, true},
               {DBL_MAX, true},
               {INFINITY, false},
               {NAN_, false},
               {0.0, false},
               {-0.0, false},
               {5e-324, false},
               {-1.0, false},
               {-DBL_MIN, false}};
  for (const Case &c : cases) EXPECT_EQ(normal_sum(c.s), c.normal) << c.s;
}

TEST(MathModuli, VanishingPartsOfAnAngle) {
  // The rows fix when b counts as nothing next to a. The ratio decides, not the size: 1e-100
  // vanishes beside 1e-80 but not beside 1e-90. A zero b vanishes beside anything, even NaN, while
  // a nonzero b does not vanish beside 0, infinity or NaN.
  struct Case {
    double b, a;
    bool vanishes;
  } cases[] = {{1e-17, 1, true},    {-1e-17, -1, true}, {0.0, 0.0, true},   {-0.0, 5, true},
               {1e-17, 0, false},   {1e-17, 1e-17, false}, {1e-100, 1e-80, true}, {1e-100, 1e-90, false},
               {1, INFINITY, false}, {INFINITY, INFINITY, false}, {1e-17, NAN_, false},
               {0.0, NAN_, true},   {0.0, INFINITY, true}, {NAN_, 1, false},  {1e-17, DBL_MAX, true}};
  for (const Case &c : cases) EXPECT_EQ(vanishes_beside(c.b, c.a), c.vanishes) << c.b << " beside " << c.a;
}

TEST(MathModuli, ExponentialPastTheLargestDouble) {
  // mpmath at 60 digits: e^710 / 2, e^1400 1e-300, e^745 2^-1074, cosh and
  // sinh of +-710.5 times 1/4.
  expect_rel(1.1169973830808555e+308, exp_part(std::exp(710.0), 710.0, 0.5), 4, "e^710 / 2");
  expect_rel(1.0286666608519893e+308, exp_part(std::exp(1400.0), 1400.0, 1e-300), 4, "e^1400 1e-300");
  expect_rel(1.750546594039472, exp_part(std::exp(745.0), 745.0, 5e-324), 4, "subnormal factor");
  expect_rel(4.604043362004465e+307, cosh_times(-710.5, 0.25), 4, "cosh");
  expect_rel(-4.604043362004465e+307, sinh_times(-710.5, 0.25), 4, "sinh");
  // A factor of 0 keeps the part 0 beside an overflowing or infinite e^x;
  // a factor that cannot bring it back gives the infinity.
  EXPECT_EQ(exp_part(INFINITY, 800.0, 0.0), 0.0);
  EXPECT_EQ(cosh_times(800.0, 0.0), 0.0);
  EXPECT_EQ(exp_part(INFINITY, INFINITY, 0.0), 0.0);
  EXPECT_EQ(exp_part(INFINITY, 800.0, -0.5), -INFINITY);
  // e^2000 is about 1e868, so even a factor of 1e-300 leaves it far beyond the largest double.
  EXPECT_EQ(exp_part(INFINITY, 2000.0, 1e-300), INFINITY);
  EXPECT_TRUE(std::isnan(exp_part(INFINITY, 800.0, NAN_)));
}

TEST(MathSign, QuaternionAndOctonion) {
  // The sign is that of the first nonzero part, and the count shows how far the scan went.
  // Counting parts from 0, stopping at part k costs 2k + 1 when it is negative and 2k + 2 when it
  // is positive: -0.5 at part 2 costs 5. All zeros cost two for each part.
  struct Case {
    double x[4];
    double sign;
    u64 flops;
  } quats[] = {
      {{0, 0, -0.5, 3}, -1, 5},
      {{0, 0, 0, 0}, 0, 8},
      {{2, -1, 0, 0}, 1, 2},
      {{-2, 1, 0, 0}, -1, 1},
      {{0, NAN_, -1, 0}, 1, 4},  // NaN reads as positive
      {{0, 0, 0, -1e-300}, -1, 7},
  };
  for (const Case &c : quats) {
    double s = 0;
    EXPECT_EQ(flops_of([&] { s = csgnquat(c.x[0], c.x[1], c.x[2], c.x[3]); }), c.flops);
    EXPECT_EQ(s, c.sign);
  }
  double s = 0;
  // The quaternion's counting carries over: a positive part 6 costs 2 * 6 + 2 = 14 and a negative
  // part 7 costs 2 * 7 + 1 = 15.
  EXPECT_EQ(flops_of([&] { s = csgnocto(0, 0, 0, 0, 0, 0, 4, 0); }), 14u);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(flops_of([&] { s = csgnocto(0, 0, 0, 0, 0, 0, 0, 0); }), 16u);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(flops_of([&] { s = csgnocto(0, 0, 0, 0, 0, 0, 0, -3); }), 15u);
  EXPECT_EQ(s, -1);
}

TEST(MathContradiction, Complex) {
  // The wanted values follow |a + b - 1|: 0.25 and 0 give 0.75, while 2 and -1 give 0. A NaN part
  // is taken as 1, so NaN with 1 gives 1.
  struct Case {
    double a, b, want;
  } cases[] = {{1, 1, 1}, {0, 0, 1}, {1, 0, 0}, {0.5, 0.5, 0}, {2, -1, 0}, {NAN_, 1, 1}, {0.25, 0, 0.75}};
  for (const Case &c : cases) {
    element e{};
    e.kind = COMPLEX;
    e.c[0] = c.a;
    e.c[1] = c.b;
    // No row expects a negative result, so -1 marks a value that was not computed.
    double d = -1;
    EXPECT_EQ(flops_of([&] { d = contradict_c(&e); }), 5u);
    EXPECT_DOUBLE_EQ(d, c.want) << c.a << "," << c.b;
  }
}

TEST(MathContradiction, QuaternionTrailingNaNShortens) {
  // The results fit |2 * sum / n - 1|, where n is the number of parts left after a trailing NaN is
  // dropped. For (1, 0, 0.5, NaN) that is |2 * 1.5 / 3 - 1| = 0 with the three-part count of 8. A
  // NaN that is not trailing keeps n at 4.
  struct Case {
    double x[4], want;
    u64 flops;
  } cases[] = {
      {{1, 1, 1, NAN_}, 1, 8},
      {{1, 0, 0.5, NAN_}, 0, 8},
      {{1, 1, 0, 0}, 0, 11},
      {{0, 0, 0, 0}, 1, 11},
      {{NAN_, 1, 1, 1}, 1, 11},  // a NaN elsewhere counts as 1
  };
  for (const Case &c : cases) {
    element e{};
    e.kind = QUATERNION;
    for (int k = 0; k < 4; k++) e.q[k] = c.x[k];
    double d = -1;
    EXPECT_EQ(flops_of([&] { d = contradict_q(&e); }), c.flops);
    EXPECT_DOUBLE_EQ(d, c.want);
  }
}

TEST(MathContradiction, OctonionForms) {
  // The same measure over 5 to 8 parts, with trailing NaNs setting the length: a single 1 among
  // seven parts gives |2/7 - 1| = 5/7. The operation count is 2n + 2 for a form of n parts.
  struct Case {
    double x[8], want;
    u64 flops;
  } cases[] = {
      {{0.5, 0.5, 0.5, 0.5, 0.5, NAN_, NAN_, NAN_}, 0, 12},
      {{1, 1, 1, 1, 1, 1, 1, 1}, 1, 18},
      {{0, 0, 0, 0, 0, 0, 0, 0}, 1, 18},
      {{1, 1, 1, 0, 0, 0, NAN_, NAN_}, 0, 14},
      {{1, 1, 1, 1, 1, 1, 1, NAN_}, 1, 16},
      {{1, 0, 0, 0, 0, 0, 0, NAN_}, 5.0 / 7.0, 16},
  };
  for (const Case &c : cases) {
    double comps[8];
    for (int k = 0; k < 8; k++) comps[k] = c.x[k];
    element e{};
    e.kind = OCTONION;
    // Unlike c and q, which are filled in place, o is a pointer, so comps has to stay in scope
    // until the call is done.
    e.o = comps;
    double d = -1;
    EXPECT_EQ(flops_of([&] { d = contradict_o(&e); }), c.flops);
    EXPECT_DOUBLE_EQ(d, c.want);
  }
}

// ---------------------------------------------------------------- factorial

TEST(MathFactorial, IntegersAreExact) {
  double f = 1;
  for (int n = 1; n <= 170; n++) {
    f *= n;  // exact up to 22!
    // A code left over from before must be cleared by a successful call too, so it is set to 99
    // ahead of each one.
    aplerr = 99;
    if (n <= 22) {
      ASSERT_EQ(factor(n), f) << n;
    } else {
      // Beyond 22! the running product f is rounded, so it serves just to scale the tolerance and
      // std::tgamma gives the wanted value.
      ASSERT_NEAR(factor(n), std::tgamma(n + 1.0), 1e-13 * f) << n;
    }
    ASSERT_EQ(aplerr, 0);
  }
  EXPECT_EQ(factor(0), 1.0);
  EXPECT_EQ(factor(10), 3628800.0);
  EXPECT_EQ(factor(20), 2432902008176640000.0);
  EXPECT_TRUE(std::isinf(factor(171)));
}

TEST(MathFactorial, AgreesWithGammaOnTheReals) {
  const double xs[] = {0.5, -0.5, -1.5, 1.5, 2.5, 1e-6, 0.001, 0.1, 0.25, 0.999, 1.001, 3.7,
                       -0.9, -0.001, -3.3, -7.77, 12.25, 30.5, 100.5, -20.5};
  for (double x : xs) {
    double want = std::tgamma(x + 1);
    EXPECT_NEAR(factor(x), want, 2e-9 * std::fabs(want)) << x;
    EXPECT_EQ(aplerr, 0) << x;
  }
  // Closed forms: (1/2)! = sqrt(pi) / 2, (-1/2)! = sqrt(pi) and (-3/2)! = -2 sqrt(pi).
  EXPECT_NEAR(factor(0.5), 0.8862269, 1e-7);
  EXPECT_NEAR(factor(-0.5), 1.7724539, 1e-7);
  EXPECT_NEAR(factor(-1.5), -3.5449077, 1e-7);
}

TEST(MathFactorial, PolesLeave36AndNegativeZero) {
  // Doubles as large as 1e17 are all whole numbers, so -1e17 is a pole like -1, and minus infinity
  // is treated the same way. The sign needs its own check because -0.0 compares equal to 0.0.
  for (double x : {-1.0, -2.0, -3.0, -171.0, -1000.0, -1e17, -double(INFINITY)}) {
    double f = factor(x);
    EXPECT_EQ(f, 0.0) << x;
    EXPECT_TRUE(std::signbit(f)) << x;
    EXPECT_EQ(aplerr, 36) << x;
    factor(2);
    EXPECT_EQ(aplerr, 0);  // cleared on entry
  }
}

TEST(MathFactorial, EndsForHugeArguments) {
  EXPECT_TRUE(std::isinf(factor(1e17)));
  EXPECT_TRUE(std::isinf(factor(1e300)));
  EXPECT_TRUE(std::isinf(factor(INFINITY)));
  // Far below the poles the value underflows; its sign alternates.
  struct Case {
    // Each step down by one divides by another negative number, so the sign flips between
    // neighbouring poles: an even floor(x) gives a negative value. -255.5 has floor -256 and is
    // negative; -256.5 has floor -257 and is positive.
    double x;
    bool negative;
  } cases[] = {{-255.5, true}, {-256.5, false}, {-300.5, false}, {-301.5, true}, {-1e9 - 0.5, false}};
  for (const Case &c : cases) {
    double f = factor(c.x);
    EXPECT_EQ(f, 0.0) << c.x;
    EXPECT_EQ(std::signbit(f), c.negative) << c.x;
    EXPECT_EQ(aplerr, 0) << c.x;
  }
  EXPECT_TRUE(std::isnan(factor(NAN_)));
}

TEST(MathBinomial, Table) {
  // The arguments read "a out of b", so (2, 5) is C(5, 2) = 10. For a negative b the falling
  // product applies: C(-3, 2) = (-3)(-4) / 2 = 6. With both negative it mirrors: (-3, -2) gives
  // -C(2, 1) = -2. A negative whole b with a fractional a gives 0 and code 40.
  struct Case {
    double a, b, want;
    int err;
  } cases[] = {
      {2, 5, 10, 0},       {0, -4, 1, 0},      {2, -3, 6, 0},       {6, 5, 0, 0},
      {-3, -2, -2, 0},     {-4, -2, 3, 0},     {-5, -2, -4, 0},     {0.5, -2, 0, 40},
      {2, -1, 1, 0},       {-3, -1, 1, 0},     {-2, -1, -1, 0},     {-1, -3, 0, 0},
      {-1, 4, 0, 0},       {3, 3, 1, 0},       {5, 20, 15504, 0},   {1, 1e17, 1e17, 0},
      {999, 1000, 1000, 0}, {1000, -2, 1001, 0}, {1001, -2, -1002, 0},
  };
  for (const Case &c : cases) {
    aplerr = 99;
    EXPECT_EQ(binom(c.a, c.b), c.want) << c.a << " out of " << c.b;
    EXPECT_EQ(aplerr, c.err) << c.a << " out of " << c.b;
  }
  EXPECT_NEAR(binom(1.5, 4.5), 6.5625, 1e-12);
  EXPECT_EQ(flops_of([] { binom(-3, -2); }), 6u);
}

TEST(MathBinomial, LargeArgumentsWhoseResultFits) {
  struct Case {
    double a, b;
  } cases[] = {{150, 1000}, {200, 400}, {500, 1000}, {850, 1000}, {30, 60}, {60, 100000}};
  for (const Case &c : cases) {
    // The reference subtracts logarithms because 1000! has no double, though C(1000, 500), about
    // 2.7e299, does. Those logarithms reach about 1e6 for b = 100000, and their rounding errors
    // become relative errors of the result, hence the loose 1e-8.
    double want = std::exp(std::lgamma(c.b + 1) - std::lgamma(c.a + 1) - std::lgamma(c.b - c.a + 1));
    double got = binom(c.a, c.b);
    ASSERT_TRUE(std::isfinite(got)) << c.a << " out of " << c.b;
    EXPECT_NEAR(got, want, 1e-8 * want) << c.a << " out of " << c.b;
  }
  // Symmetric, and a negative upper index mirrors a positive one.
  EXPECT_DOUBLE_EQ(binom(150, 1000), binom(850, 1000));
  EXPECT_DOUBLE_EQ(binom(300, -2), 301);
  // Too large for a double: infinity, and the loops end.
  EXPECT_TRUE(std::isinf(binom(600, 2000)));
  EXPECT_TRUE(std::isinf(binom(1e17, 2e17)));
  EXPECT_TRUE(std::isinf(binom(1e17, -2e17)));
}

TEST(MathBinomial, LargeRealArgumentsWhoseResultFits) {
  // C(b, a) = C(b - 1, a) * b / (b - a), from a b whose factorial fits.
  double want = binom(0.5, 160.5);
  // With a = 0.5 and b = j + 0.5 the factor b / (b - a) is (j + 0.5) / j. Forty such steps lead
  // from 160.5 to 200.5, whose factorial is past the largest double.
  for (int j = 161; j <= 200; j++) want *= (j + 0.5) / j;
  double got = binom(0.5, 200.5);
  EXPECT_NEAR(got, want, 1e-11 * want);
  EXPECT_EQ(aplerr, 0);
  // C(n + 1/2, 1/2) tends to sqrt(n) / (1/2)!.
  EXPECT_NEAR(binom(0.5, 1e6 + 0.5), std::sqrt(1e6) / factor(0.5), 1e-3);
  // Factorials that underflow: (-300.5)! and 301! in the divisor.
  double w = binom(-300.5, 0.5);
  EXPECT_TRUE(std::isfinite(w) && w != 0) << w;
  // By reflection (-300.5)! 301! = pi 301! / (299.5)!; the ratio by recurrence.
  double ratio = std::tgamma(98.5) / std::tgamma(100);  // (n - 1.5)! / n! at n = 99
  for (int n = 100; n <= 301; n++) ratio *= (n - 1.5) / n;
  EXPECT_NEAR(w, std::tgamma(1.5) * ratio / PI, 1e-11 * std::fabs(w));
}

TEST(MathBinomial, RealPoles) {
  binom(2.5, 0.5);  // (0.5 - 2.5)! is a pole
  EXPECT_EQ(aplerr, 36);
  binom(0.5, 2.5);
  EXPECT_EQ(aplerr, 0);
}

// ---------------------------------------------------------------- gamma

TEST(MathGamma, RealPath) {
  // An imaginary part within the tolerance of 1e-15 counts as zero, so all three inputs take the
  // real route and give exactly 3! = 6 with an exact zero beside it.
  for (double im : {0.0, 1e-20, -1e-20}) {
    double z[2] = {3, im}, out[2];
    gammax(z, out, 1, 1e-15);
    EXPECT_EQ(out[0], 6.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(aplerr, 0);
  }
  // On the real route a pole behaves as in factor: code 36 and a negative zero. The 5s in out
  // prove that both parts are written.
  double z[2] = {-2, 0}, out[2] = {5, 5};
  gammax(z, out, 1, 1e-15);
  EXPECT_EQ(aplerr, 36);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_TRUE(std::signbit(out[0]));
  EXPECT_EQ(out[1], 0.0);
}

TEST(MathGamma, KnownComplexValues) {
  struct Case {
    double re, im, want_re, want_im;
  } cases[] = {
      {2, 1, 0.9628652, 1.3390972},
      {-1, 0.5, -0.3992795, -1.6033882},
      {0, 1, 0.4980157, -0.1549498},
      {-2.5, -0.3, 1.5979273, -0.3439346},
  };
  for (const Case &c : cases) {
    double z[2] = {c.re, c.im}, out[2];
    gammax(z, out, 1, 1e-15);
    EXPECT_NEAR(out[0], c.want_re, 1e-7) << c.re << "," << c.im;
    EXPECT_NEAR(out[1], c.want_im, 1e-7) << c.re << "," << c.im;
    EXPECT_EQ(aplerr, 0);
  }
}

TEST(MathGamma, AgreesWithAnIndependentGammaOffTheAxis) {
  // Both half planes, reflection, shift and the unshifted region.
  const double res[] = {-12.3, -5.5, -2.7, -1.2, -0.6, 0, 0.4, 1.7, 6.1, 9.9, 14.5, 30};
  const double ims[] = {-20, -6, -1.3, -0.2, 0.05, 0.7, 2.5, 11, 25};
  for (double re : res)
    for (double im : ims) {
      double z[2] = {re, im}, out[2];
      gammax(z, out, 1, 1e-15);
      ASSERT_EQ(aplerr, 0);
      // gammax computes the factorial, z! = gamma(z + 1), hence the added 1. Errors are measured
      // against the modulus of the value, since one part alone may lie close to zero.
      std::complex<double> want = lanczos_gamma({re + 1, im});
      double scale = std::abs(want);
      EXPECT_NEAR(out[0], want.real(), 1e-9 * scale) << re << "," << im;
      EXPECT_NEAR(out[1], want.imag(), 1e-9 * scale) << re << "," << im;
    }
}

TEST(MathGamma, PolesLeave130AndZero) {
  // With a zero tolerance the axis takes the complex path.
  for (double x : {-1.0, -2.0, -3.0}) {
    // The complex route reports a pole with its own code, 130, so a caller testing aplerr has to
    // expect either code, depending on the tolerance.
    double z[2] = {x, 0}, out[2] = {5, 5};
    gammax(z, out, 1, 0);
    EXPECT_EQ(aplerr, 130) << x;
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
  }
  double z[2] = {1, 1}, out[2] = {5, 5};
  gammax(z, out, 0, 1e-15);  // only mode 1 computes
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 0.0);
  EXPECT_EQ(aplerr, 0);
}

TEST(MathGamma, NoCrashOnNonFiniteArguments) {
  const double odd[][2] = {{NAN_, 1}, {1, NAN_}, {INFINITY, 1}, {-INFINITY, 1}, {1, INFINITY},
                           {-1e300, 0.5}, {1e300, -0.5}};
  // The values are not checked here: the loop asks only that each call returns, which matters for
  // 1e300 and infinity, where a shift by single steps would not finish.
  for (const auto &zz : odd) {
    double z[2] = {zz[0], zz[1]}, out[2];
    gammax(z, out, 1, 1e-15);
    SUCCEED();
  }
  double z[2] = {NAN_, 1}, out[2];
  gammax(z, out, 1, 1e-15);
  EXPECT_TRUE(std::isnan(out[0]));
}

TEST(MathGamma, InPlace) {
  double z[2] = {2, 1};
  gammax(z, z, 1, 1e-15);
  EXPECT_NEAR(z[0], 0.9628652, 1e-7);
  EXPECT_NEAR(z[1], 1.3390972, 1e-7);
}

TEST(MathBinomialComplex, Values) {
  // b has an imaginary part of 1e-20, below the tolerance, so the answer is the real C(3, 1) = 3
  // with an exact zero as its imaginary part.
  double a[2] = {1, 0}, b[2] = {3, 1e-20}, out[2];
  binomC(a, b, out, 1e-15);
  EXPECT_DOUBLE_EQ(out[0], 3);
  EXPECT_EQ(out[1], 0.0);

  // (3 + i)! / ((1 + i)! 2!) reduces to (3 + i)(2 + i) / 2 = 2.5 + 2.5i. Writing the result over a
  // requires that a is read before out is stored.
  double a2[2] = {1, 1}, b2[2] = {3, 1};
  binomC(a2, b2, a2, 1e-15);  // out may be a
  EXPECT_NEAR(a2[0], 2.5, 1e-9);
  EXPECT_NEAR(a2[1], 2.5, 1e-9);

  // A purely real divisor under a complex numerator.
  double a3[2] = {2, 0}, b3[2] = {2, 1};
  binomC(a3, b3, out, 1e-15);
  std::complex<double> want =
      lanczos_gamma({3, 1}) / (lanczos_gamma({3, 0}) * lanczos_gamma({1, 1}));
  EXPECT_NEAR(out[0], want.real(), 1e-9);
  EXPECT_NEAR(out[1], want.imag(), 1e-9);
  EXPECT_TRUE(std::isfinite(out[0]) && std::isfinite(out[1]));
}

TEST(MathBinomialComplex, ZeroDivisorGivesZero) {
  // Both numbers are real here. The zero divisor gives 0 for both parts, and the 5s show that they
  // are written rather than skipped.
  double a[2] = {-1, 0}, b[2] = {2.5, 0}, out[2] = {5, 5};
  binomC(a, b, out, 1e-15);  // (-1)! is a pole: the divisor is zero
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 0.0);
  EXPECT_EQ(aplerr, 0);  // left by the last call, b!
}

TEST(MathGamma, NaNAndThreadLocalCode) {
  double n = NaN();
  EXPECT_NE(n, n);
  double s = std::strtod("nan", nullptr);
  // The bits are compared because a NaN is unequal even to itself.
  EXPECT_EQ(std::memcmp(&n, &s, sizeof n), 0);

  factor(-2);
  ASSERT_EQ(aplerr, 36);
  int other = -1;
  std::thread t([&] {
    other = aplerr;  // a fresh unit starts clear
    factor(-3);
  });
  // The join has to come before other is read; it also makes sure that factor(-3) has run. The
  // main thread still holds 36 afterwards, so each thread has its own error code.
  t.join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(aplerr, 36);
  // Clears the code, so that later tests in this thread do not start with the 36 left above.
  factor(1);
}

// POWER's integer pairs: every power a double holds exactly is computed
// without pow, and must be the very double pow gives; the pairs it leaves
// to pow are those whose power needs more than 53 bits or has a negative
// exponent.
TEST(IntegerPower, SameDoubleAsPowWhereExact) {
  for (i32 base = -1100; base <= 1100; ++base)
    for (i32 e = -3; e <= 70; ++e) {
      // None of the powers in these loops equals 12345, so the value still being there after a
      // refusal shows that v was not touched.
      double v = 12345;
      bool exact = exact_integer_power(base, e, v);
      double want = std::pow(double(base), double(e));
      if (!exact) {
        EXPECT_EQ(v, 12345) << base << " " << e;
        // A refusal needs one of three reasons: a negative exponent, an exponent above 63, or a
        // power beyond 2^53. So a small pair such as 3^5 may not be handed on to pow.
        EXPECT_TRUE(e < 0 || e > 63 || std::fabs(want) > 9007199254740992.0) << base << " " << e;
        continue;
      }
      // Comparing bytes is stricter than ==, which would also accept zeros of opposite sign.
      ASSERT_EQ(std::memcmp(&v, &want, sizeof v), 0) << base << "^" << e << ": " << v << " vs " << want;
    }
  // Near the 53-bit bound, and the extreme bases.
  double v;
  EXPECT_TRUE(exact_integer_power(2, 53, v));
  EXPECT_EQ(v, 9007199254740992.0);
  // 3^33, about 5.56e15, is still below 2^53, about 9.01e15; one more factor of 3 gives 1.67e16.
  EXPECT_FALSE(exact_integer_power(3, 34, v));  // 3^34 > 2^53
  EXPECT_TRUE(exact_integer_power(-2147483647, 1, v));
  EXPECT_EQ(v, -2147483647.0);
  EXPECT_FALSE(exact_integer_power(-2147483647, 3, v));
  // The empty product is 1 for base 0 too, which agrees with std::pow(0, 0).
  EXPECT_TRUE(exact_integer_power(0, 0, v));
  EXPECT_EQ(v, 1.0);
}
