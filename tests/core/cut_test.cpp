// The low-pass cut: its scales, the row distance of the lower half, and the exact factors.
#include "core/cut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zelkor {
namespace {

float F32(double v) { return static_cast<float>(v); }

std::vector<float> Coefficients(int nxc, int ny) {
  std::vector<float> s(2 * nxc * ny);
  // The values run from -70 to about 72.7 in a scattered but repeatable order, so both signs occur
  // and neighbours differ: i = 0 gives -70, i = 1 gives 919 / 7 - 70, about 61.29.
  for (size_t i = 0; i < s.size(); ++i) s[i] = F32(((i * 7919) % 1000) / 7.0 - 70.0);
  return s;
}

// The factor of coefficient (i, j), written out from the rule.
double ExpectedFactor(int i, int j, int nxc, int ny, float cutx, float cuty) {
  const float kx = F32(100.0 / (static_cast<double>(nxc) * cutx));
  const float ky = F32(200.0 / (static_cast<double>(ny) * cuty));
  // Distances climb from 0 in the upper half and fall back to 0 in the lower, so ny = 7 gives 0,
  // 1, 2, 3, 2, 1, 0. With ny = 1 the half is 0 and the single row gets distance 0.
  const int distance = i < ny / 2 ? i : ny - 1 - i;
  // Rounded to float before it joins the double sum; the exact comparison of the scaling test can
  // turn on where this rounding happens.
  const float rowTerm = F32((distance * static_cast<double>(ky)) * (distance * static_cast<double>(ky)));
  const double u = j * static_cast<double>(kx);
  return 1.0 / (u * u + rowTerm + 1.0);
}

TEST(ApplyCut, ScalesEveryCoefficientByItsFactor) {
  struct Case {
    int nxc, ny;
    float cutx, cuty;
  } cases[] = {{5, 6, 10, 20}, {4, 7, 33.3f, 0.7f}, {361, 480, 10, 10}, {2, 1, 300, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nxc << "x" << c.ny << " cut " << c.cutx << "," << c.cuty);
    std::vector<float> s = Coefficients(c.nxc, c.ny);
    const std::vector<float> before = s;
    ApplyCut(s.data(), c.nxc, c.ny, c.cutx, c.cuty);
    for (int i = 0; i < c.ny; ++i)
      for (int j = 0; j < c.nxc; ++j) {
        const double f = ExpectedFactor(i, j, c.nxc, c.ny, c.cutx, c.cuty);
        const size_t k = 2 * (static_cast<size_t>(i) * c.nxc + j);
        // Exact equality, with no tolerance: the product is formed in double and rounded to float
        // once, and both parts of the coefficient share one factor.
        ASSERT_EQ(s[k], F32(before[k] * f)) << i << "," << j;
        ASSERT_EQ(s[k + 1], F32(before[k + 1] * f)) << i << "," << j;
      }
  }
}

// Each coefficient set to 1 reads back its factor.
std::vector<float> Factors(int nxc, int ny, float cutx, float cuty) {
  std::vector<float> s(2 * nxc * ny, 1.0f);
  ApplyCut(s.data(), nxc, ny, cutx, cuty);
  return s;
}

TEST(ApplyCut, HalvesTheAmplitudeWhereThePositionEqualsTheSetting) {
  const int nxc = 361, ny = 480;
  const std::vector<float> s = Factors(nxc, ny, 10, 10);
  auto factor = [&](int i, int j) { return s[2 * (i * nxc + j)]; };
  // kx is about 0.0277008: column 36 of row 0 gets 1 / (1 + 0.99723^2).
  EXPECT_NEAR(factor(0, 36), 0.5014, 1e-4);
  // ky is about 0.0416667: rows 24 and 455 are both at distance 24.
  EXPECT_NEAR(factor(24, 0), 0.5, 1e-5);
  EXPECT_EQ(factor(455, 0), factor(24, 0));
  EXPECT_EQ(factor(455, 17), factor(24, 17));
  // Rows half - 1 and half share their distance.
  for (int j = 0; j < nxc; ++j) ASSERT_EQ(factor(239, j), factor(240, j)) << j;
  // Away from the middle, adjacent rows (distances 238 and 239) must still differ.
  EXPECT_NE(factor(238, 0), factor(239, 0));

  const std::vector<float> wide = Factors(nxc, ny, 200, 10);
  // With cutx 200, kx is about 0.001385, so even the last column keeps 1 / (1 + 0.4986^2).
  EXPECT_NEAR(wide[2 * 360], 0.8009, 1e-4);
}

TEST(ApplyCut, KeepsOnlyZeroFrequencyOfRows0AndLast) {
  const int nxc = 6, ny = 9;
  std::vector<float> s = Coefficients(nxc, ny);
  s[0] = 123.456f;
  s[1] = -0.001f;
  const std::vector<float> before = s;
  ApplyCut(s.data(), nxc, ny, 150, 250);
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nxc; ++j)
      for (int part = 0; part < 2; ++part) {
        const size_t k = 2 * (i * nxc + j) + part;
        // Rows 0 and 8 both have distance 0, so in column 0 the factor is exactly 1 / (0 + 0 + 1).
        if (j == 0 && (i == 0 || i == ny - 1)) {
          EXPECT_EQ(s[k], before[k]) << i << "," << j;
        } else if (before[k] != 0.0f) {
          // A zero stays zero and would fail this strict comparison, hence the condition above.
          EXPECT_LT(std::fabs(s[k]), std::fabs(before[k])) << i << "," << j;
        }
      }
}

}  // namespace
}  // namespace zelkor
