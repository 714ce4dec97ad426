#include "core/normal_equations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zelkor {
namespace {

// Basis functions of very different scale (a constant and a gradient a million times
// smaller) still solve to the exact coefficients.
TEST(SolveNormalEquations, SolvesBadlyScaledSystems) {
  // Least squares of v = 3 + 2e6 * (1e-6 x) over x = 0..9: basis 1 and 1e-6 x.
  double G[4] = {0, 0, 0, 0}, r[2] = {0, 0};
  for (int x = 0; x < 10; ++x) {
    const double b[2] = {1.0, 1e-6 * x}, v = 3.0 + 2.0 * x;
    for (int i = 0; i < 2; ++i) {
      r[i] += b[i] * v;
      for (int j = 0; j < 2; ++j) G[i * 2 + j] += b[i] * b[j];
    }
  }
  double c[2], scratch[6];
  ASSERT_TRUE(SolveNormalEquations(G, r, 2, c, scratch));
  EXPECT_NEAR(c[0], 3.0, 1e-9);
  EXPECT_NEAR(c[1], 2e6, 1e-3);
}

// A basis function that repeats another, nearly or exactly, or a number that is not
// finite, is refused rather than answered with huge or NaN coefficients.
TEST(SolveNormalEquations, RefusesDependentOrBrokenSystems) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> G;
  } cases[] = {
      {"repeated", {4, 4, 4, 4}},           {"nearly repeated", {1, 1 - 1e-13, 1 - 1e-13, 1}},
      {"zero function", {1, 0, 0, 0}},      {"not finite", {1, 0, 0, nan}},
      {"negative diagonal", {-1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double r[2] = {1, 1};
    double x[2], scratch[6];
    EXPECT_FALSE(SolveNormalEquations(c.G.data(), r, 2, x, scratch));
  }
}

}  // namespace
}  // namespace zelkor
