// The frame server's ZelkorSubtract: the wave list that carries its waves exactly, its
// refusals through the environment, and its work on every planar format (the plane with
// the wave rewritten, every other plane and the source frame left byte for byte).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "filters/wave/wave_subtract_clip.h"
#include "frameserver/environment.h"
#include "core/frame.h"
#include "frameserver/memory_clip.h"
#include "core/pixel_format.h"
#include "frameserver/script_error.h"
#include "tests/support/comma_locale.h"
#include "tests/support/error_message.h"
#include "tests/support/video_info.h"

namespace zelkor {
namespace {

using test_support::MakeInfo;

TEST(WaveListTest, CarriesEveryDoubleExactly) {
  // The planes run 0, 2, 1, so a list that came back sorted would fail. The values are ones that
  // short decimals lose: -3/7 has no finite decimal form, and 1e-7 is small enough to call for an
  // exponent.
  const std::vector<PlaneWave> waves = {
      {0, {40.52, -30.27}}, {2, {0.1, 1e-7}}, {1, {-3.0 / 7.0, 123.456789012345678}}};
  std::vector<PlaneWave> back;
  ASSERT_EQ(ParseWaveList(FormatWaveList(waves), back), "");
  ASSERT_EQ(back.size(), waves.size());
  for (size_t k = 0; k < waves.size(); ++k) {
    EXPECT_EQ(back[k].plane, waves[k].plane);
    // Compares the bytes of the doubles, so a difference in the last bit fails where a tolerance
    // would hide it.
    EXPECT_EQ(std::memcmp(&back[k].frequency, &waves[k].frequency, sizeof(WaveFrequency)), 0) << k;
  }
  // `back` still holds the three waves from above: an empty list is valid and must also clear what
  // the caller passed in.
  EXPECT_EQ(ParseWaveList("", back), "");
  EXPECT_TRUE(back.empty());
  // Two spaces between waves, an unknown plane letter, an infinite frequency, a hexadecimal number
  // with no plane, a leading space. Any non-empty return counts as a refusal; its wording is not
  // checked here.
  for (const char* bad : {"1:2:y  3:4:u", "1:2:q", "1:inf:y", "0x10:2", " 1:2"}) {
    SCOPED_TRACE(bad);
    EXPECT_NE(ParseWaveList(bad, back), "");
  }
}

TEST(WaveListTest, ReadsDecimalPointsUnderADecimalCommaLocale) {
  const test_support::CommaNumericLocale comma;
  if (comma.Name().empty())
    GTEST_SKIP() << "no locale with a decimal comma is installed (scripts/install-deps makes de_DE.UTF-8)";
  std::vector<PlaneWave> back;
  ASSERT_EQ(ParseWaveList("40.5:-30.25:y 0.125:7:v", back), "");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].frequency.cyclesX, 40.5);
  EXPECT_EQ(back[0].frequency.cyclesY, -30.25);
  EXPECT_EQ(back[1].plane, 2);
  EXPECT_EQ(back[1].frequency.cyclesX, 0.125);
  // The locale's own comma must stay refused, so that a list means the same under every locale.
  EXPECT_NE(ParseWaveList("40,5:-30:y", back), "");
  // Written in that locale too, the list reads back to the same doubles.
  const std::vector<PlaneWave> waves = {{0, {40.52, -30.27}}, {1, {-3.0 / 7.0, 0.1}}};
  // Up to 17 significant digits, enough to restore any double: 40.52 needs them all, while -30.27
  // is written without trailing zeros.
  EXPECT_EQ(FormatWaveList(waves), "40.520000000000003:-30.27:y -0.42857142857142855:0.10000000000000001:u");
  ASSERT_EQ(ParseWaveList(FormatWaveList(waves), back), "");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].frequency.cyclesX, -3.0 / 7.0);
}

