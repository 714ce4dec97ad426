// The shape of a pure wave's peak: a cosine off the cycle grid or on it, under grain and a
// soft picture, has it; stripes over part of the picture and a texture spread over nearby
// frequencies, peaks of the same strength, do not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <vector>

#include "spectrum/workspace.h"
#include "filters/wave/search/wave_shape.h"

namespace zelkor {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kWidth = 256, kHeight = 192;

// The power of each cell of the plane's transform averaged over 8 frames of fresh grain, as
// the search averages its span, and whether the strongest cell near (cx, cy) has a pure
// wave's shape against the median power of a ring around it.
bool PeakLooksPure(const std::function<double(int, int)>& sample, double cx, double cy) {
  SpectrumWorkspace workspace;
  const PlaneGeometry g{kWidth, kHeight, kWidth / 2 + 1};
  EXPECT_EQ(workspace.Build(g, FFTW_ESTIMATE, PowerExtent::Windows), nullptr);
  std::vector<double> power(static_cast<size_t>(g.ny) * g.nxc, 0.0);
  std::mt19937 random(5);
  std::normal_distribution<double> grain(0.0, 5.0);
  for (int frame = 0; frame < 8; ++frame) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        workspace.Samples()[static_cast<size_t>(y) * kWidth + x] = static_cast<float>(sample(x, y) + grain(random));
    workspace.ForwardTransform();
    for (size_t i = 0; i < power.size(); ++i)
      power[i] += std::norm(std::complex<double>(workspace.Coefficients()[2 * i], workspace.Coefficients()[2 * i + 1]));
  }
  auto at = [&](int v, int c) { return power[static_cast<size_t>((v % kHeight + kHeight) % kHeight) * g.nxc + c]; };
  int bestV = static_cast<int>(std::lround(cy)), bestC = static_cast<int>(std::lround(cx));
  for (int v = static_cast<int>(cy) - 2; v <= static_cast<int>(cy) + 2; ++v)
    for (int c = static_cast<int>(cx) - 2; c <= static_cast<int>(cx) + 2; ++c)
      if (at(v, c) > at(bestV, bestC)) {
        bestV = v;
        bestC = c;
      }
  std::vector<double> ring;
  for (int dv = -5; dv <= 5; ++dv)
    for (int dc = -5; dc <= 5; ++dc)
      if (std::max(std::abs(dv), std::abs(dc)) >= 3) ring.push_back(at(bestV + dv, bestC + dc));
  std::nth_element(ring.begin(), ring.begin() + ring.size() / 2, ring.end());
  return PureWaveShape(power.data(), g, bestV, bestC, ring[ring.size() / 2]);
}

TEST(WaveShapeTest, APureWavesPeakHasItAndThePicturesStripesDoNot) {
  std::mt19937 random(7);
  auto picture = [](int x, int y) { return 110.0 + 30.0 * std::sin(x * 0.021) * std::cos(y * 0.017); };
  auto cosine = [](double cx, double cy, double a) {
    return [=](int x, int y) { return a * std::cos(2.0 * kPi * (cx * x / kWidth + cy * y / kHeight) + 0.4); };
  };
  const auto off = cosine(40.3, -17.6, 10.0), on = cosine(40.0, 17.0, 10.0), weak = cosine(23.7, 31.4, 3.0);
  EXPECT_TRUE(PeakLooksPure([&](int x, int y) { return picture(x, y) + off(x, y); }, 40.3, -17.6));
  EXPECT_TRUE(PeakLooksPure([&](int x, int y) { return picture(x, y) + on(x, y); }, 40.0, 17.0));
  EXPECT_TRUE(PeakLooksPure([&](int x, int y) { return picture(x, y) + weak(x, y); }, 23.7, 31.4));
  // The same wave as sharp-edged stripes over the left part only (a fence, blinds).
  EXPECT_FALSE(PeakLooksPure(
      [&](int x, int y) { return picture(x, y) + (x < 0.4 * kWidth && off(x, y) > 0.0 ? 20.0 : 0.0); }, 40.3,
      -17.6));
  // A texture whose power is spread over a few cycles around the same frequency.
  std::uniform_real_distribution<double> spread(-1.5, 1.5), turn(-kPi, kPi);
  std::vector<std::function<double(int, int)>> parts;
  for (int k = 0; k < 12; ++k) {
    const double cx = 40.3 + spread(random), cy = -17.6 + spread(random), phase = turn(random);
    parts.push_back([=](int x, int y) { return 4.0 * std::cos(2.0 * kPi * (cx * x / kWidth + cy * y / kHeight) + phase); });
  }
  EXPECT_FALSE(PeakLooksPure(
      [&](int x, int y) {
        double v = picture(x, y);
        for (const auto& part : parts) v += part(x, y);
        return v;
      },
      40.3, -17.6));
}

}  // namespace
}  // namespace zelkor
