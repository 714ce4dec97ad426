// Waves in part of the picture: found on the region map, removed there through the taper,
// every sample beyond the taper untouched; waves across the picture keep the path they
// had; picture texture gets no region.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "filters/wave/wave_remover.h"
#include "filters/wave/wave_taper.h"
#include "tests/filters/wave/wave_test_clip.h"

namespace zelkor::test {
namespace {

constexpr int kWidth = 256, kHeight = 192;
constexpr double kCyclesX = 30.3, kCyclesY = -12.6;
constexpr double kTwoPi = 6.283185307179586;

// Where a wave is, 0..1, at (x, y) in fractions of the plane.
using Mask = std::function<double(double, double)>;

double Ramp(double v) { return std::clamp(v, 0.0, 1.0); }

// A soft picture with grain; the wave (amplitude in 8-bit levels) where `mask` says.
TestPlane Picture(int bits, double amplitude, const Mask& mask, unsigned seed, bool withWave = true) {
  TestPlane p(kWidth, kHeight, bits);
  std::mt19937 rng(seed);
  std::normal_distribution<double> grain(0.0, 3.0);
  const double scale = std::ldexp(1.0, bits - 8);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double u = double(x) / kWidth, v = double(y) / kHeight;
      double s = 120 + 40 * std::sin(7.0 * u + 2.0 * std::cos(5.0 * v)) + 25 * std::cos(11.0 * v - 3.0 * u) +
                 grain(rng);
      if (withWave && mask)
        s += amplitude * mask(u, v) * std::cos(kTwoPi * (kCyclesX * u + kCyclesY * v) + 0.7);
      p.samples[size_t(y) * p.pitch + x] =
          uint16_t(std::clamp(std::lround(s * scale), 0L, long(MaxSample(bits))));
    }
  return p;
}

struct Outcome {
  bool written = false;
  WaveReport report{};
};

Outcome Remove(TestPlane& plane, WaveFrequency wave, bool regions = true) {
  WaveRemover remover;
  WaveOptions options;
  options.regions = regions;
  EXPECT_TRUE(remover.Build(kWidth, kHeight, 1, options));
  Outcome o;
  o.written = remover.Process(plane.View(), &wave, 1, false, &o.report);
  return o;
}

// PSNR over the samples where `inside` holds.
double PsnrWhere(const TestPlane& a, const TestPlane& b, const std::function<bool(int, int)>& inside) {
  double sum = 0;
  long n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (inside(x, y)) {
        const double d = double(a.At(x, y)) - b.At(x, y);
        sum += d * d;
        ++n;
      }
  const double peak = MaxSample(a.bits);
  return sum == 0 ? INFINITY : 10 * std::log10(peak * peak * n / sum);
}

struct RegionCase {
  const char* name;
  Mask mask;
  int bits;
  // A part of the plane the wave does not reach at all.
  std::function<bool(double, double)> clean;
};

TEST(WaveRegion, WavesInPartOfThePictureAreRemovedThereAlone) {
  const RegionCase cases[] = {
      {"band a quarter down", [](double, double v) { return Ramp((0.17 - std::fabs(v - 0.25)) / 0.05); }, 8,
       [](double, double v) { return v > 0.55; }},
      {"top half, soft edge", [](double, double v) { return Ramp((0.5 - v) / 0.06 + 0.5); }, 10,
       [](double, double v) { return v > 0.7; }},
      {"corner patch", [](double u, double v) { return Ramp((u - 0.55) / 0.15) * Ramp((v - 0.45) / 0.15); },
       8, [](double u, double) { return u < 0.4; }},
  };
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TestPlane input = Picture(c.bits, 10.0, c.mask, 7);
    const TestPlane clean = Picture(c.bits, 10.0, c.mask, 7, false);
    TestPlane plane = input;
    // The frequency as the clip's search hands it over: a little off.
    const Outcome o = Remove(plane, WaveFrequency{kCyclesX + 0.08, kCyclesY - 0.06});
    ASSERT_TRUE(o.written);
    EXPECT_EQ(o.report.verdict, WaveVerdict::Removed);
    EXPECT_TRUE(o.report.region.removed);
    const WaveRegion& r = o.report.region;
    auto dirty = [&](int x, int y) { return c.mask((x + 0.5) / kWidth, (y + 0.5) / kHeight) > 0.0; };
    const double before = PsnrWhere(input, clean, dirty), after = PsnrWhere(plane, clean, dirty);
    std::printf("[ region   ] %s: %.1f -> %.1f dB where the wave is; taper %d..%d x %d..%d, %d tiles\n",
                c.name, before, after, r.x0, r.x1, r.y0, r.y1, r.count);
    EXPECT_GE(after - before, 12.0);
    // Beyond the taper every sample is the input's; where the wave never was, the output
    // stays close to it.
    long changedOutside = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if ((x < r.x0 || x >= r.x1 || y < r.y0 || y >= r.y1) && plane.At(x, y) != input.At(x, y))
          ++changedOutside;
    EXPECT_EQ(changedOutside, 0);
    EXPECT_LT(double(r.x1 - r.x0) * (r.y1 - r.y0), 0.9 * kWidth * kHeight);
    EXPECT_GE(PsnrWhere(plane, input,
                        [&](int x, int y) { return c.clean((x + 0.5) / kWidth, (y + 0.5) / kHeight); }),
              55.0);
  }
}

