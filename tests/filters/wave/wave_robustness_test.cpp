// Planes and frequencies that would break the numbers: whatever comes in, the remover
// never crashes, never writes a NaN or a sample out of range, and leaves a plane it
// cannot fit exactly as it was.
#include "filters/wave/wave_remover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "filters/wave/wave_estimate.h"
#include "tests/filters/wave/wave_test_clip.h"

namespace zelkor::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Hashes an integer into repeatable noise, so a row gives the same plane on each run. The shifts
// carry high bits down, which matters because callers keep a remainder: % 256 reads just the low
// eight bits.
uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  return x;
}

struct Trouble {
  const char* name;
  int width, height, bits;
  // Sample (x, y) of the plane.
  uint16_t (*sample)(int x, int y, int top);
  WaveFrequency wave;
  // True permits a change without demanding one; such a row must still keep its original samples
  // whenever Process returns false.
  bool mayChange;  // false: the plane must come back as it was
};

// clang-format off
const Trouble kTroubles[] = {
    {"flat", 64, 48, 8, [](int, int, int) -> uint16_t { return 77; }, {10.5, 7.25}, false},
    {"black", 64, 48, 8, [](int, int, int) -> uint16_t { return 0; }, {10.5, 7.25}, false},
    {"white at 16 bits", 64, 48, 16, [](int, int, int top) -> uint16_t { return uint16_t(top); }, {10.5, 7.25}, false},
    {"zero frequency", 64, 48, 8, [](int x, int y, int) -> uint16_t { return uint16_t(Mix(x * 131 + y) % 256); }, {0.0, 0.0}, false},
    {"NaN frequency", 64, 48, 8, [](int x, int y, int) -> uint16_t { return uint16_t(Mix(x * 131 + y) % 256); }, {kNaN, 3.0}, false},
    {"infinite frequency", 64, 48, 8, [](int x, int y, int) -> uint16_t { return uint16_t(Mix(x * 131 + y) % 256); }, {3.0, -kInf}, false},
    {"frequency of the sampling", 64, 48, 8, [](int x, int y, int) -> uint16_t { return uint16_t(100 + 50 * ((x + y) % 2)); }, {64.0, 0.0}, false},
    {"tiny", 1, 1, 8, [](int, int, int) -> uint16_t { return 9; }, {0.3, 0.2}, false},
    {"narrow", 15, 200, 8, [](int x, int y, int) -> uint16_t { return uint16_t((x * 40 + y * 3) % 256); }, {3.5, 20.0}, false},
    {"full swing wave at 16 bits", 96, 64, 16,
     [](int x, int y, int top) -> uint16_t {
       // The scaled cosine runs from 0 to top, so it needs no clamping. The divisors 96 and 64
       // repeat the row's size and must change with it, or the wave is no longer 10.5 x 7.25
       // cycles.
       return uint16_t(std::lround(top * (0.5 + 0.5 * std::cos(6.283185307179586 * (10.5 * x / 96.0 + 7.25 * y / 64.0)))));
     },
     {10.5, 7.25}, true},
    {"clipped wave at 8 bits", 96, 64, 8,
     [](int x, int y, int) -> uint16_t {
       // Swings from -272 to 528, so the crests and troughs are cut flat and the plane holds
       // harmonics besides the wave asked for.
       const double v = 128 + 400 * std::cos(6.283185307179586 * (10.5 * x / 96.0 - 7.25 * y / 64.0));
       return uint16_t(v < 0 ? 0 : v > 255 ? 255 : v);
     },
     {10.5, -7.25}, true},
    {"white noise at 12 bits", 96, 64, 12, [](int x, int y, int top) -> uint16_t { return uint16_t(Mix(x * 7919 + y * 31) % (top + 1)); }, {20.0, 9.0}, true},
    {"beyond Nyquist", 96, 64, 8, [](int x, int y, int) -> uint16_t { return uint16_t(Mix(x + y * 96) % 256); }, {300.7, -1e6}, true},
};
// clang-format on

