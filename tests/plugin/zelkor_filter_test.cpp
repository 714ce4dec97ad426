// The filter clip as the host drives it through the loaded plug-in: which planes its
// frames change, what it forwards to its source, and what it releases.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plugin_test_support.h"

namespace zelkor {
namespace {

using test_support::AllEqualTo;
using test_support::Components;
using test_support::MakeInfo;

using ZelkorFrames = test_support::LoadedPlugin;

// Runs the loaded filter on small synthetic clips and checks which samples change, which calls
// reach the source and when objects are released. The picture tests build a noise frame, wrap it
// in a memory clip, request a filtered frame and split both into Y, U and V with Components, so
// that one check serves planar and interleaved formats. The forwarding and lifetime tests use a
// probe clip instead, which writes what happens to it into a record. The lifetime test loads the
// plug-in itself, because it must also unload it.
TEST_F(ZelkorFrames, PlanarDisplayGreysTheOtherPlanes) {
  const FrameBytes source = test_support::NoisyYV12(32, 16, 3);
  const PClip clip = MakeMemoryClip(MakeInfo(CS_YV12, 32, 16), {source});
  const auto in = Components(source, false);
  for (int plane = 0; plane < 3; ++plane) {
    SCOPED_TRACE("plane " + std::to_string(plane));
    const auto out =
        Components(Frame(Zelkor(clip, {{"PLANE", std::to_string(plane)}, {"SHOW", "1"}})), false);
    for (int p = 0; p < 3; ++p) {
      SCOPED_TRACE("checking plane " + std::to_string(p));
      if (p == plane) {
        EXPECT_NE(out[p], in[p]) << "the display is missing";
        // A plane filled with 128 would also differ from the noisy source, so the check above
        // alone could not tell a display from a greyed plane.
        EXPECT_FALSE(AllEqualTo(out[p], 128)) << "the display plane was greyed";
      } else {
        EXPECT_TRUE(AllEqualTo(out[p], 128));
      }
    }
  }
}

// For 32 x 16 a row is 64 bytes, so rows 8 to 15 and bytes 32 to 63 must equal the source, luma
// and chroma bytes alike and for each PLANE. The check that the frame differs at all is needed
// because an untouched frame would pass the loop.
TEST_F(ZelkorFrames, InterleavedDisplayKeepsTheLowerRightQuarter) {
  const int width = 32, height = 16, rowSize = 2 * width;
  const FrameBytes source = test_support::NoisyYUY2(width, height, 5);
  const PClip clip = MakeMemoryClip(MakeInfo(CS_YUY2, width, height), {source});
  for (int plane = 0; plane < 3; ++plane) {
    SCOPED_TRACE("plane " + std::to_string(plane));
    const FrameBytes out = Frame(Zelkor(clip, {{"PLANE", std::to_string(plane)}, {"SHOW", "1"}}));
    EXPECT_NE(out.y, source.y) << "the display is missing";
    for (int r = height / 2; r < height; ++r) {
      for (int b = rowSize / 2; b < rowSize; ++b) {
        const size_t i = static_cast<size_t>(r) * rowSize + b;
        // ASSERT stops at the first differing byte; EXPECT could report up to 8 * 32 = 256
        // failures for one plane.
        ASSERT_EQ(out.y[i], source.y[i]) << "row " << r << " byte " << b;
      }
    }
  }
}

TEST_F(ZelkorFrames, FilteringWritesOnlyTheChosenPlaneAndOnlyWhenSomethingApplies) {
  struct Case {
    bool yuy2;
    int plane;
    bool cut;  // the cut rebuilds the plane; without it and without a peak nothing applies
  };
  std::vector<Case> cases;
  // Two formats, three planes and the cut on or off give 12 cases. With three planes checked in
  // each, 36 comparisons are made, and only the 6 of the chosen plane with the cut expect a
  // change.
  for (bool yuy2 : {false, true})
    for (int plane = 0; plane < 3; ++plane)
      for (bool cut : {true, false}) cases.push_back({yuy2, plane, cut});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.yuy2 ? "YUY2" : "YV12") + " plane " + std::to_string(c.plane) +
                 (c.cut ? " with cut" : " nothing applies"));
    const FrameBytes source =
        c.yuy2 ? test_support::NoisyYUY2(32, 16, 7) : test_support::NoisyYV12(32, 16, 7);
    const PClip clip = MakeMemoryClip(MakeInfo(c.yuy2 ? CS_YUY2 : CS_YV12, 32, 16), {source});
    // FX and FY of 0 leave peak 1 out. Without them its default window would be searched, and a
    // peak found there could change the plane in the cases where nothing should apply.
    std::vector<NamedText> named = {
        {"PLANE", std::to_string(c.plane)}, {"FX", "0"}, {"FY", "0"}, {"MEASURE", "false"}};
    if (c.cut) named.insert(named.end(), {{"CUTX", "20"}, {"CUTY", "20"}});
    const auto in = Components(source, c.yuy2);
    const auto out = Components(Frame(Zelkor(clip, named)), c.yuy2);
    for (int p = 0; p < 3; ++p) {
      SCOPED_TRACE("checking plane " + std::to_string(p));
      if (p == c.plane && c.cut)
        EXPECT_NE(out[p], in[p]);
      else
        EXPECT_EQ(out[p], in[p]);
    }
  }
}

