// A wave that the fit accepts in a frame is removed there only when the fits of the
// frames around accept it too: a wave that flickers in and out is left, one that lasts
// three frames or more is removed in exactly its frames, and the answer for a frame is the
// same however the frames are asked for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "filters/wave/search/wave_steady.h"
#include "filters/wave/wave_subtract_clip.h"
#include "frameserver/environment.h"
#include "frameserver/memory_clip.h"
#include "tests/support/video_info.h"

namespace zelkor {
namespace {

using test_support::MakeInfo;

constexpr int kFrames = 16;
constexpr int kWidth = 128, kHeight = 96;

// A picture that pans two samples a frame over the clip, and a wave of 21.3 x -13.6 cycles
// of amplitude 10 on the luma of the frames listed.
PClip ClipWithWaveIn(const std::set<int>& frames) {
  const VideoInfo vi = MakeInfo(CS_YV12, kWidth, kHeight, kFrames);
  std::vector<FrameBytes> clip;
  for (int n = 0; n < kFrames; ++n) {
    FrameBytes frame;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const int u = x + 2 * n;
        double v = 110 + 30 * std::sin(u * 0.05) * std::cos(y * 0.07) + (u * 7 + y * 13 + n * 5) % 4;
        if (frames.count(n))
          v += 10 * std::cos(2 * M_PI * (21.3 * x / kWidth - 13.6 * y / kHeight) + 0.3 * n);
        frame.y.push_back(static_cast<uint8_t>(std::lround(v)));
      }
    frame.u.assign(static_cast<size_t>(kWidth / 2) * (kHeight / 2), 128);
    frame.v = frame.u;
    clip.push_back(frame);
  }
  return MakeMemoryClip(vi, clip);
}

PClip Subtract(ScriptEnvironment& env, const PClip& source) {
  return env.InvokeValues(kSubtractFunction, {AVSValue(source)}, {{"waves", AVSValue("21.3:-13.6:y")}})
      .AsClip();
}

// The frames whose luma the filter changed, asked for in order.
std::set<int> ChangedFrames(const PClip& source) {
  ScriptEnvironment env;
  RegisterWaveSubtract(&env);
  PClip filter = Subtract(env, source);
  const VideoInfo vi = source->GetVideoInfo();
  std::set<int> changed;
  for (int n = 0; n < kFrames; ++n)
    if (BytesFromFrame(*filter->GetFrame(n, &env), vi).y != BytesFromFrame(*source->GetFrame(n, &env), vi).y)
      changed.insert(n);
  return changed;
}

std::string Listed(const std::set<int>& frames) {
  std::string text;
  for (int n : frames) text += std::to_string(n) + " ";
  return text;
}

TEST(WaveSteadyTest, AWaveIsRemovedOnlyWhereItLastsThreeFramesOrMore) {
  struct Case {
    const char* name;
    std::set<int> present, removed;
  } cases[] = {
      {"a lone frame", {7}, {}},
      {"two frames", {7, 8}, {}},
      {"every other frame", {3, 5, 7, 9, 11}, {}},
      {"the last two frames", {14, 15}, {}},
      {"a burst of three", {6, 7, 8}, {6, 7, 8}},
      {"a burst of six", {5, 6, 7, 8, 9, 10}, {5, 6, 7, 8, 9, 10}},
      {"a run with a frame missing", {3, 4, 5, 7, 8, 9}, {3, 4, 5, 7, 8, 9}},
      {"from the first frame", {0, 1, 2}, {0, 1, 2}},
      {"to the last frame", {13, 14, 15}, {13, 14, 15}},
      {"a burst and a lone frame", {2, 3, 4, 5, 6, 11}, {2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Listed(ChangedFrames(ClipWithWaveIn(c.present))), Listed(c.removed));
  }
}

TEST(WaveSteadyTest, AFrameAskedForAloneOrOutOfOrderGetsTheSameBytes) {
  // A burst, a flicker, and the frames between: each asked for in order of one filter,
  // backwards of another, and alone of a fresh one (as the first frame of a chunk is).
  const PClip source = ClipWithWaveIn({1, 2, 3, 4, 5, 6, 9, 11, 13, 14});
  const VideoInfo vi = source->GetVideoInfo();
  ScriptEnvironment env;
  RegisterWaveSubtract(&env);
  PClip inOrder = Subtract(env, source), backwards = Subtract(env, source);
  std::vector<FrameBytes> expected(kFrames);
  for (int n = 0; n < kFrames; ++n) expected[n] = BytesFromFrame(*inOrder->GetFrame(n, &env), vi);
  for (int n = kFrames - 1; n >= 0; --n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(BytesFromFrame(*backwards->GetFrame(n, &env), vi).y, expected[n].y);
    PClip alone = Subtract(env, source);
    EXPECT_EQ(BytesFromFrame(*alone->GetFrame(n, &env), vi).y, expected[n].y);
  }
}

TEST(WaveSteadyTest, TheRuleCountsTheFramesThatExist) {
  // Acceptances of the frames n - 2 .. n + 2 (the middle is n's own, not read).
  const WaveFrequency wave{21.3, -13.6}, mirror{-21.4, 13.5}, other{30.0, -13.6};
  auto around = [&](const char* pattern) {
    std::vector<FrameAcceptance> a(kSteadyWindow);
    for (int i = 0; i < kSteadyWindow; ++i) {
      a[i].Reset(i, pattern[i] != '-');
      if (pattern[i] == 'w') a[i].Add(0, 0, i % 2 ? mirror : wave);
      if (pattern[i] == 'o') a[i].Add(0, 0, other);
    }
    return a;
  };
  struct Case {
    const char* pattern;  // w the wave, o another wave, . nothing accepted, - no such frame
    bool steady;
  } cases[] = {
      {"..n..", false}, {".wn..", false}, {"w.n.w", false}, {"wwn..", true},
      {".wnw.", true},  {"..nww", true},  {"--nww", true},  {"--nw.", false},
      {"--nw-", true},  {"--n--", true},  {"oon..", false}, {".onw.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const std::vector<FrameAcceptance> a = around(c.pattern);
    EXPECT_EQ(SteadyWave(a.data(), 0, 0, wave), c.steady);
    // Another plane or field knows nothing of it.
    EXPECT_EQ(SteadyWave(a.data(), 0, 1, wave),
              std::string(c.pattern).find_first_of(".wo") == std::string::npos);
  }
}

// The first instance that needs a frame's acceptance works it out while the others wait
// for it; one that gives up passes the claim on, so nobody waits for good.
TEST(WaveSteadyTest, AnAcceptanceIsWorkedOutOnceAndAClaimGivenUpPassesOn) {
  WaveAcceptanceStore store;
  FrameAcceptance mine, theirs;
  for (bool givesUp : {false, true}) {
    SCOPED_TRACE(givesUp ? "the claim given up" : "the entry put");
    const int64_t n = givesUp ? 9 : 5;
    ASSERT_FALSE(store.FindOrClaim(n, mine));
    std::atomic<int> found{-1};
    std::thread waiter([&] { found = store.FindOrClaim(n, theirs) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(found.load(), -1);  // still waiting
    if (givesUp) {
      store.Release(n);
    } else {
      mine.Reset(n, true);
      mine.Add(0, 0, WaveFrequency{12.5, -3.0});
      store.Put(mine);
    }
    waiter.join();
    EXPECT_EQ(found.load(), givesUp ? 0 : 1);
    if (!givesUp) {
      EXPECT_TRUE(theirs.Accepted(0, 0, WaveFrequency{12.5, -3.0}));
    }
  }
}

}  // namespace
}  // namespace zelkor
