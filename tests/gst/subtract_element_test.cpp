// The element zelkorsubtract against the frame server's own ZelkorSubtract on every
// format it takes, its search of the first frames, and its refusals.
#include <cmath>
#include <string>
#include <vector>

#include "filters/wave/wave_list.h"
#include "filters/wave/wave_subtract_clip.h"
#include "frameserver/environment.h"
#include "core/pixel_format.h"
#include "tests/gst/gst_test_support.h"
#include "tests/plugin/plugin_test_support.h"

namespace zelkor {
namespace {

using gst_test::Harness;
using gst_test::Properties;

// The name serves the trace of a failing case; the tests work with the enum value.
struct Format {
  const char* name;
  GstVideoFormat gst;
};

const Format kFormats[] = {
    {"I420", GST_VIDEO_FORMAT_I420},           {"YV12", GST_VIDEO_FORMAT_YV12},
    {"Y41B", GST_VIDEO_FORMAT_Y41B},           {"Y42B", GST_VIDEO_FORMAT_Y42B},
    {"Y444", GST_VIDEO_FORMAT_Y444},           {"GRAY8", GST_VIDEO_FORMAT_GRAY8},
    {"I420_10LE", GST_VIDEO_FORMAT_I420_10LE}, {"I420_12LE", GST_VIDEO_FORMAT_I420_12LE},
    {"I422_10LE", GST_VIDEO_FORMAT_I422_10LE}, {"I422_12LE", GST_VIDEO_FORMAT_I422_12LE},
    {"Y444_10LE", GST_VIDEO_FORMAT_Y444_10LE}, {"Y444_12LE", GST_VIDEO_FORMAT_Y444_12LE},
    {"Y444_16LE", GST_VIDEO_FORMAT_Y444_16LE}, {"GRAY16_LE", GST_VIDEO_FORMAT_GRAY16_LE},
};

// Reads the depth of the first component and lets it stand for the whole format.
int BitsOf(GstVideoFormat f) { return GST_VIDEO_FORMAT_INFO_DEPTH(gst_video_format_get_info(f), 0); }

// Noise and an off-grid wave on luma, a weaker one on the first chroma plane, moving a
// little from frame to frame; at the format's depth, little-endian words above 8 bits.
FrameBytes WavyPicture(const GstVideoInfo& info, int frame) {
  const int bits = BitsOf(GST_VIDEO_INFO_FORMAT(&info));
  // Levels are written as for 8 bits and scaled up: at 10 bits the factor is 4, so the base level
  // of 120 becomes 480.
  const double scale = std::ldexp(1.0, bits - 8), pi = std::acos(-1.0);
  FrameBytes f;
  // The seed depends on the frame number (frame 2 starts at 7 + 62 = 69), so the noise differs
  // between frames while the wave goes on. The state runs on through the planes.
  uint32_t state = 7 + static_cast<uint32_t>(frame) * 31;
  for (int c = 0; c < static_cast<int>(GST_VIDEO_INFO_N_COMPONENTS(&info)); ++c) {
    const int w = GST_VIDEO_INFO_COMP_WIDTH(&info, c), h = GST_VIDEO_INFO_COMP_HEIGHT(&info, c);
    const int bytes = bits > 8 ? 2 : 1;
    std::vector<uint8_t>& plane = gst_test::PlaneOf(f, c);
    plane.resize(static_cast<size_t>(w) * h * bytes);
    const double amplitude = c == 0 ? 12 : c == 1 ? 6 : 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // A linear congruential step in uint32_t, where overflow wraps by definition. The noise is
        // taken from the upper half because the low bits of such a generator repeat after short
        // periods.
        state = state * 1664525u + 1013904223u;
        // The remainder 0 to 8 becomes noise from -4 to 4.
        const double noise = static_cast<double>((state >> 16) % 9) - 4.0;
        // 10.3 cycles across the plane and 6.6 down it, counted in the plane's own size. The phase
        // moves by a fifth of a cycle a frame, so frame 5 is back at the phase of frame 0.
        const double wave = amplitude * std::cos(2 * pi * (10.3 * x / w + 6.6 * y / h + 0.2 * frame));
        const double v = std::lround((120 + 20.0 * x / w + noise + wave) * scale);
        // On luma the sum stays between 104 and 156 in 8-bit levels, so the limits are not reached
        // and the wave is not clipped, which would add harmonics to it.
        const int sample = static_cast<int>(std::fmin(std::fmax(v, 0.0), std::ldexp(1.0, bits) - 1));
        // The offset is in bytes: at 10 bits and a width of 96, sample (1, 2) lies at (2 * 96 + 1)
        // * 2 = 386.
        const size_t at = (static_cast<size_t>(y) * w + x) * bytes;
        plane[at] = static_cast<uint8_t>(sample & 0xff);
        if (bytes == 2) plane[at + 1] = static_cast<uint8_t>(sample >> 8);
      }
  }
  return f;
}

// The frame server's ZelkorSubtract over the same frames.
std::vector<FrameBytes> FrameServerOutput(const GstVideoInfo& info, const std::vector<FrameBytes>& frames,
                                          const std::string& waves, bool fields = false) {
  VideoInfo vi = test_support::MakeInfo(0, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
  const GstVideoFormat f = GST_VIDEO_INFO_FORMAT(&info);
  const int bits = BitsOf(f);
  // The sampling is read off the size of the first chroma plane. For 96x64, a chroma width of 24
  // is 4:1:1 and 96 is 4:4:4; at 48 the height decides, 64 being 4:2:2 and 32 being 4:2:0. Mono is
  // tested first because it has no component 1 to measure.
  const int sampling =
      GST_VIDEO_INFO_N_COMPONENTS(&info) == 1                                  ? CS_SAMPLING_MONO
      : GST_VIDEO_INFO_COMP_WIDTH(&info, 1) * 4 == GST_VIDEO_INFO_WIDTH(&info) ? CS_SAMPLING_411
      : GST_VIDEO_INFO_COMP_WIDTH(&info, 1) == GST_VIDEO_INFO_WIDTH(&info)     ? CS_SAMPLING_444
      : GST_VIDEO_INFO_COMP_HEIGHT(&info, 1) == GST_VIDEO_INFO_HEIGHT(&info)   ? CS_SAMPLING_422
                                                                               : CS_SAMPLING_420;
  // 8-bit 4:2:0 has a constant of its own here, and the other types are built from sampling and
  // depth. I420 and YV12 both end up as CS_YV12, since FrameBytes keeps u and v apart by name and
  // not by their order in memory.
  vi.pixel_type = sampling == CS_SAMPLING_420 && bits == 8 ? CS_YV12 : SampledPlanarType(sampling, bits);
  ScriptEnvironment env;
  RegisterWaveSubtract(&env);
  const PClip source = MakeMemoryClip(vi, frames);
  std::vector<PlaneWave> parsed;
  // The waves come in the form the element's property takes. They are parsed and written out again
  // as the list handed to the function, so both filters start from the same text.
  EXPECT_EQ(ParseWaveList(waves, parsed), "");
  const std::string list = FormatWaveList(parsed);
  const PClip clip = env.InvokeValues(kSubtractFunction, {AVSValue(source)},
                                      {{"waves", AVSValue(list.c_str())}, {"fields", AVSValue(fields)}})
                         .AsClip();
  std::vector<FrameBytes> out;
  for (int n = 0; n < static_cast<int>(frames.size()); ++n)
    out.push_back(BytesFromFrame(*clip->GetFrame(n, &env), vi));
  return out;
}

TEST(SubtractElement, EqualsTheFrameServersRemoverOnEveryFormatAtOneAndFourThreads) {
  const std::string waves = "10.3:6.6 5.15:3.3:u";
  for (const Format& format : kFormats) {
    const GstVideoInfo info = gst_test::InfoOf(format.gst, 96, 64);
    std::vector<FrameBytes> frames;
    for (int i = 0; i < 6; ++i) frames.push_back(WavyPicture(info, i));
    // Gray has no u plane, and a wave on it would be refused, as the last test shows; the gray
    // formats get the luma wave alone.
    const std::string given = GST_VIDEO_INFO_N_COMPONENTS(&info) == 1 ? "10.3:6.6" : waves;
    // Worked out once per format and compared with both thread counts, so the result may not
    // depend on the number of threads either.
    const std::vector<FrameBytes> expected = FrameServerOutput(info, frames, given);
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(format.name) + ", threads " + std::to_string(threads));
      const std::vector<FrameBytes> got = gst_test::RunFrames(
          "zelkorsubtract", {{"waves", given}, {"threads", std::to_string(threads)}}, info, frames);
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].y, expected[i].y) << "frame " << i;
        EXPECT_EQ(got[i].u, expected[i].u) << "frame " << i;
        EXPECT_EQ(got[i].v, expected[i].v) << "frame " << i;
      }
      // Equality alone would also hold if both filters passed the frames through untouched.
      EXPECT_NE(got[0].y, frames[0].y);  // the wave was taken out
    }
  }
}

