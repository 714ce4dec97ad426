// The hum remover through the frame server's ZelkorSubtract on clips held in memory: rolling
// bands (additive and gain, static shots, pans, cuts, 8 and 10 bits) taken out above a
// gain, clean clips (a vertical pan, a fade, a gradient, a band that stands still, light
// that rolls at an angle or on part of the picture) kept byte for byte, and a frame's bytes that depend only on the frames of its window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "filters/hum/hum_setting.h"
#include "filters/hum/hum_pass.h"
#include "filters/hum/hum_store.h"
#include "filters/wave/wave_subtract_clip.h"
#include "frameserver/environment.h"
#include "core/frame.h"
#include "frameserver/memory_clip.h"
#include "tests/support/video_info.h"

namespace zelkor {
namespace {

constexpr int kWidth = 192, kHeight = 144, kFrames = 80;

enum class Motion { Static, Pan, VerticalPan, Credits };

struct Scene {
  Motion motion = Motion::Static;
  int cutAt = -1;         // from this frame on, another picture
  int fadeFrom = -1;      // from this frame on, the level falls linearly to black at the end
  bool gradient = false;  // a sky-like gradient that slowly brightens instead of the texture
  int bits = 8;
};

struct Hum {
  double cycles = 0.0;  // 0: no hum
  double rate = 0.0;    // cycles a frame (0: a band that stands still)
  double amplitude = 0.0;
  double gain = 0.0;  // depth of a gain hum
  // Light rather than hum: bands that slope by this many rows a column, or that lie on
  // the picture's left part only (this share of the width, fading out over a tenth).
  double slope = 0.0;
  double reach = 1.0;
};

// A picture that looks like something: smooth shapes, edges and a fine texture, different
// for each `seed`, sampled at (x, y) of a plane larger than the frame.
double Picture(double x, double y, int seed) {
  const double s = seed * 1.7;
  double v =
      110 + 45 * std::sin(0.031 * x + s) * std::cos(0.023 * y - s) + 30 * std::sin(0.011 * (x + 2 * y) + s);
  v += ((static_cast<int>(x / 23 + seed) + static_cast<int>(y / 19)) % 2) ? 18 : -18;
  v += 6 * std::sin(0.9 * x + 0.4 * y + s);
  return v;
}

// White lines of text on black, at (x, y) of a tall roll: strokes of letters along each line,
// lines 14 rows high every 26.
double Credits(double x, double y) {
  const double line = std::fmod(y + 1000.0 * 26.0, 26.0);
  const double inLine = std::clamp(std::min(line - 6.0, 20.0 - line) / 3.0, 0.0, 1.0);
  const int letter = static_cast<int>(std::floor(x / 9.0)) + 7 * static_cast<int>(std::floor(y / 26.0));
  const bool word = ((letter * 2654435761u) >> 13) % 5 != 0 && x > 30 && x < kWidth - 30;
  const double stroke = std::fmod(x, 9.0) < 2.5 || (line > 12 && line < 14.5 && std::fmod(x, 9.0) < 7.0);
  return 16.0 + 200.0 * inLine * (word ? stroke : 0.0);
}

// Deterministic noise in -1 .. 1.
double Noise(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return (state >> 8) / double(1 << 24) * 2.0 - 1.0;
}

VideoInfo Info(int bits, int frames = kFrames) {
  return test_support::MakeInfo(bits == 8 ? CS_YV12 : SampledPlanarType(CS_SAMPLING_420, 10), kWidth, kHeight,
                                frames);
}

// The clip's frames; with `hum` the bands are added to luma (rounded, clamped).
std::vector<FrameBytes> Render(const Scene& scene, const Hum& hum, int count = kFrames) {
  const int top = (1 << scene.bits) - 1;
  const double scale = (1 << (scene.bits - 8));
  std::vector<FrameBytes> frames;
  uint32_t state = 12345;
  for (int n = 0; n < count; ++n) {
    FrameBytes f;
    const int bytes = scene.bits == 8 ? 1 : 2;
    f.y.resize(size_t(kWidth) * kHeight * bytes);
    f.u.assign(size_t(kWidth / 2) * (kHeight / 2) * bytes, 0);
    f.v = f.u;
    const int seed = scene.cutAt >= 0 && n >= scene.cutAt ? 2 : 1;
    const double dx = scene.motion == Motion::Pan ? 1.5 * n : 0.0;
    const double dy = scene.motion == Motion::VerticalPan ? 1.5 * n : 0.0;
    double level = 1.0;
    if (scene.fadeFrom >= 0 && n >= scene.fadeFrom)
      level = 1.0 - double(n - scene.fadeFrom) / (count - 1 - scene.fadeFrom);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const double lit = hum.reach >= 1.0 ? 1.0 : std::clamp((hum.reach - double(x) / kWidth) * 10.0, 0.0, 1.0);
        const double band =
            hum.cycles > 0
                ? lit * std::cos(2 * M_PI * (hum.cycles * (y + hum.slope * x) / kHeight - hum.rate * n) + 1.0)
                : 0.0;
        double v = scene.gradient                    ? 40 + 150 * std::pow(double(y) / kHeight, 1.5) + 0.2 * n
                   : scene.motion == Motion::Credits ? Credits(x, y + 2.5 * n)
                                                     : Picture(x + dx, y + dy, seed);
        v = v * level + 3 * Noise(state);
        v *= 1.0 + hum.gain * band;
        v += hum.amplitude * band;
        const int s = static_cast<int>(std::lround(std::clamp(v * scale, 0.0, double(top))));
        if (bytes == 1)
          f.y[size_t(y) * kWidth + x] = static_cast<uint8_t>(s);
        else
          std::memcpy(&f.y[(size_t(y) * kWidth + x) * 2], &s, 2);
      }
    }
    const int mid = 128 << (scene.bits - 8);
    for (size_t i = 0; i < f.u.size(); i += bytes) {
      std::memcpy(&f.u[i], &mid, bytes);
      std::memcpy(&f.v[i], &mid, bytes);
    }
    frames.push_back(std::move(f));
  }
  return frames;
}