TEST_F(ZelkorFrames, ReportIsDrawnIntoTheLumaOnly) {
  // 64 pixels wide: the text starts at pixel 10 * (64 / 20 + 1) = 40 and each line takes
  // 20 rows. Every pixel of a text cell is inked or darkened, so on samples near 128 the
  // whole area changes and nothing outside it does.
  const int width = 64, height = 64, left = 40;
  struct Case {
    bool yuy2;
    int plane;
    std::vector<NamedText> named;
    int lines;
  };
  // The first and last cases choose a chroma plane, yet the text must land in the luma. The huge
  // SHARP in the second keeps peak 1 from being suppressed, which would alter luma outside the
  // text; its 3 lines cover rows 0 to 59.
  const Case cases[] = {
      {false, 1, {{"FX", "0"}, {"FY", "0"}}, 1},  // heading only
      {false, 0, {{"SHARP", "1e9"}}, 3},          // peak 1 searched, never suppressed
      {true, 2, {{"FX", "0"}, {"FY", "0"}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.yuy2 ? "YUY2" : "YV12") + " plane " + std::to_string(c.plane) + ", " +
                 std::to_string(c.lines) + " lines");
    const FrameBytes source =
        c.yuy2 ? test_support::NoisyYUY2(width, height, 9) : test_support::NoisyYV12(width, height, 9);
    const PClip clip = MakeMemoryClip(MakeInfo(c.yuy2 ? CS_YUY2 : CS_YV12, width, height), {source});
    std::vector<NamedText> named = c.named;
    named.insert(named.end(), {{"PLANE", std::to_string(c.plane)}, {"INFO", "true"}, {"MEASURE", "false"}});
    const auto in = Components(source, c.yuy2);
    const auto out = Components(Frame(Zelkor(clip, named)), c.yuy2);
    EXPECT_EQ(out[1], in[1]);
    EXPECT_EQ(out[2], in[2]);
    int wrong = 0;
    for (int r = 0; r < height; ++r) {
      for (int x = 0; x < width; ++x) {
        const size_t i = static_cast<size_t>(r) * width + x;
        const bool inReport = r < 20 * c.lines && x >= left;
        // Both sides are booleans: a sample counts as wrong when it lies in the report and is
        // unchanged, or lies outside and has changed. Counting gives one failure in place of one
        // for each sample.
        if (inReport == (out[0][i] == in[0][i])) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "luma samples changed outside the report or kept inside it";
  }
}

TEST_F(ZelkorFrames, CleansALumaInterferenceInsideTheDefaultWindow) {
  // 64 x 64 luma: the default window is columns 2..3 and rows 60..61 of the spectrum
  // (offsets -3..-2); a cosine of 3 cycles across and -3 down peaks at column 3, row 61.
  // Its power stands far above the noise around it, so the default threshold 50 passes.
  const int width = 64, height = 64;
  for (bool yuy2 : {false, true}) {
    SCOPED_TRACE(yuy2 ? "YUY2" : "YV12");
    const FrameBytes clean =
        yuy2 ? test_support::NoisyYUY2(width, height, 21) : test_support::NoisyYV12(width, height, 21);
    FrameBytes source = clean;
    const int step = yuy2 ? 2 : 1;
    // Only luma gets the wave: in YUY2 step 2 skips the chroma bytes and a row is 128 bytes long.
    // The chroma of the clean picture therefore still serves as the exact reference below.
    test_support::AddCosine(source.y, 0, step, step * width, width, height, 3, -3, 40.0);
    const PClip clip = MakeMemoryClip(MakeInfo(yuy2 ? CS_YUY2 : CS_YV12, width, height), {source});
    const auto cleaned = Components(Frame(Zelkor(clip, {{"MEASURE", "false"}})), yuy2);
    const auto reference = Components(clean, yuy2);
    const double before = test_support::MeanSquaredError(Components(source, yuy2)[0], reference[0]);
    const double after = test_support::MeanSquaredError(cleaned[0], reference[0]);
    // More than 20 dB means the squared error falls by a factor above 100. A cosine of amplitude
    // 40 adds about 40 * 40 / 2 = 800, so less than about 8 may remain, counting both leftover
    // wave and damage to the noise.
    EXPECT_GT(10.0 * std::log10(before / after), 20.0)
        << "MSE against the clean picture: before " << before << ", after " << after;
    EXPECT_EQ(cleaned[1], reference[1]);
    EXPECT_EQ(cleaned[2], reference[2]);
  }
}

TEST_F(ZelkorFrames, SourceFrameIsNeverWritten) {
  FrameBytes source = test_support::NoisyYV12(64, 64, 13);
  test_support::AddCosine(source.y, 0, 1, 64, 64, 64, 3, -3, 40.0);
  const VideoInfo vi = MakeInfo(CS_YV12, 64, 64);
  const PClip clip = MakeMemoryClip(vi, {source});
  const std::vector<std::vector<NamedText>> calls = {
      {{"MEASURE", "false"}},                             // suppresses the peak
      {{"SHOW", "1"}, {"PLANE", "1"}, {"INFO", "true"}},  // display, grey, report
  };
  for (const auto& named : calls) {
    SCOPED_TRACE(named.front().first);
    const PClip filter = Zelkor(clip, named);
    const FrameBytes first = Frame(filter);
    // The source is asked again after filtering, so a write by the filter into a frame shared with
    // the clip would show up here. The luma check that follows proves that the filter did change
    // its own output.
    const FrameBytes stored = BytesFromFrame(*clip->GetFrame(0, &env), vi);
    EXPECT_NE(first.y, source.y);
    EXPECT_EQ(stored.y, source.y);
    EXPECT_EQ(stored.u, source.u);
    EXPECT_EQ(stored.v, source.v);
    // A second request starts from the same source picture and gives the same frame.
    const FrameBytes second = Frame(filter);
    EXPECT_EQ(second.y, first.y);
    EXPECT_EQ(second.u, first.u);
    EXPECT_EQ(second.v, first.v);
  }
}

TEST_F(ZelkorFrames, ForwardsFormatParityAndAudioAndHintsTheSourceOnce) {
  VideoInfo vi = MakeInfo(CS_YV12, 32, 16);
  vi.fps_numerator = 30000;
  vi.fps_denominator = 1001;
  vi.num_frames = 17;
  vi.audio_samples_per_second = 48000;
  vi.sample_type = 2;
  // Larger than 32 bits can hold, so a count narrowed on its way through the filter would not
  // compare equal.
  vi.num_audio_samples = 123456789012;
  vi.nchannels = 6;
  vi.image_type = 3;
  test_support::ProbeRecord record;
  const PClip source(new test_support::ProbeClip(vi, &record));
  const PClip filter = Zelkor(source, {{"MEASURE", "false"}});

  // Creating the filter sends exactly one hint, with range 0, and requests no frame. The later
  // call with 5 and 9 must leave both recorded values as they are.
  EXPECT_EQ(record.cacheHints, 1);
  EXPECT_EQ(record.cacheRange, 0);
  EXPECT_EQ(record.framesAsked, 0);
  filter->SetCacheHints(5, 9);  // the filter keeps hints to itself
  EXPECT_EQ(record.cacheHints, 1);
  EXPECT_EQ(record.cacheRange, 0);

  const VideoInfo& out = filter->GetVideoInfo();
  EXPECT_EQ(out.width, vi.width);
  EXPECT_EQ(out.height, vi.height);
  EXPECT_EQ(out.fps_numerator, vi.fps_numerator);
  EXPECT_EQ(out.fps_denominator, vi.fps_denominator);
  EXPECT_EQ(out.num_frames, vi.num_frames);
  EXPECT_EQ(out.pixel_type, vi.pixel_type);
  EXPECT_EQ(out.audio_samples_per_second, vi.audio_samples_per_second);
  EXPECT_EQ(out.sample_type, vi.sample_type);
  EXPECT_EQ(out.num_audio_samples, vi.num_audio_samples);
  EXPECT_EQ(out.nchannels, vi.nchannels);
  EXPECT_EQ(out.image_type, vi.image_type);
  EXPECT_EQ(filter->GetVersion(), 2);

  // The two expected answers differ, so a filter returning a constant parity fails, and the
  // recorded numbers show that the frame index arrives unchanged.
  EXPECT_TRUE(filter->GetParity(7));
  EXPECT_EQ(record.parityAsked, 7);
  EXPECT_FALSE(filter->GetParity(8));
  EXPECT_EQ(record.parityAsked, 8);

  // Only the address is compared. The 1024 samples asked for would not fit in 16 bytes, so this
  // relies on the probe storing no audio.
  char buffer[16];
  filter->GetAudio(buffer, 4410, 1024, &env);
  EXPECT_EQ(record.audioBuffer, buffer);
  EXPECT_EQ(record.audioStart, 4410);
  EXPECT_EQ(record.audioCount, 1024);
  EXPECT_EQ(record.audioEnv, &env);
}

// The record is declared first so that it outlives the clip that writes to it. The inner scope
// ends the clip handles before the plug-in is unloaded, since the filter's code lives in that
// library and releasing it later would call unmapped code.
TEST(ZelkorLifetime, LastHandleReleasesTheSourceAndThePluginUnloads) {
  test_support::ProbeRecord record;
  ScriptEnvironment env;
  auto plugin = std::make_unique<Plugin>(ZELKOR_PLUGIN_PATH, env);
  {
    PClip source(new test_support::ProbeClip(MakeInfo(CS_YV12, 32, 16), &record));
    PClip filter = env.Invoke("Zelkor", {AVSValue(source)}, {{"MEASURE", "false"}}).AsClip();
    EXPECT_EQ(filter->RefCount(), 1);
    // One reference is the local handle and the other is the filter's. Clearing the local handle
    // must leave the source alive until the filter goes.
    EXPECT_EQ(source->RefCount(), 2);
    source = PClip();
    EXPECT_FALSE(record.destroyed) << "the filter holds its source";
    filter = PClip();
    EXPECT_TRUE(record.destroyed) << "the filter did not release its source";
  }
  plugin.reset();
  // RTLD_NOLOAD returns a handle only if the library is still mapped and does not load it anew.
  // Such a handle adds a reference, which the dlclose below gives back.
  void* stillLoaded = dlopen(ZELKOR_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(stillLoaded, nullptr) << "the library stays mapped after unloading";
  if (stillLoaded) dlclose(stillLoaded);
}

}  // namespace
}  // namespace zelkor