// fields=auto fits the fields apart exactly when the caps say the frames interleave two.
TEST(SubtractElement, FitsTheFieldsApartAsTheInterlaceModeAndTheFieldsPropertySay) {
  const struct {
    GstVideoInterlaceMode mode;
    const char* fields;
    bool apart;
  } cases[] = {{GST_VIDEO_INTERLACE_MODE_PROGRESSIVE, "auto", false},
               {GST_VIDEO_INTERLACE_MODE_INTERLEAVED, "auto", true},
               {GST_VIDEO_INTERLACE_MODE_MIXED, "auto", true},
               {GST_VIDEO_INTERLACE_MODE_INTERLEAVED, "off", false},
               {GST_VIDEO_INTERLACE_MODE_PROGRESSIVE, "on", true}};
  // Not const, because each case below sets its own interlace mode on it. The pictures stay the
  // same, so a change in the result comes from the mode and the property.
  GstVideoInfo info = gst_test::InfoOf(GST_VIDEO_FORMAT_I420, 96, 64);
  std::vector<FrameBytes> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(WavyPicture(info, i));
  const std::vector<FrameBytes> whole = FrameServerOutput(info, frames, "10.3:6.6", false);
  const std::vector<FrameBytes> apart = FrameServerOutput(info, frames, "10.3:6.6", true);
  // If the two references were equal, no case below could tell which fit was used.
  ASSERT_NE(whole[0].y, apart[0].y);  // the two fits differ on these pictures
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(gst_video_interlace_mode_to_string(c.mode)) + ", fields " + c.fields);
    GST_VIDEO_INFO_INTERLACE_MODE(&info) = c.mode;
    const std::vector<FrameBytes> got =
        gst_test::RunFrames("zelkorsubtract", {{"waves", "10.3:6.6"}, {"fields", c.fields}}, info, frames);
    ASSERT_EQ(got.size(), frames.size());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i].y, (c.apart ? apart : whole)[i].y) << "frame " << i;
  }
}