// A smooth picture with a wave of 11.3 x -7.6 cycles on plane `wavePlane`.
PClip WavyClip(int pixelType, int wavePlane) {
  const VideoInfo vi = MakeInfo(pixelType, 96, 64, 1);
  const PixelFormat format = *DescribePixelType(pixelType);
  // Levels are set in 8-bit terms and shifted up to the format's depth: 100 becomes 400 at 10
  // bits.
  const int bytes = format.BytesPerSample(), shift = format.bitsPerSample - 8;
  FrameBytes frame;
  std::vector<uint8_t>* planes[3] = {&frame.y, &frame.u, &frame.v};
  for (int p = 0; p < format.PlaneCount(); ++p) {
    const int w = format.PlaneWidth(p, vi.width), h = format.PlaneHeight(p, vi.height);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The picture stays between 100 and 152 and the wave adds at most 12 either way, so
        // samples lie within 88 to 164 and never clip at any depth.
        double v = 100 + 30.0 * x / w + 20.0 * y / h + (x * 7 + y * 13) % 3;
        // Cycles are counted over this plane's own width and height, so a chroma plane 48 samples
        // wide also holds 11.3 of them.
        if (p == wavePlane) v += 12 * std::cos(2 * M_PI * (11.3 * x / w - 7.6 * y / h));
        const int sample = static_cast<int>(std::lround(v)) << shift;
        // Low byte first: 400 (0x190) is stored as 0x90, 0x01.
        for (int b = 0; b < bytes; ++b) planes[p]->push_back(static_cast<uint8_t>(sample >> (8 * b)));
      }
  }
  return MakeMemoryClip(vi, {frame});
}

TEST(WaveSubtractClipTest, RewritesThePlaneWithTheWaveAndNothingElseInEveryPlanarFormat) {
  struct Case {
    int pixelType;
    int plane;
  } cases[] = {
      {CS_YV12, 0},
      {SampledPlanarType(CS_SAMPLING_420, 10), 1},
      {SampledPlanarType(CS_SAMPLING_422, 8), 2},
      {SampledPlanarType(CS_SAMPLING_444, 16), 0},
      {SampledPlanarType(CS_SAMPLING_MONO, 12), 0},
  };
  for (const Case& c : cases) {
    const PixelFormat format = *DescribePixelType(c.pixelType);
    SCOPED_TRACE(format.Name());
    ScriptEnvironment env;
    RegisterWaveSubtract(&env);
    PClip source = WavyClip(c.pixelType, c.plane);
    const PlaneWave wave{c.plane, {11.3, -7.6}};
    // The string behind c_str() is a temporary that lives until this whole statement ends, thus
    // through the call that reads it.
    PClip filter = env.InvokeValues(kSubtractFunction, {AVSValue(source)},
                                    {{"waves", AVSValue(FormatWaveList({wave}).c_str())}})
                       .AsClip();
    const VideoInfo vi = source->GetVideoInfo();
    // Taken before the filter renders, as the reference for both the filtered planes and the later
    // check on the source.
    const FrameBytes before = BytesFromFrame(*source->GetFrame(0, &env), vi);
    const FrameBytes after = BytesFromFrame(*filter->GetFrame(0, &env), vi);
    const std::vector<uint8_t> FrameBytes::*planes[3] = {&FrameBytes::y, &FrameBytes::u, &FrameBytes::v};
    for (int p = 0; p < 3; ++p) {
      if (p == c.plane)
        EXPECT_NE(after.*planes[p], before.*planes[p]) << p;
      else
        EXPECT_EQ(after.*planes[p], before.*planes[p]) << p;
    }
    // The memory clip's own frame was copied, not written.
    EXPECT_EQ(BytesFromFrame(*source->GetFrame(0, &env), vi).*planes[c.plane], before.*planes[c.plane]);
    // Read after the single GetFrame on the filter, hence one removal. The cast to a reference
    // throws if the function returned another kind of clip.
    const auto& tally = dynamic_cast<const WaveSubtractClip&>(*filter).Tallies();
    ASSERT_EQ(tally.size(), 1u);
    EXPECT_EQ(tally[0].removed, 1);
  }
}

TEST(WaveSubtractClipTest, RefusesWhatItCannotRemoveNamingItself) {
  ScriptEnvironment env;
  RegisterWaveSubtract(&env);
  struct Case {
    int pixelType;
    const char* waves;
    const char* message;
  } cases[] = {
      {CS_YUY2, "10:5:y", "ZelkorSubtract: takes planar clips of 8 to 16 bits"},
      {CS_YV12, "10:five:y", "ZelkorSubtract: wave \"10:five:y\": \"five\" is not a number of cycles"},
      {SampledPlanarType(CS_SAMPLING_MONO, 8), "10:5:u", "has no plane u"},
      {CS_YV12, "48:5:y", "CX 48 is at or beyond the Nyquist limit of plane y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waves);
    const VideoInfo vi = MakeInfo(c.pixelType, 96, 64, 1);
    PClip source(new MemoryClip(vi, {AllocateFrame(vi)}));
    // No frame is requested: the refusal must come from the call that creates the filter.
    const std::string message = test_support::MessageOf<ScriptError>([&] {
      env.InvokeValues(kSubtractFunction, {AVSValue(source)}, {{"waves", AVSValue(c.waves)}});
    });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace zelkor
