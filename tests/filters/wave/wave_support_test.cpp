// Where a wave can be: the support the finder gives planes framed, cut and clipped as
// captures and edits make them, and the remover fitting and writing on it alone.
#include "filters/wave/wave_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <random>

#include "filters/wave/wave_remover.h"
#include "tests/filters/wave/wave_test_clip.h"

namespace zelkor::test {
namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// A textured picture at 8 bits (the generated clip's, 54 to 204), scaled to
// `bits`, with an off-grid wave of `amplitude` 8-bit levels added unless it is 0.
TestPlane Picture(int bits, double amplitude, int width = 384, int height = 288) {
  TestClip clip;
  clip.width = width;
  clip.height = height;
  TestPlane picture = RenderFrame(clip, 0, false);
  TestPlane out(width, height, bits);
  const double scale = std::ldexp(1.0, bits - 8);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double wave = amplitude * std::cos(kTwoPi * (37.3 * x / width - 21.6 * y / height) + 0.4);
      const double v = (picture.At(x, y) + wave) * scale;
      out.samples[size_t(y) * out.pitch + x] = static_cast<uint16_t>(std::clamp(std::lround(v), 0L, (1L << bits) - 1));
    }
  return out;
}

void Fill(TestPlane& p, int x0, int y0, int x1, int y1, int level) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) p.samples[size_t(y) * p.pitch + x] = static_cast<uint16_t>(level);
}

struct SupportCase {
  const char* name;
  int bits;
  std::function<void(TestPlane&)> make;  // on Picture(bits, 6)
  int x0, y0, x1, y1, deadRows;
  int low, high;  // -1: the format's end
};
void PrintTo(const SupportCase& c, std::ostream* out) { *out << c.name; }

class SupportOf : public ::testing::TestWithParam<SupportCase> {};

TEST_P(SupportOf, FramedCutAndClippedPictures) {
  const SupportCase& c = GetParam();
  TestPlane plane = Picture(c.bits, 6.0);
  if (c.make) c.make(plane);
  WaveSupportFinder finder;
  finder.Build(plane.width, plane.height);
  const WaveSupport s = finder.Find(plane.View(), false);
  EXPECT_EQ(s.x0, c.x0);
  EXPECT_EQ(s.y0, c.y0);
  EXPECT_EQ(s.x1, c.x1);
  EXPECT_EQ(s.y1, c.y1);
  EXPECT_EQ(s.deadRows, c.deadRows);
  EXPECT_EQ(s.low, c.low < 0 ? 0 : c.low);
  EXPECT_EQ(s.high, c.high < 0 ? MaxSample(c.bits) : c.high);
  EXPECT_GT(s.share, 0.0);
  EXPECT_LE(s.share, 1.0);
}

// Raises the picture's contrast around `mid` until part of it sits at the levels.
std::function<void(TestPlane&)> Clipped(double gain, int low, int high, double mid = -1.0) {
  return [=](TestPlane& p) {
    const double centre = mid < 0.0 ? 0.5 * (low + high) : mid;
    for (uint16_t& v : p.samples)
      v = static_cast<uint16_t>(std::clamp(std::lround(centre + gain * (v - centre)), long(low), long(high)));
  };
}