// Without waves it looks for them around each frame, says where it looks, removes them and
// says at the end what it removed.
TEST(SubtractElement, FindsTheWavesAroundEachFrameAndSaysSo) {
  const GstVideoInfo info = gst_test::InfoOf(GST_VIDEO_FORMAT_I420, 160, 96);
  std::vector<FrameBytes> frames;
  for (int i = 0; i < 40; ++i) frames.push_back(WavyPicture(info, i));
  // No waves property is given, which is what starts the search.
  Harness h("zelkorsubtract", {{"threads", "2"}});
  h.Caps(info);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(h.Push(frames[i], i), GST_FLOW_OK);
  ASSERT_TRUE(h.Eos());
  const std::vector<FrameBytes> out = h.PullBytes(info);
  ASSERT_EQ(out.size(), 40u);
  // Frame 20 lies in the middle of the 40, with frames on both sides for the search to use.
  EXPECT_NE(out[20].y, frames[20].y);  // the wave was taken out
  const std::vector<std::string> search = h.Messages("zelkor-search");
  // One message for the whole stream, not one per frame or per thread.
  ASSERT_EQ(search.size(), 1u);
  EXPECT_NE(search[0].find("looking for waves"), std::string::npos) << search[0];
  // Read after Eos, since the summary covers the stream as a whole.
  const std::vector<std::string> summary = h.Messages("zelkor-summary");
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_FALSE(summary[0].empty());
}

TEST(SubtractElement, RefusesWavesAndPlanesTheStreamCannotHaveWithOneError) {
  const GstVideoInfo gray = gst_test::InfoOf(GST_VIDEO_FORMAT_GRAY8, 64, 48);
  // The same 8-bit mono layout as the caps, in the form WaveProblem takes.
  const std::optional<PixelFormat> mono = DescribePixelType(SampledPlanarType(CS_SAMPLING_MONO, 8));
  PlaneWave high{0, {40.0, 3.0}};
  // The expected reasons come from WaveProblem, so these cases pin the text around them and the
  // wave that is named, not the wording of the reason. In the second case 5:4 is acceptable and
  // the error has to name 3:2:u. An empty message stands for a case where the prefix alone is
  // checked.
  const struct {
    Properties properties;
    std::string message;
  } cases[] = {
      {{{"waves", "40:3"}}, "zelkor: --wave 40:3: " + WaveProblem(high, *mono, 64, 48, false)},
      {{{"waves", "5:4 3:2:u"}},
       "zelkor: --wave 3:2:u: " + WaveProblem(PlaneWave{1, {3, 2}}, *mono, 64, 48, false)},
      {{{"plane", "u"}}, "zelkor: --plane u: the 8-bit mono input has no such plane"},
      {{{"waves", "3:x"}}, ""},
  };
  for (const auto& c : cases) {
    // Each case sets a single property, so its value is enough to name the case.
    SCOPED_TRACE(c.properties[0].second);
    Harness h("zelkorsubtract", c.properties);
    h.Caps(gray);
    // A frame is pushed as well as the caps, and its flow result is left aside: what counts is
    // that the two together leave exactly one error.
    h.Push(WavyPicture(gray, 0), 0);
    const std::vector<std::string> errors = h.Errors();
    ASSERT_EQ(errors.size(), 1u);
    if (!c.message.empty()) {
      EXPECT_EQ(errors[0], c.message);
    }
    EXPECT_EQ(errors[0].rfind("zelkor: ", 0), 0u) << errors[0];
  }
}

}  // namespace
}  // namespace zelkor
