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

// Frame `index` of a soft picture with grain that pans by `pan` samples a frame; the wave
// (amplitude in 8-bit levels) where `mask` says, fixed on the screen or, with `carried`,
// moving with the picture as its own detail would.
struct Scene {
  int bits = 8;
  double amplitude = 10.0;
  Mask mask;
  double panX = 2.0, panY = 1.0;
  bool carried = false;
  unsigned seed = 7;
};

TestPlane Picture(const Scene& s, int index, bool withWave = true) {
  TestPlane p(kWidth, kHeight, s.bits);
  std::mt19937 rng(s.seed * 131 + unsigned(index));
  std::normal_distribution<double> grain(0.0, 3.0);
  const double scale = std::ldexp(1.0, s.bits - 8);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double u = (x - s.panX * index) / kWidth, v = (y - s.panY * index) / kHeight;
      double value = 120 + 40 * std::sin(7.0 * u + 2.0 * std::cos(5.0 * v)) +
                     25 * std::cos(11.0 * v - 3.0 * u) + grain(rng);
      const double wu = s.carried ? u : double(x) / kWidth, wv = s.carried ? v : double(y) / kHeight;
      if (withWave && s.mask)
        value += s.amplitude * s.mask(wu, wv) * std::cos(kTwoPi * (kCyclesX * wu + kCyclesY * wv) + 0.7);
      p.samples[size_t(y) * p.pitch + x] =
          uint16_t(std::clamp(std::lround(value * scale), 0L, long(MaxSample(s.bits))));
    }
  return p;
}

// Frame 2 of the scene, with frames 0, 1, 3 and 4 as its neighbours.
struct Frames {
  explicit Frames(const Scene& s) : frame(Picture(s, 2)), clean(Picture(s, 2, false)) {
    for (int i : {0, 1, 3, 4}) others.push_back(Picture(s, i));
    for (TestPlane& o : others) views.push_back(o.View());
  }
  WaveNeighbours Neighbours() const { return WaveNeighbours{views.data(), offsets, 4}; }
  TestPlane frame, clean;
  std::vector<TestPlane> others;
  std::vector<WavePlane> views;
  const int offsets[4] = {-2, -1, 1, 2};
};

struct Outcome {
  bool written = false;
  WaveReport report{};
};

Outcome Remove(TestPlane& plane, WaveFrequency wave, bool regions = true,
               const WaveNeighbours& neighbours = WaveNeighbours()) {
  WaveRemover remover;
  WaveOptions options;
  options.regions = regions;
  EXPECT_TRUE(remover.Build(kWidth, kHeight, 1, options));
  Outcome o;
  o.written = remover.Process(plane.View(), &wave, 1, false, &o.report, neighbours);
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
  double panX, panY;  // samples a frame; 0, 0: a still shot
  // A part of the plane the wave does not reach at all.
  std::function<bool(double, double)> clean;
  // Whether the tiles across the picture take it already (then no neighbours are needed
  // to move it to its region).
  bool acrossToo = false;
};

TEST(WaveRegion, WavesInPartOfThePictureAreRemovedThereAlone) {
  const Mask band = [](double, double v) { return Ramp((0.17 - std::fabs(v - 0.25)) / 0.05); };
  const Mask top = [](double, double v) { return Ramp((0.5 - v) / 0.06 + 0.5); };
  const Mask corner = [](double u, double v) { return Ramp((u - 0.55) / 0.15) * Ramp((v - 0.45) / 0.15); };
  const auto below = [](double, double v) { return v > 0.55; };
  const RegionCase cases[] = {
      {"band a quarter down, pan", band, 8, 2.0, 1.0, below},
      {"band a quarter down, still", band, 8, 0.0, 0.0, below},
      {"top half, soft edge, 10-bit pan", top, 10, -1.5, 2.0, [](double, double v) { return v > 0.7; }},
      {"corner patch, pan", corner, 8, 3.0, 0.0, [](double u, double) { return u < 0.4; }},
      {"corner patch, still", corner, 8, 0.0, 0.0, [](double u, double) { return u < 0.4; }},
      {"bottom 40 %, still", [](double, double v) { return Ramp((v - 0.6) / 0.04); }, 8, 0.0, 0.0,
       [](double, double v) { return v < 0.45; }, true},
  };
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.bits = c.bits;
    scene.mask = c.mask;
    scene.panX = c.panX;
    scene.panY = c.panY;
    const Frames frames(scene);
    const TestPlane& input = frames.frame;
    TestPlane plane = input;
    // The frequency as the clip's search hands it over: a little off.
    const WaveFrequency asked{kCyclesX + 0.08, kCyclesY - 0.06};
    // Without the neighbouring frames nothing tells the wave from a moving patch of detail,
    // unless the tiles take it across the picture: then it goes to its region all the same.
    TestPlane alone = input;
    const Outcome withoutNeighbours = Remove(alone, asked);
    EXPECT_EQ(withoutNeighbours.written, c.acrossToo);
    EXPECT_EQ(withoutNeighbours.report.region.removed, c.acrossToo);
    const Outcome o = Remove(plane, asked, true, frames.Neighbours());
    ASSERT_TRUE(o.written);
    EXPECT_EQ(o.report.verdict, WaveVerdict::Removed);
    EXPECT_TRUE(o.report.region.removed);
    const WaveRegion& r = o.report.region;
    auto dirty = [&](int x, int y) { return c.mask((x + 0.5) / kWidth, (y + 0.5) / kHeight) > 0.0; };
    const double before = PsnrWhere(input, frames.clean, dirty),
                 after = PsnrWhere(plane, frames.clean, dirty);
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
    // Where the taper reaches but the wave never was (just beyond a soft edge), little of
    // the wave is painted in: the envelope's coarse grid alone spread it there.
    const auto nearby = [&](int x, int y) {
      return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1 && !dirty(x, y);
    };
    const double kept = PsnrWhere(plane, input, nearby);
    std::printf("[ region   ] %s: %.1f dB against the input where the taper reaches and the wave is not\n",
                c.name, kept);
    EXPECT_GE(kept, 54.0);
  }
}