INSTANTIATE_TEST_SUITE_P(
    Planes, SupportOf,
    ::testing::Values(
        SupportCase{"picture", 8, nullptr, 0, 0, 384, 288, 0, -1, -1},
        SupportCase{"capture_borders_black", 8,
                    [](TestPlane& p) {
                      Fill(p, 0, 0, 384, 8, 16);
                      Fill(p, 0, 278, 384, 288, 16);
                      Fill(p, 0, 0, 12, 288, 16);
                      Fill(p, 366, 0, 384, 288, 16);
                    },
                    12, 8, 366, 278, 0, -1, -1},
        // A codec rings a few columns past the border's edge.
        SupportCase{"border_with_codec_ringing", 8,
                    [](TestPlane& p) {
                      Fill(p, 0, 0, 16, 288, 16);
                      for (int y = 0; y < p.height; ++y)
                        for (int x = 11; x < 16; ++x)
                          p.samples[size_t(y) * p.pitch + x] = static_cast<uint16_t>(16 + (x + 3 * y) % (x - 6));
                    },
                    16, 0, 384, 288, 0, -1, -1},
        SupportCase{"pillarbox_grey_10bit", 10,
                    [](TestPlane& p) {
                      Fill(p, 0, 0, 48, 288, 400);
                      Fill(p, 336, 0, 384, 288, 400);
                    },
                    48, 0, 336, 288, 0, -1, -1},
        // Bars of another level than the side borders: the columns are judged between them.
        SupportCase{"letterbox_and_side_borders", 8,
                    [](TestPlane& p) {
                      Fill(p, 0, 0, 384, 36, 0);
                      Fill(p, 0, 252, 384, 288, 0);
                      Fill(p, 0, 36, 10, 252, 16);
                    },
                    10, 36, 384, 252, 0, -1, -1},
        // A flat picture under a wave along x alone: its columns are flat, one by one, but
        // drift level by level, with no step to a picture: no border.
        SupportCase{"flat_picture_slow_wave", 8,
                    [](TestPlane& p) {
                      for (int y = 0; y < p.height; ++y)
                        for (int x = 0; x < p.width; ++x)
                          p.samples[size_t(y) * p.pitch + x] =
                              static_cast<uint16_t>(std::lround(120 + 5 * std::cos(kTwoPi * 2.3 * x / p.width)));
                    },
                    0, 0, 384, 288, 0, -1, -1},
        SupportCase{"dropout_rows", 8, [](TestPlane& p) { Fill(p, 0, 140, 384, 143, 16); }, 0, 0, 384, 288, 3,
                    -1, -1},
        SupportCase{"head_switching", 8,
                    [](TestPlane& p) {
                      std::mt19937 rng(7);
                      std::normal_distribution<double> noise(0.0, 14.0);
                      for (int y = 282; y < 288; ++y)
                        for (int x = 0; x < p.width; ++x)
                          p.samples[size_t(y) * p.pitch + x] =
                              static_cast<uint16_t>(std::clamp(std::lround(110 + noise(rng)), 20L, 230L));
                    },
                    0, 0, 384, 288, 6, -1, -1},
        SupportCase{"clipped_limited_8bit", 8, Clipped(4.0, 16, 235), 0, 0, 384, 288, 0, 16, 235},
        SupportCase{"clipped_limited_10bit", 10, Clipped(4.0, 64, 940), 0, 0, 384, 288, 0, 64, 940},
        // A camera's white clip at a level of its own, in full range 16 bits.
        SupportCase{"clipped_16bit_own_level", 16, Clipped(3.0, 0, 61000), 0, 0, 384, 288, 0, -1, 61000}),
    [](const ::testing::TestParamInfo<SupportCase>& info) { return std::string(info.param.name); });

