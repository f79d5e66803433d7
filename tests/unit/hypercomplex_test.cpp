// The hypercomplex product and quotient services against values worked out
// by hand (Hamilton's rule, the octonion unit table) and against an
// independent Cayley-Dickson doubling of quaternions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "dyadic/hypercomplex.h"

namespace {

// Checks a header of product and quotient templates by feeding small plain arrays in and comparing
// each component of the output array with numbers worked out beforehand. Fixed cases go through
// expect_eq, which takes the width explicitly and treats NaN as a value that can be expected. The
// random test instead builds its expected octonion from two quaternion halves, with hamilton
// called by cayley_dickson, so it shares no arithmetic with the code under test. The quotient
// expectations follow one convention, left times conjugate of right over the norm of right, so the
// order of operands matters throughout.
constexpr double INF = std::numeric_limits<double>::infinity();

template <int W>
void expect_eq(const double *got, std::array<double, W> want) {
  // EXPECT_DOUBLE_EQ allows a few units in the last place, which lets callers write fractions such
  // as 41.0 / 29. It also takes -0.0 and 0.0 as equal, so a test that cares about the sign of a
  // zero must call signbit itself.
  for (int k = 0; k < W; ++k) {
    // NaN equals nothing, itself included, so an expected NaN needs its own branch; without it a
    // correct NaN would fail.
    if (std::isnan(want[size_t(k)]))
      EXPECT_TRUE(std::isnan(got[k])) << "component " << k;
    else
      EXPECT_DOUBLE_EQ(got[k], want[size_t(k)]) << "component " << k;
  }
}

// The unit e_k of width 8.
std::array<double, 8> unit(int k) {
  std::array<double, 8> u{};
  // The index k must lie in 0 to 7; nothing here checks it. The braces above have already zeroed
  // the other components.
  u[size_t(k)] = 1;
  return u;
}

TEST(Hypercomplex, QuaternionUnitsFollowHamilton) {
  double i[4] = {0, 1, 0, 0}, j[4] = {0, 0, 1, 0}, k[4] = {0, 0, 0, 1}, o[4];
  // Cyclic order gives the plus sign (i j = k, k i = j) and the exchanged order the minus sign, so
  // swapped operands would show here.
  hyper::quaternion_product(o, i, j);
  expect_eq<4>(o, {0, 0, 0, 1});
  hyper::quaternion_product(o, j, i);
  expect_eq<4>(o, {0, 0, 0, -1});
  hyper::quaternion_product(o, k, i);
  expect_eq<4>(o, {0, 0, 1, 0});
  hyper::quaternion_product(o, i, k);
  expect_eq<4>(o, {0, 0, -1, 0});
  hyper::quaternion_product(o, j, j);
  expect_eq<4>(o, {-1, 0, 0, 0});
}

TEST(Hypercomplex, QuaternionProductsInBothOrders) {
  double a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8}, o[4];
  hyper::quaternion_product(o, a, b);
  // The real part is 5 - 12 - 21 - 32 = -60 and the i part 6 + 10 + 24 - 28 = 12. Exchanging the
  // operands below keeps the real part but turns the i part into 10 + 6 + 28 - 24 = 20.
  expect_eq<4>(o, {-60, 12, 30, 24});
  hyper::quaternion_product(o, b, a);
  expect_eq<4>(o, {-60, 20, 14, 32});
}

