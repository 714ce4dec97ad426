// The vectorised row store against the rule it implements: the product in double,
// truncated toward zero, clamped to 0..255.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "spectrum/sample_rows.h"

namespace zelkor {
namespace {

uint8_t Expected(double v) {
  if (std::isnan(v) || v <= 0.0) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(std::trunc(v));
}

TEST(StoreSampleRow, MatchesTheScalarRuleOnEveryLane) {
  const double f = static_cast<float>(1.0 / (64.0 * 48.0));
  const float n = 64.0f * 48.0f;
  // Values on both sides of whole samples, the clamps, and what cannot be a number.
  const std::vector<float> values = {0.0f,
                                     -0.0f,
                                     -1.0f,
                                     -1e30f,
                                     1e30f,
                                     std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::nextafter(n, 0.0f),
                                     n,
                                     std::nextafter(n, 2 * n),
                                     255.0f * n,
                                     std::nextafter(255.0f * n, 0.0f),
                                     254.5f * n,
                                     100.0f * n,
                                     std::nextafter(100.0f * n, 0.0f),
                                     0.5f * n,
                                     3.999f * n};
  // Every value in every position of a 16-wide block, and in the scalar tail, with each
  // set of instructions.
  for (RowKernel kernel : {RowKernel::Best, RowKernel::Sse2, RowKernel::Scalar})
    for (int count : {16, 33}) {
      for (size_t shift = 0; shift < values.size(); ++shift) {
        std::vector<float> src(count);
        for (int j = 0; j < count; ++j) src[j] = values[(j + shift) % values.size()];
        std::vector<uint8_t> dst(count + 1, 0xA5);
        StoreSampleRow(dst.data(), src.data(), count, f, kernel);
        for (int j = 0; j < count; ++j) {
          SCOPED_TRACE(::testing::Message() << "kernel " << static_cast<int>(kernel) << " count " << count
                                            << " lane " << j << " value " << src[j]);
          EXPECT_EQ(dst[j], Expected(f * static_cast<double>(src[j])));
        }
        EXPECT_EQ(dst[count], 0xA5) << "wrote past the row";
      }
    }
}

}  // namespace
}  // namespace zelkor
