// ZelkorSubtract searching its own waves frame by frame: a wave that drifts far, starts
// late, stops, or lasts a few frames is removed where it is and nowhere else; clean
// pictures keep every byte; the frames come out the same whatever order they are asked in,
// however many instances share the search and however many threads make its summaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "filters/wave/wave_subtract_clip.h"
#include "frameserver/environment.h"
#include "frameserver/memory_clip.h"
#include "tests/filters/wave/wave_test_clip.h"
#include "tests/support/video_info.h"

namespace zelkor {
namespace {

using test::RenderFrame;
using test::TestClip;
using test::TestPlane;
using test::TestWave;

constexpr int kFrames = 40;

FrameBytes BytesOf(const TestPlane& plane) {
  FrameBytes bytes;
  for (int y = 0; y < plane.height; ++y)
    for (int x = 0; x < plane.width; ++x) bytes.y.push_back(static_cast<uint8_t>(plane.At(x, y)));
  return bytes;
}

struct Rendered {
  std::vector<FrameBytes> dirty, clean;
  PClip source;
};

Rendered Render(const TestClip& clip) {
  Rendered r;
  for (int n = 0; n < clip.frames; ++n) {
    r.dirty.push_back(BytesOf(RenderFrame(clip, n, true)));
    r.clean.push_back(BytesOf(RenderFrame(clip, n, false)));
  }
  r.source = MakeMemoryClip(
      test_support::MakeInfo(SampledPlanarType(CS_SAMPLING_MONO, 8), clip.width, clip.height, clip.frames),
      r.dirty);
  return r;
}

PClip Searching(ScriptEnvironment& env, PClip source) {
  return env.InvokeValues(kSubtractFunction, {AVSValue(source)}, {{"search", AVSValue(true)}}).AsClip();
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  return sum == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * a.size() / sum);
}

TEST(WaveTimelineTest, RemovesEachWaveWhereItIsAndNowhereElse) {
  struct Case {
    const char* name;
    TestWave wave;
  } cases[] = {
      // 6 cycles over 40 frames: five times the drift that needs a track over a clip of 200.
      {"drift of 0.15 cycles a frame", {30.3, -20.4, 12, 0.15}},
      {"starts at frame 21", {30.3, -20.4, 12, 0, 0, 0, 0, 21}},
      {"stops after frame 17", {30.3, -20.4, 12, 0, 0, 0, 0, 0, 17}},
      {"a burst of frames 26 to 31", {30.3, -20.4, 12, 0, 0, 0, 0, 26, 31}},
      {"weak and late, amplitude 3", {30.3, -20.4, 3, 0, 0, 0, 0, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestClip clip;
    clip.frames = kFrames;
    clip.waves = {c.wave};
    const Rendered r = Render(clip);
    ScriptEnvironment env;
    RegisterWaveSubtract(&env);
    PClip filter = Searching(env, r.source);
    const VideoInfo vi = r.source->GetVideoInfo();
    for (int n = 0; n < kFrames; ++n) {
      SCOPED_TRACE(n);
      const FrameBytes out = BytesFromFrame(*filter->GetFrame(n, &env), vi);
      const bool waved = n >= c.wave.firstFrame && n <= c.wave.lastFrame;
      if (!waved) {
        EXPECT_EQ(out.y, r.dirty[n].y);
        continue;
      }
      const double before = Psnr(r.clean[n].y, r.dirty[n].y), after = Psnr(r.clean[n].y, out.y);
      EXPECT_GE(after - before, c.wave.amplitude > 6 ? 15.0 : 8.0) << before << " dB -> " << after;
    }
  }
}

TEST(WaveTimelineTest, CleanPicturesKeepEveryByte) {
  struct Case {
    const char* name;
    bool stripes;
    double noise;
  } cases[] = {
      {"texture with a moving disc", false, 2.0},
      {"stripes that move with the picture", true, 2.0},
      {"stripes without noise", true, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestClip clip;
    clip.frames = 24;
    clip.stripedPatch = c.stripes;
    clip.noise = c.noise;
    const Rendered r = Render(clip);
    ScriptEnvironment env;
    RegisterWaveSubtract(&env);
    PClip filter = Searching(env, r.source);
    for (int n = 0; n < clip.frames; ++n)
      EXPECT_EQ(BytesFromFrame(*filter->GetFrame(n, &env), r.source->GetVideoInfo()).y, r.dirty[n].y) << n;
  }
}

TEST(WaveTimelineTest, AnyOrderAndAnyInstancesGiveTheSameBytes) {
  TestClip clip;
  clip.frames = kFrames;
  clip.waves = {{30.3, -20.4, 12, 0.1}, {17.6, 11.2, 6, 0, 0, 0, 0, 9, 30}};
  const Rendered r = Render(clip);
  const VideoInfo vi = r.source->GetVideoInfo();
  ScriptEnvironment env;
  RegisterWaveSubtract(&env);
  std::vector<std::vector<uint8_t>> inOrder;
  PClip one = Searching(env, r.source);
  for (int n = 0; n < kFrames; ++n) inOrder.push_back(BytesFromFrame(*one->GetFrame(n, &env), vi).y);
  // Two instances over one search (as the command's workers share it), frames shuffled.
  std::vector<int> order(kFrames);
  for (int n = 0; n < kFrames; ++n) order[n] = n;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  auto timeline = std::make_shared<WaveTimeline>(vi, std::vector<int>{0}, false);
  PClip a(new WaveSubtractClip(r.source, timeline, r.source, false, nullptr, &env));
  PClip b(new WaveSubtractClip(r.source, timeline, r.source, false, nullptr, &env));
  for (size_t i = 0; i < order.size(); ++i) {
    const int n = order[i];
    EXPECT_EQ(BytesFromFrame(*(i % 2 ? a : b)->GetFrame(n, &env), vi).y, inOrder[n]) << n;
  }
}

// The search's summaries made side by side (as the engine's workers make them: noted in
// frame order, taken in frame order, finished in any: the last of a span late), with the picture moving under the
// waves so that its shifts are asked for, find the tracks one thread observing finds.
TEST(WaveTimelineTest, SummariesMadeSideBySideFindWhatOneThreadFinds) {
  TestClip clip;
  clip.frames = kFrames;
  clip.stripedPatch = true;
  clip.waves = {{30.3, -20.4, 12, 0.1}, {17.6, 11.2, 6, 0, 0, 0, 0, 9, 30}};
  const Rendered r = Render(clip);
  const VideoInfo vi = r.source->GetVideoInfo();
  ScriptEnvironment env;
  std::vector<PVideoFrame> frames;
  for (int n = 0; n < kFrames; ++n) frames.push_back(r.source->GetFrame(n, &env));
  WaveTimeline serial(vi, {0}, false);
  for (int n = 0; n < kFrames; ++n) serial.Observe(n, *frames[n]);
  constexpr int kThreads = 4;
  WaveTimeline parallel(vi, {0}, false);
  parallel.SetSummarySlots(kThreads);
  for (int n = 0; n < kFrames; ++n) parallel.Order(n);
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int slot = 0; slot < kThreads; ++slot)
    threads.emplace_back([&, slot] {
      for (int n; (n = next++) < kFrames;) {
        // The frame that ends a block's span starts late: later blocks are done first.
        if (n == 8) std::this_thread::sleep_for(std::chrono::milliseconds(60));
        parallel.Summarize(slot, n, *frames[n]);
      }
    });
  for (std::thread& t : threads) t.join();
  std::vector<WaveTrack> a, b;
  int found = 0;
  for (int n = 0; n < kFrames; ++n) {
    serial.TracksFor(n, 0, a);
    parallel.TracksFor(n, 0, b);
    ASSERT_EQ(a.size(), b.size()) << "frame " << n;
    found += static_cast<int>(a.size());
    for (size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a[k].centre.cyclesX, b[k].centre.cyclesX) << "frame " << n;
      EXPECT_EQ(a[k].centre.cyclesY, b[k].centre.cyclesY) << "frame " << n;
      EXPECT_EQ(a[k].slope.cyclesX, b[k].slope.cyclesX) << "frame " << n;
      EXPECT_EQ(a[k].spectra, b[k].spectra) << "frame " << n;
    }
  }
  EXPECT_GE(found, kFrames);  // the waves were found
}

}  // namespace
}  // namespace zelkor
