// Summaries made on the workers: each frame's once, in its own slot, side by side, before
// every frame whose look-ahead reaches it is made; a summary that fails fails the run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "engine_test_clip.h"

namespace zelkor::test {
namespace {

constexpr int64_t kFrames = 60;

// What the summaries and the filter report from several threads at once, hence the atomics. The
// flags only ever go from false to true, so a single breach stays visible until the test reads
// them.
struct SummaryLog {
  std::atomic<int> made[kFrames] = {};
  std::atomic<int> running{0}, mostAtOnce{0};
  std::atomic<bool> slotShared{false}, slotOutOfRange{false}, unordered{false}, early{false};
  std::atomic<int> inSlot[8] = {};
  // Starts at -1 so that frame 0 passes the same "one after the last" check as the others.
  std::atomic<int64_t> ordered{-1};
};

// A filter with a window of {1, 1} that observes 5 frames ahead, whose summaries take a
// while (every third one longer) and record how they ran.
FilterSpec Summarising(ScriptEnvironment& env, SummaryLog& log, int summaryJobs, int64_t failAt = -1) {
  const FrameWindow w{1, 1};
  FilterSpec spec = WindowRecorder(w, env, {[&log](int64_t n) {
                                     // Frame n may be made only when the summaries of 0 to n + 5
                                     // are complete, cut at the last frame: frame 57 checks up to
                                     // 59.
                                     for (int64_t m = 0; m <= std::min(n + 5, kFrames - 1); ++m)
                                       if (log.made[m].load() != 1) log.early = true;
                                   }});
  spec.observed = {0, 5};
  spec.summaryJobs = summaryJobs;
  spec.observe = [&log](int64_t n, const VideoFrame&) {
    // The exchange stores n and returns the number before it, so one step finds a skipped,
    // repeated or swapped frame.
    if (log.ordered.exchange(n) != n - 1) log.unordered = true;
  };
  spec.summarize = [&log, summaryJobs, failAt](int slot, int64_t n, const VideoFrame& frame) {
    if (StampOf(frame) != n) throw std::runtime_error("summarised a frame under another number");
    if (slot < 0 || slot >= summaryJobs) log.slotOutOfRange = true;
    // The mask keeps the index within the 8 counters even for a slot already flagged as out of
    // range. A count other than 0 before the increment means another summary is using the slot.
    if (log.inSlot[slot & 7]++ != 0) log.slotShared = true;
    const int now = ++log.running;
    // Raises the maximum without a lock: a failed exchange reloads most, and the loop ends once
    // the stored value is at least now.
    for (int most = log.mostAtOnce.load(); now > most && !log.mostAtOnce.compare_exchange_weak(most, now);) {
    }
    // Uneven times let a later summary finish first: frame 3 takes 4 ms, frame 4 only 1 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(n % 3 == 0 ? 4 : 1));
    --log.running;
    --log.inSlot[slot & 7];
    // Thrown after the counters are lowered, so that a failure does not look like a slot still in
    // use, and before made is raised, so that the frame never counts as summarised.
    if (n == failAt) throw std::runtime_error("summary failed");
    ++log.made[n];
  };
  return spec;
}

TEST(FrameSummaryTest, EachFrameIsSummarisedOnceSideBySideBeforeTheFramesThatWaitForIt) {
  for (int summaryJobs : {1, 3}) {
    SCOPED_TRACE(testing::Message() << summaryJobs << " summaries at once");
    ScriptEnvironment env;
    SummaryLog log;
    FilterSpec spec = Summarising(env, log, summaryJobs);
    Delivered d;
    EngineOptions options;
    options.instances = 4;
    FrameEngine engine(spec, TestClipInfo(), options, Keep(d, spec.window));
    for (int64_t n = 0; n < kFrames; ++n) ASSERT_TRUE(engine.Submit(TestFrame(n)));
    ExpectDone(engine.Finish());
    ASSERT_EQ(d.indices.size(), static_cast<size_t>(kFrames));
    for (int64_t n = 0; n < kFrames; ++n) EXPECT_EQ(log.made[n].load(), 1) << "frame " << n;
    EXPECT_FALSE(log.early.load());
    EXPECT_FALSE(log.unordered.load());
    EXPECT_FALSE(log.slotShared.load());
    EXPECT_FALSE(log.slotOutOfRange.load());
    // More than one at once is required only where three are allowed. The upper limit follows from
    // the slot checks: slots 0 to 2, none shared, leave room for three.
    if (summaryJobs == 1)
      EXPECT_EQ(log.mostAtOnce.load(), 1);
    else
      EXPECT_GT(log.mostAtOnce.load(), 1);
  }
}

TEST(FrameSummaryTest, AFailedSummaryFailsTheRunAtItsFrame) {
  ScriptEnvironment env;
  SummaryLog log;
  FilterSpec spec = Summarising(env, log, 2, 17);
  Delivered d;
  EngineOptions options;
  options.instances = 3;
  FrameEngine engine(spec, TestClipInfo(), options, Keep(d, spec.window));
  // Submit may start to refuse frames once the run has failed, so a refusal ends the loop instead
  // of failing the test.
  for (int64_t n = 0; n < kFrames && engine.Submit(TestFrame(n)); ++n) {
  }
  const EngineResult result = engine.Finish();
  ASSERT_EQ(result.outcome, EngineOutcome::kFailed);
  EXPECT_EQ(result.failedFrame, 17);
  // No frame that waits for it was made.
  EXPECT_LE(d.indices.size(), static_cast<size_t>(17 - 5));
  // The count for frame 17 stays 0, so making frame 12 or a later one would set this flag, even if
  // that frame was never delivered.
  EXPECT_FALSE(log.early.load());
}

}  // namespace
}  // namespace zelkor::test
