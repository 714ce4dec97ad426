// The low-pass cut: its scales and the row distance of the lower half. Its exact factors
// are pinned by the whole-output table.
#include "filters/spectral/cut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zelkor {
namespace {

float F32(double v) { return static_cast<float>(v); }

std::vector<float> Coefficients(int nxc, int ny) {
  std::vector<float> s(2 * nxc * ny);
  for (size_t i = 0; i < s.size(); ++i) s[i] = F32(((i * 7919) % 1000) / 7.0 - 70.0);
  return s;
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
  EXPECT_NE(factor(238, 0), factor(239, 0));

  const std::vector<float> wide = Factors(nxc, ny, 200, 10);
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
        if (j == 0 && (i == 0 || i == ny - 1)) {
          EXPECT_EQ(s[k], before[k]) << i << "," << j;
        } else if (before[k] != 0.0f) {
          EXPECT_LT(std::fabs(s[k]), std::fabs(before[k])) << i << "," << j;
        }
      }
}

}  // namespace
}  // namespace zelkor