// The clip as tape and cameras make it: the wave added, the gain raised, the picture
// clipped. The remover must find the wave's true amplitude on what carries it, change no
// clipped sample, and come near the exact interference subtracted.
TEST(WaveSupport, AClippedPictureIsFittedOnWhatCarriesTheWaveAndItsClipsKept) {
  for (int bits : {8, 10}) {
    SCOPED_TRACE(bits);
    const double scale = std::ldexp(1.0, bits - 8), gain = 2.5, amplitude = 4.0;
    const int low = 16 * int(scale), high = 235 * int(scale);
    const TestPlane picture = Picture(bits, 0.0), waved = Picture(bits, amplitude);
    TestPlane dirty = waved, clean = picture;
    // Bright: the highlights clip, and some of the shadows.
    Clipped(gain, low, high, 100.0 * scale)(dirty);
    Clipped(gain, low, high, 100.0 * scale)(clean);
    int clipped = 0;
    for (int y = 0; y < dirty.height; ++y)
      for (int x = 0; x < dirty.width; ++x) clipped += dirty.At(x, y) == low || dirty.At(x, y) == high;
    ASSERT_GT(clipped, dirty.width * dirty.height / 10);  // a real share of it clipped

    TestPlane out = dirty;
    WaveRemover remover;
    ASSERT_TRUE(remover.Build(out.width, out.height, 1));
    const WaveFrequency wave{37.3, -21.6};
    WaveReport report;
    ASSERT_TRUE(remover.Process(out.View(), &wave, 1, false, &report));
    EXPECT_EQ(report.support.high, high);
    EXPECT_EQ(report.support.low, low);
    EXPECT_NEAR(report.amplitude, gain * amplitude * scale, 0.04 * gain * amplitude * scale);
    double error = 0.0;
    int carrying = 0;
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) {
        const int d = dirty.At(x, y);
        if (d == low || d == high) {
          ASSERT_EQ(out.At(x, y), d) << x << "," << y;
          continue;
        }
        error += std::pow(out.At(x, y) - double(clean.At(x, y)), 2);
        ++carrying;
      }
    // Against the clean picture, in 8-bit levels: the rounding of both (0.41) and what the
    // texture leaks into the fit; a fit that took the clipped samples for the wave's
    // absence leaves several levels.
    EXPECT_LT(std::sqrt(error / carrying) / scale, 1.0);
  }
}

// Borders and bars are never written; the wave comes out of the picture inside them, with
// fields too (the picture starting on an odd row).
TEST(WaveSupport, BordersAndBarsKeepEveryByteWhileTheWaveInsideIsRemoved) {
  for (bool fields : {false, true}) {
    SCOPED_TRACE(fields);
    TestPlane clean = Picture(8, 0.0), plane = Picture(8, 10.0);
    for (TestPlane* p : {&clean, &plane}) {
      Fill(*p, 0, 0, 384, 9, 16);
      Fill(*p, 0, 270, 384, 288, 16);
      Fill(*p, 0, 0, 40, 288, 16);
      Fill(*p, 350, 0, 384, 288, 16);
    }
    const TestPlane dirty = plane;
    WaveRemover remover;
    ASSERT_TRUE(remover.Build(plane.width, plane.height, 1));
    const WaveFrequency wave{37.3, -21.6};
    WaveReport reports[2];
    ASSERT_TRUE(remover.Process(plane.View(), &wave, 1, fields, reports));
    EXPECT_EQ(reports[0].support.x0, 40);
    EXPECT_EQ(reports[0].support.x1, 350);
    for (int y = 0; y < plane.height; ++y)
      for (int x = 0; x < plane.width; ++x)
        if (y < 9 || y >= 270 || x < 40 || x >= 350) {
          ASSERT_EQ(plane.At(x, y), 16) << x << "," << y;
        }
    // Reported in the whole plane's cycles.
    EXPECT_NEAR(reports[0].frequency.cyclesX, wave.cyclesX, 0.3);
    EXPECT_GT(Psnr(plane, clean), Psnr(dirty, clean) + 14.0);
  }
}

TEST(WaveSupport, APlaneWithNothingThatCanCarryAWaveIsLeftAlone) {
  TestPlane plane(128, 96, 8);
  std::fill(plane.samples.begin(), plane.samples.end(), uint16_t{235});
  Fill(plane, 0, 0, 128, 12, 16);
  const TestPlane before = plane;
  WaveRemover remover;
  ASSERT_TRUE(remover.Build(plane.width, plane.height, 1));
  const WaveFrequency wave{20.5, 9.5};
  WaveReport report;
  EXPECT_FALSE(remover.Process(plane.View(), &wave, 1, false, &report));
  EXPECT_EQ(report.verdict, WaveVerdict::NoSupport);
  EXPECT_EQ(plane.samples, before.samples);
}

}  // namespace
}  // namespace zelkor::test