TEST(WaveRemover, SurvivesTroublesomePlanes) {
  for (const Trouble& t : kTroubles) {
    SCOPED_TRACE(t.name);
    TestPlane plane(t.width, t.height, t.bits);
    const int top = MaxSample(t.bits);
    for (int y = 0; y < t.height; ++y)
      for (int x = 0; x < t.width; ++x) plane.samples[size_t(y) * plane.pitch + x] = t.sample(x, y, top);
    const std::vector<uint16_t> original = plane.samples;
    WaveRemover remover;
    ASSERT_TRUE(remover.Build(std::max(t.width, 1), std::max(t.height, 1), 1));
    // The refinement gets the bad frequencies too, NaN and infinity included, and whatever it
    // returns goes on to Process, so both calls are under test.
    const WaveFrequency clip = RefineCoarseFrequency(remover.Workspace(), plane.View(), t.wave);
    for (bool fields : {false, true}) {
      // Each pass starts from the same damaged plane, or the field pass would be handed what the
      // frame pass left behind.
      plane.samples = original;
      // A fit by fields reports a wave once per field, so one wave needs two reports; after a fit
      // over the frame only the first is read.
      WaveReport reports[2];
      const bool written = remover.Process(plane.View(), &clip, 1, fields, reports);
      for (int r = 0; r < (fields ? 2 : 1); ++r) {
        EXPECT_FALSE(std::isnan(reports[r].amplitude));
        EXPECT_FALSE(std::isnan(reports[r].significance));
      }
      if (!t.mayChange) {
        EXPECT_FALSE(written) << WaveVerdictName(reports[0].verdict);
      }
      if (!written) {
        EXPECT_EQ(plane.samples, original);
      }
      // Samples sit in 16-bit words whatever the depth, so a value such as 300 in an 8-bit plane
      // would be stored without complaint; this comparison is what catches it.
      for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) ASSERT_LE(plane.At(x, y), top);
      // Padding past each row is never written.
      for (int y = 0; y < t.height; ++y)
        for (int x = t.width; x < plane.pitch; ++x) ASSERT_EQ(plane.samples[size_t(y) * plane.pitch + x], 0);
    }
  }
}

// A full-swing wave is removed down to the rounding, not just lowered.
TEST(WaveRemover, RemovesAFullSwingWave) {
  // Sixteen bits leave room for a mean and an amplitude of 30000 each: values run from 0 to 60000,
  // nothing is clipped, and taking the wave out leaves a constant 30000.
  TestPlane plane(96, 64, 16);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x)
      plane.samples[size_t(y) * plane.pitch + x] = uint16_t(std::lround(
          30000 + 30000 * std::cos(6.283185307179586 * (10.5 * x / 96.0 + 7.25 * y / 64.0) + 0.4)));
  WaveRemover remover;
  ASSERT_TRUE(remover.Build(96, 64, 1));
  const WaveFrequency f{10.5, 7.25};
  WaveReport report;
  ASSERT_TRUE(remover.Process(plane.View(), &f, 1, false, &report));
  EXPECT_NEAR(report.amplitude, 30000, 30);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) ASSERT_NEAR(plane.At(x, y), 30000, 2) << x << "," << y;
}

// A request beyond what Build reserved is refused as a whole: one wave alone is within the limit,
// yet it is not removed either.
TEST(WaveRemover, RefusesMoreWavesThanItWasBuiltFor) {
  TestClip clip;
  clip.waves = {{40.5, -30.25, 12}, {20.5, 10.5, 12}};
  WaveRemover remover;
  ASSERT_TRUE(remover.Build(clip.width, clip.height, 1));
  TestPlane plane = RenderFrame(clip, 0, true);
  const std::vector<uint16_t> original = plane.samples;
  const WaveFrequency f[2] = {{40.5, -30.25}, {20.5, 10.5}};
  WaveReport reports[2];
  EXPECT_FALSE(remover.Process(plane.View(), f, 2, false, reports));
  // The report is filled in on refusal too, and too many waves share the verdict of a plane that
  // is too small.
  EXPECT_EQ(reports[1].verdict, WaveVerdict::PlaneTooSmall);
  EXPECT_EQ(plane.samples, original);
  WaveRemover unbuilt;
  EXPECT_FALSE(unbuilt.Process(plane.View(), f, 1, false, reports));
  EXPECT_FALSE(remover.Build(0, 10, 1));
  EXPECT_FALSE(remover.Build(10, 10, kMaxWaves + 1));
  // Each set breaks one field and keeps the defaults elsewhere, so each refusal is owed to that
  // field.
  WaveOptions badRadius, badShare, badTiles;
  badRadius.searchRadius = -1.0;
  // NaN compares false with every bound, so a plain check for values below or above a limit would
  // let it through.
  badShare.agreeingShare = std::numeric_limits<double>::quiet_NaN();
  badTiles.tilesX = 0;
  for (const WaveOptions& o : {badRadius, badShare, badTiles}) EXPECT_FALSE(remover.Build(64, 64, 1, o));
}

}  // namespace
}  // namespace zelkor::test