TEST(Hypercomplex, ShortOperandsFormOnlyTheirTerms) {
  // A quaternion taken with three components: the products of the rule
  // that leaves out a zero fourth component.
  double a[4] = {1, 2, 3, 0}, b[4] = {2, 1, 5, 0}, b4[4] = {2, 1, 5, 4}, a4[4] = {1, 2, 3, 6};
  double o[4];
  // The template arguments are the width of the result, then the component counts of the left and
  // right operands. Here the last component comes from 2·5 - 3·1 = 7 alone.
  hyper::product<4, 3, 3>(o, a, b);
  expect_eq<4>(o, {-15, 5, 11, 7});
  hyper::product<4, 3, 4>(o, a, b4);
  expect_eq<4>(o, {-15, 17, 3, 11});
  hyper::product<4, 4, 3>(o, a4, b);
  expect_eq<4>(o, {-15, -25, 17, 19});

  // A complex number with a quaternion, either side.
  double c[2] = {3, 4}, q[4] = {1, 2, 5, 6};
  // With the complex number on the left the third component is 3·5 - 4·6 = -9; on the right,
  // below, it is 5·3 + 6·4 = 39.
  hyper::product<4, 2, 4>(o, c, q);
  expect_eq<4>(o, {-5, 10, -9, 38});
  hyper::product<4, 4, 2>(o, q, c);
  expect_eq<4>(o, {-5, 10, 39, -2});

  // A missing component is no zero factor: no infinity meets it.
  double x[8] = {INF, 1, 0, 0, 0, 0, 0, 0}, two[1] = {2}, p[8];
  // Padding the 2 with zeros to full width would add inf·0 to the second component and make it NaN
  // instead of 2.
  hyper::product<8, 8, 1>(p, x, two);
  expect_eq<8>(p, {INF, 2, 0, 0, 0, 0, 0, 0});
  double z[2] = {INF, 0}, w[2] = {0, 1}, y[2];
  // The real zero of w is a component that is present, so inf·0 gives NaN there, while inf·1 gives
  // the infinity.
  hyper::product<2, 1, 2>(y, z, w);  // (inf + 0i)(0 + 1i) without the imaginary 0
  EXPECT_TRUE(std::isnan(y[0]));
  EXPECT_EQ(y[1], INF);

  // A component no term reaches is +0.0.
  double m[2] = {-3, -0.0}, n[2] = {2, 0};
  hyper::product<2, 1, 1>(y, m, n);
  EXPECT_EQ(y[0], -6);
  EXPECT_EQ(y[1], 0.0);
  // The comparison above would accept -0.0 too; only the sign bit shows that the -0.0 stored in
  // m[1] was not carried over.
  EXPECT_FALSE(std::signbit(y[1]));
}

TEST(Hypercomplex, ComplexProductAndQuotient) {
  double a[2] = {3, 4}, b[2] = {1, 2}, o[2];
  hyper::complex_product(o, a, b);
  expect_eq<2>(o, {-5, 10});
  double c[2] = {3, 7}, d[2] = {2, 5};
  hyper::complex_quotient(o, c, d);
  // (3 + 7i)(2 - 5i) = 41 - i, over the norm 4 + 25 = 29.
  expect_eq<2>(o, {41.0 / 29, -1.0 / 29});
  double three[1] = {3};
  hyper::quotient<2, 1, 2>(o, three, d);
  expect_eq<2>(o, {6.0 / 29, -15.0 / 29});
  // A real-valued divisor through the norm: c·c, not c.
  double two[1] = {2};
  // Both numerator and divisor carry the factor 2: 3·2 / 4 = 1.5 and 7·2 / 4 = 3.5.
  hyper::quotient_by_norm<2, 2, 1>(o, c, two);
  expect_eq<2>(o, {1.5, 3.5});
  hyper::quotient<2, 1, 1>(o, three, two);
  expect_eq<2>(o, {1.5, 0});
  double zero[2] = {0, 0};
  hyper::complex_quotient(o, c, zero);
  // The conjugate of zero makes the numerator zero as well, so both parts are 0/0.
  expect_eq<2>(o, {NAN, NAN});
}

