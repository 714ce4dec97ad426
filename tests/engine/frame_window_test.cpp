// Filters that look at neighbouring frames: what they are served at the stream's edges,
// the context frames of a sub-range, the observe hook, and the same bytes at any -j.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine_test_clip.h"

namespace zelkor::test {
namespace {

// The stamps a filter with this window must see for frame n of a stream of `count` frames.
std::vector<int64_t> Expected(int64_t n, const FrameWindow& w, int64_t count) {
  std::vector<int64_t> seen;
  for (int64_t m = n - w.before; m <= n + w.after; ++m) seen.push_back(m >= 0 && m < count ? m : -1);
  return seen;
}

struct WindowRun {
  std::vector<int64_t> indices;
  std::vector<std::vector<int64_t>> seen;
};

// Frames [from, to) of a stream, those outside [first, last] as context.
WindowRun RunRange(const FrameWindow& w, int instances, int64_t from, int64_t to, int64_t first, int64_t last,
                   std::vector<int64_t>* observed = nullptr) {
  ScriptEnvironment env;
  TestFilterHooks hooks;
  hooks.observed = observed;
  hooks.before = [](int64_t n) {
    if (n % 4 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  FilterSpec spec = WindowRecorder(w, env, hooks);
  Delivered d;
  EngineOptions options;
  options.instances = instances;
  options.firstIndex = from;
  FrameEngine engine(spec, TestClipInfo(), options, Keep(d, w));
  for (int64_t n = from; n < to; ++n) EXPECT_TRUE(engine.Submit(TestFrame(n), n < first || n > last));
  ExpectDone(engine.Finish());
  return WindowRun{d.indices, d.seen};
}

TEST(FrameWindowTest, NeighboursAreServedAndTheStreamsEdgesAreNull) {
  for (const FrameWindow& w : {FrameWindow{2, 2}, FrameWindow{0, 3}, FrameWindow{4, 0}, FrameWindow{0, 0}}) {
    for (int instances : {1, 5}) {
      SCOPED_TRACE(testing::Message() << "window " << w.before << "," << w.after << ", -j " << instances);
      const int64_t count = 23;
      const WindowRun run = RunRange(w, instances, 0, count, 0, count - 1);
      ASSERT_EQ(run.indices.size(), static_cast<size_t>(count));
      for (int64_t n = 0; n < count; ++n) {
        EXPECT_EQ(run.indices[n], n);
        EXPECT_EQ(run.seen[n], Expected(n, w, count)) << "frame " << n;
      }
    }
  }
}

TEST(FrameWindowTest, ShortStreamsAreAllEdge) {
  for (int64_t count : {1, 2, 3}) {
    SCOPED_TRACE(count);
    const WindowRun run = RunRange({2, 2}, 4, 0, count, 0, count - 1);
    ASSERT_EQ(run.indices.size(), static_cast<size_t>(count));
    for (int64_t n = 0; n < count; ++n) EXPECT_EQ(run.seen[n], Expected(n, {2, 2}, count));
  }
}

TEST(FrameWindowTest, ChunksWithTheirContextJoinToOneWholeRun) {
  const FrameWindow w{2, 2};
  const int64_t count = 40;
  const WindowRun whole = RunRange(w, 3, 0, count, 0, count - 1);
  // Chunks as a host cuts them: [A, B] with the frames around that exist as context.
  WindowRun joined;
  for (auto [a, b] : {std::pair<int64_t, int64_t>{0, 9}, {10, 10}, {11, 30}, {31, 39}}) {
    const WindowRun chunk =
        RunRange(w, 4, std::max<int64_t>(0, a - w.before), std::min<int64_t>(count, b + w.after + 1), a, b);
    joined.indices.insert(joined.indices.end(), chunk.indices.begin(), chunk.indices.end());
    joined.seen.insert(joined.seen.end(), chunk.seen.begin(), chunk.seen.end());
  }
  EXPECT_EQ(joined.indices, whole.indices);
  EXPECT_EQ(joined.seen, whole.seen);
}

TEST(FrameWindowTest, OneInstanceAndEightGiveTheSameFrames) {
  for (const FrameWindow& w : {FrameWindow{2, 2}, FrameWindow{1, 5}}) {
    const WindowRun one = RunRange(w, 1, 0, 60, 0, 59);
    const WindowRun eight = RunRange(w, 8, 0, 60, 0, 59);
    EXPECT_EQ(one.indices, eight.indices);
    EXPECT_EQ(one.seen, eight.seen);
  }
}

TEST(FrameWindowTest, ObserveSeesEveryFrameOnceInOrderContextIncluded) {
  std::vector<int64_t> observed;
  RunRange({1, 2}, 4, 8, 23, 10, 20, &observed);
  std::vector<int64_t> expected;
  for (int64_t n = 8; n < 23; ++n) expected.push_back(n);
  EXPECT_EQ(observed, expected);
}

TEST(FrameWindowTest, ObserveComesBeforeEveryFrameWhoseWindowReachesIt) {
  ScriptEnvironment env;
  const FrameWindow w{1, 3};
  std::atomic<int64_t> observedUpTo{-1};
  std::atomic<bool> early{false};
  FilterSpec spec = WindowRecorder(w, env, {[&](int64_t n) {
                                     if (observedUpTo.load() < std::min<int64_t>(n + w.after, 49))
                                       early = true;
                                   }});
  spec.observe = [&](int64_t n, const VideoFrame&) { observedUpTo = n; };
  Delivered d;
  EngineOptions options;
  options.instances = 4;
  FrameEngine engine(spec, TestClipInfo(), options, Keep(d, w));
  for (int64_t n = 0; n < 50; ++n) engine.Submit(TestFrame(n));
  EXPECT_EQ(engine.Finish().framesDone, 50);
  EXPECT_FALSE(early.load());
}

// Observing a frame does not let a filter read it raw: a frame it did not declare is a fault
// of the filter, refused whatever it observes.
TEST(FrameWindowTest, AFrameOutsideTheWindowIsRefused) {
  for (const FrameWindow& observed : {FrameWindow{}, FrameWindow{4, 4}}) {
    SCOPED_TRACE(testing::Message() << "observed " << observed.before << "," << observed.after);
    ScriptEnvironment env;
    FilterSpec spec;
    spec.name = "Greedy";
    spec.window = {1, 1};
    spec.observed = observed;
    if (observed != FrameWindow{}) spec.observe = [](int64_t, const VideoFrame&) {};
    class Greedy : public GenericVideoFilter {
     public:
      using GenericVideoFilter::GenericVideoFilter;
      PVideoFrame GetFrame(int n, IScriptEnvironment* env) override { return child->GetFrame(n + 2, env); }
    };
    spec.create = [](const std::vector<PClip>& sources, const VideoInfo&) {
      std::vector<PClip> made;
      for (const PClip& s : sources) made.push_back(new Greedy(s));
      return made;
    };
    spec.environment = [&env]() -> IScriptEnvironment* { return &env; };
    EngineOptions options;
    options.instances = 1;
    FrameEngine engine(spec, TestClipInfo(), options, [](int64_t, const PVideoFrame&) {});
    for (int64_t n = 0; n < 8; ++n) engine.Submit(TestFrame(n));
    const EngineResult result = engine.Finish();
    ASSERT_EQ(result.outcome, EngineOutcome::kFailed);
    EXPECT_EQ(result.failedFrame, 0);
    try {
      std::rethrow_exception(result.failure);
    } catch (const ScriptError& e) {
      EXPECT_STREQ(
          e.what(),
          "zelkor: frame 2 was requested while making frame 0, outside its window of 1 before and 1 after");
    }
  }
}

}  // namespace
}  // namespace zelkor::test

namespace zelkor::test {
namespace {

// A cancel makes only frames whose whole window came in: what is delivered is a prefix of
// the whole run, without a null where the stream went on.
TEST(FrameWindowTest, ACancelDeliversOnlyFramesWithTheirWholeWindow) {
  for (bool ownThread : {true, false}) {
    SCOPED_TRACE(ownThread ? "sink on its own thread" : "sink on the host's thread");
    const FrameWindow w{1, 3};
    ScriptEnvironment env;
    FilterSpec spec = WindowRecorder(w, env);
    Delivered d;
    EngineOptions options;
    options.instances = 3;
    options.sinkOnOwnThread = ownThread;
    FrameEngine engine(spec, TestClipInfo(), options, Keep(d, w));
    for (int64_t n = 0; n < 20; ++n) ASSERT_TRUE(engine.Submit(TestFrame(n)));
    engine.Cancel();
    EXPECT_FALSE(engine.Submit(TestFrame(20)));
    const EngineResult result = engine.Finish();
    EXPECT_EQ(result.outcome, EngineOutcome::kCancelled);
    EXPECT_EQ(result.framesDone, 20 - w.after);
    for (int64_t n = 0; n < result.framesDone; ++n) EXPECT_EQ(d.seen[n], Expected(n, w, 1000)) << n;
  }
}

}  // namespace
}  // namespace zelkor::test