// A wave the tiles accept across the picture: with or without the region path and
// neighbours, the same bytes.
TEST(WaveRegion, AWaveAcrossThePictureKeepsItsPathToTheByte) {
  for (int bits : {8, 10}) {
    SCOPED_TRACE(bits);
    Scene scene;
    scene.bits = bits;
    scene.amplitude = 8.0;
    scene.mask = [](double, double) { return 1.0; };
    const Frames frames(scene);
    TestPlane withRegions = frames.frame, without = frames.frame;
    const WaveFrequency f{kCyclesX + 0.03, kCyclesY};
    const Outcome a = Remove(withRegions, f, true, frames.Neighbours()), b = Remove(without, f, false);
    ASSERT_TRUE(a.written);
    EXPECT_FALSE(a.report.region.removed);
    EXPECT_EQ(withRegions.samples, without.samples);
    EXPECT_EQ(a.report.amplitude, b.report.amplitude);
  }
}

// Detail offered as a wave: a sine patch that moves with the picture, sharp stripes in part
// of the picture (at their fundamental and off it), bricks over all of it, still and
// panning (a sine patch in a still shot is, frame after frame, a wave in part of the
// picture: it is not among them). The region path must take none of it: what the plane-wide path did before
// is all that may happen.
TEST(WaveRegion, PictureTextureGetsNoRegion) {
  struct Texture {
    const char* name;
    std::function<double(double, double)> pattern;  // at picture coordinates (samples)
    WaveFrequency offered;
  };
  auto sinePatch = [](double x, double y) {
    return x > 0.3 * kWidth && x < 0.75 * kWidth && y > 0.2 * kHeight && y < 0.7 * kHeight
               ? 20.0 * std::cos(kTwoPi * (kCyclesX * x / kWidth + kCyclesY * y / kHeight))
               : 0.0;
  };
  auto stripes = [](double x, double y) {
    // Thin dark lines every 9 samples in the right half, over a soft picture.
    const int c = int(std::floor(x)), r = int(std::floor(y));
    return c > kWidth / 2 && r > 20 && r < 170 && ((c % 9) + 9) % 9 < 2 ? -40.0 : 0.0;
  };
  auto bricks = [](double x, double y) {
    const int r = int(std::floor(y)) + 1000, c = int(std::floor(x)) + 1000;
    const int shift = (r / 16) % 2 ? 16 : 0;
    return (r % 16 < 2 || (c + shift) % 32 < 2) ? -35.0 : 0.0;
  };
  const Texture textures[] = {
      {"sine patch", sinePatch, {kCyclesX, kCyclesY}},
      {"stripes at their fundamental", stripes, {kWidth / 9.0, 0.0}},
      {"stripes' second harmonic", stripes, {2 * kWidth / 9.0, 0.0}},
      {"stripes, tilted offer", stripes, {kWidth / 9.0, 3.2}},
      {"bricks, joints", bricks, {kWidth / 32.0, kHeight / 32.0}},
      {"bricks, joints the other way", bricks, {kWidth / 32.0, -kHeight / 32.0}},
      {"bricks, courses", bricks, {2 * kWidth / 32.0, kHeight / 32.0}},
  };
  for (const Texture& t : textures)
    for (bool still : {false, true}) {
      if (still && t.pattern.target<decltype(sinePatch)>()) continue;
      SCOPED_TRACE(std::string(t.name) + (still ? ", still" : ", pan"));
      Scene scene;
      scene.amplitude = 0.0;
      if (still) scene.panX = scene.panY = 0.0;
      Frames frames(scene);
      // The detail moves with the picture.
      auto add = [&](TestPlane& p, int index) {
        for (int y = 0; y < kHeight; ++y)
          for (int x = 0; x < kWidth; ++x) {
            uint16_t& s = p.samples[size_t(y) * p.pitch + x];
            const double v = t.pattern(x - scene.panX * index, y - scene.panY * index);
            s = uint16_t(std::clamp(long(s) + std::lround(v), 0L, 255L));
          }
      };
      add(frames.frame, 2);
      const int indices[4] = {0, 1, 3, 4};
      for (int i = 0; i < 4; ++i) add(frames.others[i], indices[i]);
      TestPlane withRegions = frames.frame, without = frames.frame;
      const Outcome a = Remove(withRegions, t.offered, true, frames.Neighbours());
      Remove(without, t.offered, false);
      EXPECT_FALSE(a.report.region.removed)
          << a.report.region.count << " tiles, " << a.report.region.phaseRms;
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
  // One tile, dilated: one around its centre, falling to nothing at the ends of the
  // neighbours' spans, where the taper's reach ends.
  const TileSet one = DilateTiles(WithTile(0, 8, 3, 2), 8, 6);
  EXPECT_EQ(TileCount(one), 9);
  ASSERT_TRUE(taper.Set(one, x, y));
  EXPECT_EQ(taper.x0, x.Lo(2));
  EXPECT_EQ(taper.x1, x.Hi(4));
  EXPECT_EQ(taper.y0, y.Lo(1));
  EXPECT_EQ(taper.y1, y.Hi(3));
  ASSERT_TRUE(taper.Row(int(y.Centre(2)), row.data()));
  EXPECT_NEAR(row[int(x.Centre(3))], 1.0, 1e-9);
  EXPECT_GT(row[x.Lo(2)], 0.0);
  EXPECT_LT(row[x.Lo(2)], 1e-2);
  EXPECT_GT(row[x.Hi(4) - 1], 0.0);
  EXPECT_LT(row[x.Hi(4) - 1], 1e-2);
  EXPECT_EQ(x.Window(2, x.Lo(2) - 1), 0.0);
  EXPECT_EQ(x.Window(4, x.Hi(4)), 0.0);
  EXPECT_FALSE(taper.Row(y.Hi(3), row.data()));
}

// Planes and neighbours that would break the numbers: flat, clipped, 16-bit extremes,
// frequencies at the plane's limits or not finite, neighbours of another size or depth.
// Nothing crashes, every sample stays in range, and an unwritten plane is unchanged.
TEST(WaveRegion, BadPlanesAndNeighboursBreakNothing) {
  struct Bad {
    const char* name;
    int bits;
    std::function<int(int, int)> sample;
    WaveFrequency wave;
    bool otherSize;
  };
  const int top16 = MaxSample(16);
  const Bad cases[] = {
      {"flat", 8, [](int, int) { return 128; }, {30.3, -12.6}, false},
      {"all black", 8, [](int, int) { return 0; }, {30.3, -12.6}, false},
      {"clipped stripes", 16, [&](int x, int) { return x % 3 ? top16 : 0; }, {kWidth / 3.0, 0.0}, false},
      {"at the column limit",
       8,
       [](int x, int y) { return (x * 7 + y * 3) % 256; },
       {kWidth / 2.0 - 0.5, 0.0},
       false},
      {"not finite", 10, [](int x, int y) { return (x ^ y) & 1023; }, {NAN, INFINITY}, false},
      {"neighbours of another size", 8, [](int x, int y) { return (x * y) % 256; }, {30.3, -12.6}, true},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlane plane(kWidth, kHeight, c.bits);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) plane.samples[size_t(y) * plane.pitch + x] = uint16_t(c.sample(x, y));
    if (c.otherSize) {
      // A real band, so that the neighbours are asked.
      Scene scene;
      scene.mask = [](double, double v) { return Ramp((0.17 - std::fabs(v - 0.25)) / 0.05); };
      plane = Picture(scene, 2);
    }
    const TestPlane original = plane;
    TestPlane near(c.otherSize ? kWidth / 2 : kWidth, kHeight, c.bits);
    const WavePlane views[2] = {near.View(), near.View()};
    const int offsets[2] = {-2, 2};
    const Outcome o = Remove(plane, c.wave, true, WaveNeighbours{views, offsets, 2});
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) ASSERT_LE(plane.At(x, y), MaxSample(c.bits));
    if (!o.written) {
      EXPECT_EQ(plane.samples, original.samples);
    }
    EXPECT_FALSE(std::isnan(o.report.amplitude));
    EXPECT_FALSE(std::isnan(o.report.region.phaseRms));
  }
}

}  // namespace
}  // namespace zelkor::test