TEST(Hypercomplex, OctonionUnitTable) {
  double o[8];
  // Each call overwrites the shared o, so a result has to be checked before the next call.
  auto mul = [&](int a, int b) {
    auto x = unit(a), y = unit(b);
    hyper::octonion_product(o, x.data(), y.data());
  };
  mul(1, 2);
  expect_eq<8>(o, unit(3));
  mul(2, 1);
  expect_eq<8>(o, {0, 0, 0, -1, 0, 0, 0, 0});
  mul(1, 4);
  expect_eq<8>(o, unit(5));
  mul(4, 1);
  expect_eq<8>(o, {0, 0, 0, 0, 0, -1, 0, 0});
  for (int k = 1; k < 8; ++k) {
    mul(k, k);
    expect_eq<8>(o, {-1, 0, 0, 0, 0, 0, 0, 0});
  }
  // The seven triples e_a e_b = e_c and their rotations; the reverse order
  // gives -e_c.
  const int triples[7][3] = {{1, 2, 3}, {1, 4, 5}, {1, 7, 6}, {2, 4, 6},
                             {2, 5, 7}, {3, 4, 7}, {3, 6, 5}};
  // Seven triples in three rotations and two orders cover the 42 ordered pairs of different
  // imaginary units. For {1, 7, 6} the rotations are e1 e7 = e6, e7 e6 = e1 and e6 e1 = e7.
  for (auto &t : triples)
    for (int r = 0; r < 3; ++r) {
      int a = t[r], b = t[(r + 1) % 3], c = t[(r + 2) % 3];
      mul(a, b);
      EXPECT_EQ(o[c], 1) << a << "*" << b;
      mul(b, a);
      EXPECT_EQ(o[c], -1) << b << "*" << a;
    }
}

TEST(Hypercomplex, OctonionsAreNotAssociative) {
  auto e1 = unit(1), e2 = unit(2), e4 = unit(4);
  double p[8], q[8];
  hyper::octonion_product(p, e1.data(), e2.data());
  // (e1 e2) e4 is e3 e4 = e7, whereas e1 (e2 e4) below is e1 e6 = -e7.
  hyper::octonion_product(q, p, e4.data());
  expect_eq<8>(q, unit(7));
  hyper::octonion_product(p, e2.data(), e4.data());
  hyper::octonion_product(q, e1.data(), p);
  expect_eq<8>(q, {0, 0, 0, 0, 0, 0, 0, -1});
}

// Hamilton's product written out, for the doubling below.
void hamilton(double *o, const double *a, const double *b) {
  // The four sums are complete before the first store, so o may be the same array as a or b.
  double c0 = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
  double c1 = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
  double c2 = a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1];
  double c3 = a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0];
  o[0] = c0, o[1] = c1, o[2] = c2, o[3] = c3;
}

// (a, b)(c, d) = (a c - conj(d) b, d a + b conj(c)), the octonion written
// a + b e4 over quaternions.
void cayley_dickson(double *o, const double *x, const double *y) {
  const double *a = x, *b = x + 4, *c = y, *d = y + 4;
  double dc[4] = {d[0], -d[1], -d[2], -d[3]}, cc[4] = {c[0], -c[1], -c[2], -c[3]};
  double t1[4], t2[4], t3[4], t4[4];
  hamilton(t1, a, c);
  // Quaternions do not commute, so the factor order in these four calls is part of the formula:
  // conj(d) stands left of b, and d left of a.
  hamilton(t2, dc, b);
  hamilton(t3, d, a);
  hamilton(t4, b, cc);
  for (int k = 0; k < 4; ++k) o[k] = t1[k] - t2[k], o[k + 4] = t3[k] + t4[k];
}