TEST(WaveRegion, AWaveAcrossThePictureKeepsItsPathToTheByte) {
  for (int bits : {8, 10}) {
    SCOPED_TRACE(bits);
    const TestPlane input = Picture(
        bits, 8.0, [](double, double) { return 1.0; }, 3);
    TestPlane withRegions = input, without = input;
    const WaveFrequency f{kCyclesX + 0.03, kCyclesY};
    const Outcome a = Remove(withRegions, f, true), b = Remove(without, f, false);
    ASSERT_TRUE(a.written);
    EXPECT_FALSE(a.report.region.removed);
    EXPECT_EQ(withRegions.samples, without.samples);
    EXPECT_EQ(a.report.amplitude, b.report.amplitude);
  }
}

// Texture offered as a wave: sharp stripes in part of the picture (at their fundamental
// and off it), bricks over all of it. The region path must take none of it: what the
// plane-wide path did before is all that may happen.
TEST(WaveRegion, PictureTextureGetsNoRegion) {
  struct Texture {
    const char* name;
    std::function<double(int, int)> pattern;
    WaveFrequency offered;
  };
  auto stripes = [](int x, int y) {
    // Thin dark lines every 9 samples in the right half, over a soft picture.
    return x > kWidth / 2 && y > 20 && y < 170 && x % 9 < 2 ? -40.0 : 0.0;
  };
  auto bricks = [](int x, int y) {
    const int row = y / 16, shift = row % 2 ? 16 : 0;
    return (y % 16 < 2 || (x + shift) % 32 < 2) ? -35.0 : 0.0;
  };
  const Texture textures[] = {
      {"stripes at their fundamental", stripes, {kWidth / 9.0, 0.0}},
      {"stripes' second harmonic", stripes, {2 * kWidth / 9.0, 0.0}},
      {"stripes, tilted offer", stripes, {kWidth / 9.0, 3.2}},
      {"bricks, joints", bricks, {kWidth / 32.0, kHeight / 32.0}},
      {"bricks, joints the other way", bricks, {kWidth / 32.0, -kHeight / 32.0}},
      {"bricks, courses", bricks, {2 * kWidth / 32.0, kHeight / 32.0}},
  };
  for (const Texture& t : textures) {
    SCOPED_TRACE(t.name);
    TestPlane input = Picture(8, 0.0, nullptr, 11);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint16_t& s = input.samples[size_t(y) * input.pitch + x];
        s = uint16_t(std::clamp(long(s) + std::lround(t.pattern(x, y)), 0L, 255L));
      }
    TestPlane withRegions = input, without = input;
    const Outcome a = Remove(withRegions, t.offered, true);
    Remove(without, t.offered, false);
    EXPECT_FALSE(a.report.region.removed) << a.report.region.count << " tiles, " << a.report.region.phaseRms;
    EXPECT_EQ(withRegions.samples, without.samples);
  }
}

TEST(WaveRegion, TheTaperIsAPartitionOfUnityAndEndsOneTileBeyondTheRegion) {
  const TileAxis x(8, 250), y(6, 190);
  WaveTaper taper;
  taper.Build(250, kMaxRegionTiles);
  // Every tile: weight one everywhere.
  TileSet all = 0;
  for (int ty = 0; ty < 6; ++ty)
    for (int tx = 0; tx < 8; ++tx) all = WithTile(all, 8, tx, ty);
  ASSERT_TRUE(taper.Set(all, x, y));
  std::vector<double> row(250);
  for (int r : {0, 50, 189}) {
    ASSERT_TRUE(taper.Row(r, row.data()));
    for (double w : row) EXPECT_NEAR(w, 1.0, 1e-12);
  }
  // One tile, dilated: one around its centre, zero beyond the neighbours' spans.
  const TileSet one = DilateTiles(WithTile(0, 8, 3, 2), 8, 6);
  EXPECT_EQ(TileCount(one), 9);
  ASSERT_TRUE(taper.Set(one, x, y));
  EXPECT_EQ(taper.x0, x.Lo(2));
  EXPECT_EQ(taper.x1, x.Hi(4));
  EXPECT_EQ(taper.y0, y.Lo(1));
  EXPECT_EQ(taper.y1, y.Hi(3));
  ASSERT_TRUE(taper.Row(int(y.Centre(2)), row.data()));
  EXPECT_NEAR(row[int(x.Centre(3))], 1.0, 1e-9);
  EXPECT_EQ(row[x.Lo(2) - 1], 0.0);
  EXPECT_EQ(row[x.Hi(4)], 0.0);
  EXPECT_FALSE(taper.Row(y.Hi(3), row.data()));
}

}  // namespace
}  // namespace zelkor::test