double LumaPsnr(const std::vector<FrameBytes>& a, const std::vector<FrameBytes>& b, int bits) {
  const double top = (1 << bits) - 1;
  double sum = 0.0, count = 0.0;
  for (size_t n = 0; n < a.size(); ++n)
    for (size_t i = 0; i < a[n].y.size(); i += bits == 8 ? 1 : 2) {
      int p = 0, q = 0;
      std::memcpy(&p, &a[n].y[i], bits == 8 ? 1 : 2);
      std::memcpy(&q, &b[n].y[i], bits == 8 ? 1 : 2);
      sum += double(p - q) * (p - q);
      count += 1.0;
    }
  return sum == 0.0 ? INFINITY : 10.0 * std::log10(top * top / (sum / count));
}

struct HumRun {
  std::vector<FrameBytes> frames;
  int64_t removed = 0;
};

// ZelkorSubtract with HUM over the frames (the clip reads the window around each frame
// itself), frames `first` .. the end of the result. `lastFirst`: the clip's last frame is
// made first, so its summaries are all there before any other frame is made, as they are
// for a host that reads far ahead.
HumRun Subtract(const std::vector<FrameBytes>& frames, int bits, const char* hum, int first = 0,
                bool lastFirst = false) {
  VideoInfo vi = Info(bits, static_cast<int>(frames.size()));
  ScriptEnvironment env;
  RegisterWaveSubtract(&env);
  PClip source = MakeMemoryClip(vi, frames);
  PClip filter = env.InvokeValues(kSubtractFunction, {AVSValue(source)}, {{"hum", AVSValue(hum)}}).AsClip();
  HumRun run;
  if (lastFirst) filter->GetFrame(static_cast<int>(frames.size()) - 1, &env);
  for (int n = first; n < static_cast<int>(frames.size()); ++n)
    run.frames.push_back(BytesFromFrame(*filter->GetFrame(n, &env), vi));
  const auto* clip = dynamic_cast<const WaveSubtractClip*>(filter.get());
  run.removed = clip->HumTallyOf(0) ? clip->HumTallyOf(0)->removed : 0;
  return run;
}