TEST(Hypercomplex, OctonionProductMatchesTheDoubling) {
  std::mt19937 gen(7);
  // Integers up to 9 in size keep each component within 8·81 = 648, so sums and products are exact
  // in a double and plain equality is a fair test.
  std::uniform_int_distribution<int> d(-9, 9);
  for (int n = 0; n < 200; ++n) {
    double x[8], y[8], got[8], want[8];
    for (int k = 0; k < 8; ++k) x[k] = d(gen), y[k] = d(gen);
    hyper::octonion_product(got, x, y);
    cayley_dickson(want, x, y);
    for (int k = 0; k < 8; ++k) ASSERT_EQ(got[k], want[k]) << "component " << k;
    // A composition algebra: the norm of a product is the product of norms.
    EXPECT_EQ(hyper::norm<8>(got), hyper::norm<8>(x) * hyper::norm<8>(y));
    // The quotient undoes the product (exactly here: small integers).
    double back[8];
    // Octonions are not associative, yet (x y) conj(y) = x norm(y) still holds, which is why
    // dividing by y gives x back. The check is skipped when y is zero.
    hyper::octonion_quotient(back, got, y);
    if (hyper::norm<8>(y) != 0) {
      for (int k = 0; k < 8; ++k) EXPECT_NEAR(back[k], x[k], 1e-12) << "component " << k;
    }
  }
}

TEST(Hypercomplex, QuaternionQuotients) {
  double i[4] = {0, 1, 0, 0}, j[4] = {0, 0, 1, 0}, k[4] = {0, 0, 0, 1}, o[4];
  // i / j is i times conj(j), that is -(i j) = -k.
  hyper::quaternion_quotient(o, i, j);
  expect_eq<4>(o, {0, 0, 0, -1});
  hyper::quaternion_quotient(o, j, i);
  expect_eq<4>(o, {0, 0, 0, 1});
  hyper::quaternion_quotient(o, k, i);
  expect_eq<4>(o, {0, 0, -1, 0});
  double q[4] = {1, 2, 3, 4};
  hyper::quaternion_quotient(o, q, q);
  expect_eq<4>(o, {1, 0, 0, 0});

  double a[4] = {1, 2, 3, 0}, b[4] = {2, 1, 5, 0}, b4[4] = {2, 1, 5, 4}, a4[4] = {1, 2, 3, 6};
  hyper::quotient<4, 3, 3>(o, a, b);
  // The norm of b is 4 + 1 + 25 = 30, and the last numerator is 2·(-5) - 3·(-1) = -7.
  expect_eq<4>(o, {19.0 / 30, 3.0 / 30, 1.0 / 30, -7.0 / 30});
  hyper::quotient<4, 3, 4>(o, a, b4);
  expect_eq<4>(o, {19.0 / 46, -9.0 / 46, 9.0 / 46, -11.0 / 46});
  hyper::quotient<4, 4, 3>(o, a4, b);
  expect_eq<4>(o, {19.0 / 30, 33.0 / 30, -5.0 / 30, 5.0 / 30});

  double c[2] = {6, 1};
  hyper::quotient<4, 4, 2>(o, b4, c);
  expect_eq<4>(o, {13.0 / 37, 4.0 / 37, 26.0 / 37, 29.0 / 37});
  // Exchanging the operands conjugates the numerator: 13, 4, 26, 29 above become 13, -4, -26, -29,
  // now over the norm 46 of b4.
  hyper::quotient<4, 2, 4>(o, c, b4);
  expect_eq<4>(o, {13.0 / 46, -4.0 / 46, -26.0 / 46, -29.0 / 46});
  double ci[2] = {0, 1};
  hyper::quotient<4, 2, 4>(o, ci, j);
  expect_eq<4>(o, {0, 0, 0, -1});

  double three[1] = {3}, zero[4] = {0, 0, 0, 0};
  hyper::quotient<4, 1, 4>(o, three, zero);
  expect_eq<4>(o, {NAN, NAN, NAN, NAN});
  double two[1] = {2};
  hyper::quotient<4, 4, 1>(o, q, two);
  expect_eq<4>(o, {0.5, 1, 1.5, 2});
}

