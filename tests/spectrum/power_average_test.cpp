// A plane's power as the filter's search sees it, from planar and interleaved samples,
// and its average over a clip.
#include "spectrum/power_average.h"
#include "spectrum/frame_power.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zelkor {
namespace {

constexpr PlaneGeometry kGeometry{8, 4, 5};

std::vector<uint8_t> Plane(int seed) {
  std::vector<uint8_t> p(static_cast<size_t>(kGeometry.nx) * kGeometry.ny);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 37 + seed * 11) % 251);
  return p;
}

PlaneSamples Planar(std::vector<uint8_t>& p) {
  return PlaneSamples{PlaneView{p.data(), kGeometry.ny, kGeometry.nx, kGeometry.nx}, 0, 1};
}

TEST(FramePower, InterleavedSamplesGiveThePowerOfTheirPlane) {
  std::vector<uint8_t> planar = Plane(1);
  // The same samples as the U bytes (offset 1, step 4) of YUY2 rows, between other bytes.
  const int pitch = 4 * kGeometry.nx + 3;
  std::vector<uint8_t> rows(static_cast<size_t>(pitch) * kGeometry.ny, 200);
  for (int r = 0; r < kGeometry.ny; ++r)
    for (int j = 0; j < kGeometry.nx; ++j) rows[r * pitch + 1 + 4 * j] = planar[r * kGeometry.nx + j];

  FramePower a(kGeometry), b(kGeometry);
  const float* fromPlanar = a.Of(Planar(planar));
  const float* fromRows =
      b.Of(PlaneSamples{PlaneView{rows.data(), kGeometry.ny, 4 * kGeometry.nx, pitch}, 1, 4});
  const size_t cells = static_cast<size_t>(kGeometry.ny) * kGeometry.nxc;
  double sum = 0.0;
  for (size_t i = 0; i < cells; ++i) {
    EXPECT_EQ(fromPlanar[i], fromRows[i]) << i;
    sum += fromPlanar[i];
  }
  EXPECT_GT(sum, 0.0);
  // The power of a frame, not a running mean: the same plane again gives the same values.
  std::vector<float> first(fromPlanar, fromPlanar + cells);
  std::vector<uint8_t> other = Plane(7);
  a.Of(Planar(other));
  const float* again = a.Of(Planar(planar));
  for (size_t i = 0; i < cells; ++i) EXPECT_EQ(again[i], first[i]) << i;
}

TEST(SpectrumAccumulator, AveragesFramePowersInDouble) {
  SpectrumAccumulator accumulator(kGeometry);
  const size_t cells = static_cast<size_t>(kGeometry.ny) * kGeometry.nxc;
  for (double v : accumulator.Average()) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(accumulator.Frames(), 0);

  FramePower power(kGeometry);
  std::vector<std::vector<float>> frames;
  for (int seed : {1, 2, 3}) {
    std::vector<uint8_t> p = Plane(seed);
    const float* f = accumulator.AddPlane(power, Planar(p));
    frames.emplace_back(f, f + cells);
  }
  // A power from elsewhere counts the same as a plane.
  accumulator.Add(frames[1].data());
  EXPECT_EQ(accumulator.Frames(), 4);
  const std::vector<double> average = accumulator.Average();
  ASSERT_EQ(average.size(), cells);
  for (size_t i = 0; i < cells; ++i) {
    const double expected =
        (static_cast<double>(frames[0][i]) + frames[1][i] + frames[2][i] + frames[1][i]) / 4.0;
    EXPECT_EQ(average[i], expected) << i;
  }
}

}  // namespace
}  // namespace zelkor