TEST(HumTest, RollingBandsAreTakenOutAboveTheirGain) {
  struct Case {
    const char* name;
    Scene scene;
    Hum hum;
    double minGain;
  } cases[] = {
      {"additive, static", {}, {1.7, 0.035, 14}, 15},
      {"additive, pan", {Motion::Pan}, {1.3, 0.04, 14}, 15},
      {"additive, rolling up, 2.7 cycles", {Motion::Pan}, {2.7, -0.04, 14}, 15},
      {"additive, scene cut", {Motion::Pan, 40}, {2.1, 0.03, 14}, 12},
      {"gain 8 %, static", {}, {1.3, 0.03, 0, 0.08}, 12},
      {"gain 8 %, pan", {Motion::Pan}, {1.7, 0.04, 0, 0.08}, 12},
      {"additive, 10 bits, pan", {Motion::Pan, -1, -1, false, 10}, {1.7, 0.035, 14}, 15},
      // Rows that move as one (a tilt over the picture): the hum is what their motion leaves.
      {"additive, vertical pan", {Motion::VerticalPan}, {1.6, 0.03, 10}, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<FrameBytes> clean = Render(c.scene, Hum{});
    const std::vector<FrameBytes> hummed = Render(c.scene, c.hum);
    const HumRun out = Subtract(hummed, c.scene.bits, "auto");
    const double before = LumaPsnr(clean, hummed, c.scene.bits),
                 after = LumaPsnr(clean, out.frames, c.scene.bits);
    EXPECT_GE(after - before, c.minGain) << before << " -> " << after;
    EXPECT_EQ(out.removed, kFrames);
    // Chroma holds no hum here and keeps every byte.
    for (int n = 0; n < kFrames; ++n) EXPECT_TRUE(out.frames[n].u == hummed[n].u);
  }
}

// Credits scrolling up 2.5 rows a frame over a hum rolling down: the rows that move with the
// text are not the hum, what stays once each frame is set against an earlier one moved with
// the text is. The clip's first block, whose window holds 17 frames, and frames where the
// text leaves the hum too uncertain keep their bytes.
TEST(HumTest, HumUnderScrollingCreditsIsWhatTheTextLeaves) {
  const Scene credits{Motion::Credits};
  const std::vector<FrameBytes> clean = Render(credits, Hum{});
  const std::vector<FrameBytes> hummed = Render(credits, {2.1, 0.035, 8});
  const HumRun out = Subtract(hummed, 8, "auto");
  const double before = LumaPsnr(clean, hummed, 8), after = LumaPsnr(clean, out.frames, 8);
  EXPECT_GE(after - before, 8.0) << before << " -> " << after;
  EXPECT_GE(out.removed, kFrames * 7 / 8);
}

TEST(HumTest, CleanClipsAndStandingBandsKeepEveryByte) {
  struct Case {
    const char* name;
    Scene scene;
    Hum hum;
  } cases[] = {
      {"static shot", {}, {}},
      {"pan", {Motion::Pan}, {}},
      {"vertical pan", {Motion::VerticalPan}, {}},
      {"scene cut", {Motion::Pan, 40}, {}},
      {"fade to black", {Motion::Pan, -1, 40}, {}},
      {"brightening gradient", {Motion::Static, -1, -1, true}, {}},
      {"band that stands still", {}, {1.5, 0.0, 14}},
      {"band that moves with the picture", {Motion::VerticalPan}, {1.5, 0.0, 14}},
      // Light that rolls like hum but is not the same along the rows: bands crossing at an
      // angle (10 and 45 degrees), a light on the left half of the picture.
      {"light 10 degrees off the rows", {Motion::Pan}, {1.2, 0.03, 0, 0.25, 0.176}},
      {"light 30 degrees off the rows", {Motion::Pan}, {0.7, 0.02, 0, 0.3, 0.577}},
      {"light on the left half", {Motion::Pan}, {1.5, 0.03, 0, 0.25, 0.0, 0.5}},
      {"credits", {Motion::Credits}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<FrameBytes> frames = Render(c.scene, c.hum);
    const HumRun out = Subtract(frames, c.scene.bits, "auto");
    EXPECT_EQ(out.removed, 0);
    for (int n = 0; n < kFrames; ++n) EXPECT_TRUE(out.frames[n].y == frames[n].y) << "frame " << n;
  }
}

TEST(HumTest, GivenOrOffAsAsked) {
  const Scene pan{Motion::Pan};
  const std::vector<FrameBytes> hummed = Render(pan, {1.7, 0.035, 14});
  const HumRun off = Subtract(hummed, 8, "off");
  EXPECT_EQ(off.removed, 0);
  for (int n = 0; n < kFrames; ++n) EXPECT_TRUE(off.frames[n].y == hummed[n].y);
  // Given near where it is, it is found there; given elsewhere, nothing is taken.
  EXPECT_EQ(Subtract(hummed, 8, "1.75:0.036").removed, kFrames);
  EXPECT_EQ(Subtract(hummed, 8, "3.2").removed, 0);
}

TEST(HumTest, AFrameDependsOnlyOnTheFramesOfItsWindow) {
  // A frame's bytes stay the same when frames more than kHumBefore before it or more than
  // kHumAfter after it change: the clip started two blocks later (blocks are counted from
  // a clip's first frame), and the clip whose later frames are another scene under another
  // hum.
  constexpr int kLong = kHumBefore + kHumAfter + 5 * kHumBlock;
  const std::vector<FrameBytes> hummed = Render({Motion::Pan, 50}, {2.1, 0.03, 14}, kLong);
  const HumRun whole = Subtract(hummed, 8, "auto");
  ASSERT_EQ(whole.removed, kLong);

  constexpr int kLater = 2 * kHumBlock;
  const std::vector<FrameBytes> later(hummed.begin() + kLater, hummed.end());
  const HumRun part = Subtract(later, 8, "auto", 0, true);
  for (int n = kLater + kHumBefore; n < kLong; ++n)
    EXPECT_TRUE(part.frames[n - kLater].y == whole.frames[n].y) << "frame " << n;

  // The last frame compared is a block's first, which reads the most frames after it.
  constexpr int kChange = 9 * kHumBlock + kHumAfter + 1;
  std::vector<FrameBytes> changed = Render({Motion::Static, 0}, {1.4, -0.045, 10}, kLong);
  std::copy(hummed.begin(), hummed.begin() + kChange, changed.begin());
  const HumRun other = Subtract(changed, 8, "auto", 0, true);
  for (int n = 0; n < kChange - kHumAfter; ++n)
    EXPECT_TRUE(other.frames[n].y == whole.frames[n].y) << "frame " << n;
  // The frames compared are ones the hum was taken out of, and the later scene's frames
  // are made from their own.
  EXPECT_FALSE(whole.frames[kChange - kHumAfter - 1].y == hummed[kChange - kHumAfter - 1].y);
  EXPECT_FALSE(other.frames[kLong - 1].y == whole.frames[kLong - 1].y);
}

// A block estimated ahead, from the last frame of its window as soon as its summaries are
// in, is the estimate every frame of the block would make.
TEST(HumTest, ABlockEstimatedAheadIsTheOneItsFramesMake) {
  const std::vector<FrameBytes> frames = Render(Scene{Motion::Pan}, Hum{1.5, 0.02, 6.0});
  const VideoInfo vi = Info(8);
  ScriptEnvironment env;
  PClip source = MakeMemoryClip(vi, frames);
  HumSetting setting;
  ASSERT_TRUE(ParseHumSetting("auto", setting).empty());
  auto ahead = std::make_shared<HumStore>(ComputeFrameLayout(vi), false);
  auto asked = std::make_shared<HumStore>(ComputeFrameLayout(vi), false);
  for (int n = 0; n < kFrames; ++n) {
    const PVideoFrame f = source->GetFrame(n, &env);
    ahead->Order(n);
    ahead->Observe(n, *f);
    asked->Observe(n, *f);
  }
  HumPass early(ahead, setting), late(asked, setting);
  int removed = 0;
  for (int64_t block = 0; HumPass::LastOfWindow(block) < kFrames; ++block) {
    early.EstimateAhead(block, 0);
    // The block's last frame asks first, as a frame ahead of the others would.
    late.Find((block + 1) * kHumBlock - 1, 0);
    HumEstimate a[2], b[2];
    ASSERT_TRUE(ahead->FindBlock(block, 0, a));
    ASSERT_TRUE(asked->FindBlock(block, 0, b));
    EXPECT_EQ(a[0].verdict, b[0].verdict) << "block " << block;
    EXPECT_EQ(a[0].cycles, b[0].cycles) << "block " << block;
    EXPECT_EQ(a[0].rate, b[0].rate) << "block " << block;
    EXPECT_EQ(a[0].amplitude, b[0].amplitude) << "block " << block;
    removed += a[0].verdict == HumVerdict::Removed;
  }
  EXPECT_GT(removed, 0);
}

// A hum block is estimated by the first instance that needs it while the others wait; one
// that fails passes its claim on.
TEST(HumTest, ABlockIsEstimatedOnceAndAClaimGivenUpPassesOn) {
  HumStore store(ComputeFrameLayout(test_support::MakeInfo(CS_YV12, 320, 240, 10)), false);
  for (bool givesUp : {false, true}) {
    SCOPED_TRACE(givesUp ? "the claim given up" : "the block put");
    const int64_t block = givesUp ? 3 : 2;
    HumEstimate mine[2], theirs[2];
    ASSERT_FALSE(store.FindOrClaimBlock(block, 0, mine));
    std::atomic<int> found{-1};
    std::thread waiter([&] { found = store.FindOrClaimBlock(block, 0, theirs) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(found.load(), -1);  // still waiting
    if (givesUp) {
      store.ReleaseBlock(block, 0);
    } else {
      mine[0].cycles = 1.25;
      store.PutBlock(block, 0, mine);
    }
    waiter.join();
    EXPECT_EQ(found.load(), givesUp ? 0 : 1);
    if (!givesUp) {
      EXPECT_EQ(theirs[0].cycles, 1.25);
    }
  }
}

TEST(HumSettingTest, ReadsBackWhatItWrites) {
  for (const char* text : {"auto", "off", "1.3", "2.25:-0.04"}) {
    SCOPED_TRACE(text);
    HumSetting s;
    ASSERT_EQ(ParseHumSetting(text, s), "");
    HumSetting back;
    ASSERT_EQ(ParseHumSetting(FormatHumSetting(s), back), "");
    EXPECT_EQ(FormatHumSetting(back), FormatHumSetting(s));
  }
  for (const char* bad : {"on", "0.2", "5", "1.3:", "1.3:0", "1.3:0.5", "x:0.1"}) {
    SCOPED_TRACE(bad);
    HumSetting s;
    EXPECT_NE(ParseHumSetting(bad, s), "");
  }
}

}  // namespace
}  // namespace zelkor