TEST(Hypercomplex, OctonionQuotients) {
  double o[8];
  auto e1 = unit(1), e2 = unit(2), e3 = unit(3), e4 = unit(4), e5 = unit(5);
  hyper::octonion_quotient(o, e1.data(), e2.data());
  expect_eq<8>(o, {0, 0, 0, -1, 0, 0, 0, 0});
  hyper::octonion_quotient(o, e2.data(), e1.data());
  expect_eq<8>(o, unit(3));
  hyper::octonion_quotient(o, e1.data(), e4.data());
  expect_eq<8>(o, {0, 0, 0, 0, 0, -1, 0, 0});
  hyper::octonion_quotient(o, e4.data(), e1.data());
  expect_eq<8>(o, unit(5));

  double one_e7[8] = {1, 0, 0, 0, 0, 0, 0, 1};
  // e1 (1 - e7) = e1 - e6, halved by the norm 2.
  hyper::octonion_quotient(o, e1.data(), one_e7);
  expect_eq<8>(o, {0, 0.5, 0, 0, 0, 0, -0.5, 0});

  double one[1] = {1}, d[8] = {1, 2, 0, 0, 0, 0, 0, 2};
  hyper::quotient<8, 1, 8>(o, one, d);
  expect_eq<8>(o, {1.0 / 9, -2.0 / 9, 0, 0, 0, 0, 0, -2.0 / 9});
  // Conjugating turns these +0.0 components into -0.0, and dividing by 9 keeps the sign; expect_eq
  // cannot see it.
  for (int k = 2; k <= 6; ++k) EXPECT_TRUE(std::signbit(o[k])) << "component " << k;

  double ci[2] = {0, 1}, qi[4] = {0, 1, 0, 0}, qj[4] = {0, 0, 1, 0};
  hyper::quotient<8, 2, 8>(o, ci, e2.data());
  expect_eq<8>(o, {0, 0, 0, -1, 0, 0, 0, 0});
  hyper::quotient<8, 8, 2>(o, e3.data(), ci);
  expect_eq<8>(o, {0, 0, -1, 0, 0, 0, 0, 0});
  hyper::quotient<8, 4, 8>(o, qj, e4.data());
  expect_eq<8>(o, {0, 0, 0, 0, 0, 0, -1, 0});
  hyper::quotient<8, 8, 4>(o, e5.data(), qi);
  expect_eq<8>(o, {0, 0, 0, 0, -1, 0, 0, 0});

  double evens[8] = {2, 4, 6, 8, 10, 12, 14, 16}, two[1] = {2};
  hyper::quotient<8, 8, 1>(o, evens, two);
  expect_eq<8>(o, {1, 2, 3, 4, 5, 6, 7, 8});

  double x[8] = {1, -1, 0, 0, 0, 0, 0, 0}, zero[1] = {0}, mzero[1] = {-0.0};
  // A real divisor divides component by component, so 1/0 is an infinity and 0/0 is NaN, and a
  // divisor of -0.0 flips the infinities. The octonion zero further down gives NaN in all eight
  // places instead.
  hyper::quotient<8, 8, 1>(o, x, zero);
  expect_eq<8>(o, {INF, -INF, NAN, NAN, NAN, NAN, NAN, NAN});
  hyper::quotient<8, 8, 1>(o, x, mzero);
  expect_eq<8>(o, {-INF, INF, NAN, NAN, NAN, NAN, NAN, NAN});
  double z8[8] = {};
  hyper::octonion_quotient(o, x, z8);
  for (int k = 0; k < 8; ++k) EXPECT_TRUE(std::isnan(o[k]));
}

TEST(Hypercomplex, ResultMayOverwriteAnOperand) {
  double a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
  hyper::quaternion_product(a, a, b);
  expect_eq<4>(a, {-60, 12, 30, 24});
  double c[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Source and destination are one array, so storing a component before the last read would spoil
  // the rest.
  hyper::octonion_quotient(c, c, c);
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(c[k], k == 0 ? 1 : 0, 1e-15);
}

}  // namespace
