// The engine's push and pull interfaces: order, capacity, the first failure, cancel, a slow
// sink, a sink on the host's thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <stdexcept>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "engine/instance_policy.h"
#include "engine_test_clip.h"

namespace zelkor::test {
namespace {

// Drives a FrameEngine as a host would, either by Submit and then Finish or by one Pull, with a
// recording filter between numbered test frames and a sink that keeps what it is handed. Input
// stops when Submit returns false, or when the function given to Pull returns a null frame or
// throws, and the EngineResult then tells how the run ended. Tests that keep their frames compare
// them with an unbroken run of indices, so a lost, doubled or swapped frame shows. The last part
// lowers the address space limit in a child process and expects a run with fewer instances.
constexpr FrameWindow kAlone{0, 0};

// Frames of 1024 bytes are small enough to leave the capacity at the instances plus 4, which the
// capacity test counts on.
EngineOptions Options(int instances) {
  EngineOptions options;
  options.instances = instances;
  options.frameBytes = 1024;
  return options;
}

// A wrong size ends this helper before the loop can index past the end, but the calling test goes
// on. With first 5 and count 40 the frames must be 5 to 44, each with a stamp equal to its index.
void ExpectInOrder(const Delivered& d, int64_t first, int64_t count) {
  ASSERT_EQ(static_cast<int64_t>(d.indices.size()), count);
  for (int64_t k = 0; k < count; ++k) {
    EXPECT_EQ(d.indices[k], first + k);
    EXPECT_EQ(d.stamps[k], first + k);
  }
}

// Rethrowing is how the exception behind the pointer is reached, so the pointer must not be null.
// Something not derived from std::exception would pass through to the caller.
std::string MessageOf(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  }
}

TEST(FrameEngineTest, FramesReachTheSinkInInputOrderEveryWay) {
  struct Way {
    const char* name;
    int instances;
    bool ownThread;
    bool pull;
  };
  for (const Way& way : {Way{"push, 1 instance", 1, true, false}, Way{"push, 8", 8, true, false},
                         Way{"push, sink on the host's thread", 8, false, false},
                         Way{"pull, 8", 8, true, true}, Way{"pull, sink inline", 6, false, true}}) {
    SCOPED_TRACE(way.name);
    ScriptEnvironment env;
    // Uneven work, so that frames finish out of order.
    FilterSpec spec = WindowRecorder(kAlone, env, {[](int64_t n) {
                                       if (n % 3 == 0)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                     }});
    Delivered d;
    const std::thread::id host = std::this_thread::get_id();
    // Starts true and is cleared by a sink call on another thread; it is read only after Finish or
    // Pull has returned.
    bool sinkOnHost = true;
    FrameSink keep = Keep(d, kAlone);
    EngineOptions options = Options(way.instances);
    // A start other than 0 shows that the engine counts from firstIndex: frames 5 to 44 make the
    // 40 expected below.
    options.firstIndex = 5;
    options.sinkOnOwnThread = way.ownThread;
    FrameEngine engine(spec, TestClipInfo(), options, [&](int64_t i, const PVideoFrame& f) {
      if (std::this_thread::get_id() != host) sinkOnHost = false;
      keep(i, f);
    });
    EXPECT_EQ(engine.Instances(), way.instances);
    EngineResult result;
    if (way.pull) {
      // The function is asked for stream indices, from 5 on, and the null frame it returns at 45
      // ends the input.
      result = engine.Pull([](int64_t n) { return n < 45 ? TestFrame(n) : PVideoFrame(); });
    } else {
      for (int64_t n = 5; n < 45; ++n) ASSERT_TRUE(engine.Submit(TestFrame(n)));
      result = engine.Finish();
    }
    EXPECT_EQ(result.outcome, EngineOutcome::kDone);
    EXPECT_EQ(result.framesDone, 40);
    ExpectInOrder(d, 5, 40);
    EXPECT_EQ(sinkOnHost, !way.ownThread);
  }
}

TEST(FrameEngineTest, SubmitBlocksAtCapacityUntilFramesAreDelivered) {
  ScriptEnvironment env;
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  // Each call waits here until the test opens the gate, so no frame can be finished and the engine
  // fills up.
  FilterSpec spec = WindowRecorder(kAlone, env, {[&](int64_t) {
                                     std::unique_lock<std::mutex> lock(mutex);
                                     opened.wait(lock, [&] { return open; });
                                   }});
  Delivered d;
  FrameEngine engine(spec, TestClipInfo(), Options(3), Keep(d, kAlone));
  std::atomic<int> submitted{0};
  std::thread host([&] {
    for (int n = 0; n < 30; ++n) {
      if (!engine.Submit(TestFrame(n))) return;
      ++submitted;
    }
  });
  // Gives the host thread time to fill the engine and block in Submit, so that the count stands
  // still.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Only calls that have returned are counted: with a capacity of 7, six have returned and the
  // seventh is blocked with its frame.
  EXPECT_EQ(submitted.load() + 1, engine.Capacity());  // and one in the host's hand
  EXPECT_EQ(engine.Capacity(), 3 + 4);
  {
    // The flag changes under the mutex, so a filter thread between its check and its wait cannot
    // miss the notification.
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
  }
  opened.notify_all();
  // All 30 frames must be in before Finish ends the input, so the host thread is joined first.
  host.join();
  EXPECT_EQ(engine.Finish().framesDone, 30);
  ExpectInOrder(d, 0, 30);
}

TEST(FrameEngineTest, TheFirstFailureWinsAndCarriesItsTypeAndFrame) {
  for (int instances : {1, 4}) {
    SCOPED_TRACE(instances);
    ScriptEnvironment env;
    // Frame 5 throws at once while frame 9 sleeps 50 ms first, so 5 fails first even when four
    // instances have both under way.
    FilterSpec spec = WindowRecorder(kAlone, env, {[](int64_t n) {
                                       if (n == 9) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                         throw std::runtime_error("nine");
                                       }
                                       if (n == 5) throw Failure(FailureKind::kUsage, "five");
                                     }});
    Delivered d;
    FrameEngine engine(spec, TestClipInfo(), Options(instances), Keep(d, kAlone));
    // Counts the accepted frames. The bound of 100 ends the loop should the engine never refuse
    // one, and the check after it then fails.
    int n = 0;
    while (n < 100 && engine.Submit(TestFrame(n))) ++n;
    EXPECT_LT(n, 100);  // the engine stopped taking frames
    const EngineResult result = engine.Finish();
    EXPECT_EQ(result.outcome, EngineOutcome::kFailed);
    EXPECT_EQ(result.failedFrame, 5);
    // Catches Failure alone: an exception that had lost its type on the way would escape and fail
    // the test.
    try {
      std::rethrow_exception(result.failure);
    } catch (const Failure& e) {
      EXPECT_EQ(e.Kind(), FailureKind::kUsage);
      EXPECT_STREQ(e.what(), "five");
    }
    // Frames 0 to 4 may or may not have been delivered when 5 fails, so the count has only an
    // upper bound, but what came must be a prefix.
    EXPECT_LE(result.framesDone, 5);
    ExpectInOrder(d, 0, result.framesDone);
  }
}

TEST(FrameEngineTest, ASinkThatThrowsFailsTheRunAtItsFrame) {
  ScriptEnvironment env;
  FilterSpec spec = WindowRecorder(kAlone, env);
  FrameEngine engine(spec, TestClipInfo(), Options(4), [](int64_t n, const PVideoFrame&) {
    if (n == 12) throw std::runtime_error("disk full");
  });
  int n = 0;
  while (n < 200 && engine.Submit(TestFrame(n))) ++n;
  const EngineResult result = engine.Finish();
  EXPECT_EQ(result.outcome, EngineOutcome::kFailed);
  EXPECT_EQ(result.failedFrame, 12);
  EXPECT_EQ(MessageOf(result.failure), "disk full");
  // The frame whose sink call threw is not counted: 0 to 11 make 12.
  EXPECT_EQ(result.framesDone, 12);
}

TEST(FrameEngineTest, CancelStopsTakingFramesAndDeliversWhatWasMade) {
  struct Way {
    const char* name;
    bool byFlag;
    bool pull;
  };
  for (const Way& way : {Way{"Cancel()", false, false}, Way{"the host's stop flag", true, false},
                         Way{"Cancel() while pulling", false, true}}) {
    SCOPED_TRACE(way.name);
    ScriptEnvironment env;
    FilterSpec spec = WindowRecorder(
        kAlone, env, {[](int64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }});
    Delivered d;
    // Declared before the engine, which is given its address, so that it is destroyed after it.
    std::atomic<bool> stop{false};
    EngineOptions options = Options(4);
    options.stop = &stop;
    FrameEngine engine(spec, TestClipInfo(), options, Keep(d, kAlone));
    // The 60 ms let some frames of 1 ms each come through before the cancel, which the check for
    // more than 0 frames needs.
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      if (way.byFlag)
        stop = true;
      else
        engine.Cancel();
    });
    EngineResult result;
    if (way.pull) {
      result = engine.Pull([](int64_t n) { return TestFrame(n); });  // endless
    } else {
      int64_t n = 0;
      while (engine.Submit(TestFrame(n))) ++n;  // endless until cancelled
      result = engine.Finish();
    }
    // The thread uses the engine and this loop's variables by reference, and destroying a joinable
    // thread would terminate the program.
    canceller.join();
    EXPECT_EQ(result.outcome, EngineOutcome::kCancelled);
    EXPECT_GT(result.framesDone, 0);
    ExpectInOrder(d, 0, result.framesDone);
  }
}

TEST(FrameEngineTest, ASlowSinkHoldsTheInputBackWithoutLosingFrames) {
  ScriptEnvironment env;
  FilterSpec spec = WindowRecorder({1, 1}, env);
  Delivered d;
  FrameSink keep = Keep(d, {1, 1});
  std::atomic<int64_t> delivered{0};
  FrameEngine engine(spec, TestClipInfo(), Options(4), [&](int64_t n, const PVideoFrame& f) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    keep(n, f);
    ++delivered;
  });
  int64_t most = 0;
  for (int64_t n = 0; n < 40; ++n) {
    ASSERT_TRUE(engine.Submit(TestFrame(n)));
    // Frames accepted less frames delivered: after n = 9 with 4 delivered, 6 are inside. A
    // delivery just before the load only lowers the figure.
    most = std::max(most, n + 1 - delivered.load());
  }
  EXPECT_EQ(engine.Finish().framesDone, 40);
  EXPECT_LE(most, engine.Capacity() + 1);  // the window's frame after
  ExpectInOrder(d, 0, 40);
}

TEST(FrameEngineTest, AReadThatFailsEndsThePullAfterTheFramesBeforeIt) {
  ScriptEnvironment env;
  FilterSpec spec = WindowRecorder(kAlone, env);
  Delivered d;
  FrameEngine engine(spec, TestClipInfo(), Options(6), Keep(d, kAlone));
  const EngineResult result = engine.Pull([](int64_t n) {
    if (n == 17) throw std::runtime_error("frame 17 is truncated");
    return TestFrame(n);
  });
  EXPECT_EQ(result.outcome, EngineOutcome::kFailed);
  // The frame that could not be read is the one reported; 0 to 16 were read before it and must all
  // still be delivered.
  EXPECT_EQ(result.failedFrame, 17);
  EXPECT_EQ(MessageOf(result.failure), "frame 17 is truncated");
  ExpectInOrder(d, 0, 17);
}

TEST(FrameEngineTest, AnInputFailureGivenToFinishComesAfterTheFramesBeforeIt) {
  ScriptEnvironment env;
  FilterSpec spec = WindowRecorder(kAlone, env);
  Delivered d;
  FrameEngine engine(spec, TestClipInfo(), Options(3), Keep(d, kAlone));
  for (int n = 0; n < 8; ++n) engine.Submit(TestFrame(n));
  const EngineResult result = engine.Finish(std::make_exception_ptr(std::runtime_error("truncated")));
  EXPECT_EQ(result.outcome, EngineOutcome::kFailed);
  // Finish is given no index, so the failure falls on the frame that would have come next, 8 after
  // 0 to 7.
  EXPECT_EQ(result.failedFrame, 8);
  ExpectInOrder(d, 0, 8);
}

TEST(FrameEngineTest, ASerialFilterRunsOneInstance) {
  ScriptEnvironment env;
  FilterSpec spec = WindowRecorder(kAlone, env);
  // The filter's own limit wins over the 8 instances asked for in the options.
  spec.maxInstances = 1;
  Delivered d;
  FrameEngine engine(spec, TestClipInfo(), Options(8), Keep(d, kAlone));
  EXPECT_EQ(engine.Instances(), 1);
  EXPECT_FALSE(engine.PullsFaster());
}

}  // namespace
}  // namespace zelkor::test

namespace zelkor::test {
namespace {

// Runs 12 instances where the address space holds few more thread stacks; 0 when the engine
// ran with fewer, said so and made every frame.
[[maybe_unused]] int RunWithRoomForFewThreads() {  // unused where the sanitizers skip its test
  ScriptEnvironment env;
  FilterSpec spec = WindowRecorder({0, 0}, env);
  std::string note;
  EngineOptions options = Options(12);
  options.say = [&](const std::string& line) { note = line; };
  FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long long pages = 0;
  if (!statm || std::fscanf(statm, "%llu", &pages) != 1) return 3;
  std::fclose(statm);
  // The first field of statm is the mapped size in pages. On top of it come three stacks and 4
  // MiB: with stacks of 8 MiB that is 28 MiB, where twelve would take 96.
  const rlim_t room = pages * sysconf(_SC_PAGESIZE) + 3 * ThreadStackBytes() + (uint64_t{4} << 20);
  const rlimit limit{room, room};
  // Must come after the measurement and before the engine is made, whose threads are to meet the
  // limit.
  if (setrlimit(RLIMIT_AS, &limit) != 0) return 4;
  Delivered d;
  FrameEngine engine(spec, TestClipInfo(), options, Keep(d, {0, 0}));
  for (int n = 0; n < 20; ++n) engine.Submit(TestFrame(n));
  const EngineResult result = engine.Finish();
  const bool fewer =
      engine.Instances() < 12 && note.find("no more threads could be started") != std::string::npos;
  // The parent matches its pattern against this line, so the two must change together.
  std::fprintf(stderr, "%d instances, %lld frames: %s\n", engine.Instances(),
               static_cast<long long>(result.framesDone), note.c_str());
  return fewer && result.framesDone == 20 && d.indices.size() == 20 ? 0 : 1;
}

// Under an address space that has room for a few thread stacks only, the engine runs with
// the instances that got a thread and says so; it never aborts. In a child process, so that
// the limit stays there.
TEST(FrameEngineDeathTest, ThreadsThatCannotStartMeanFewerInstances) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
  // This style starts the test binary afresh for the child instead of going on from a plain fork,
  // so threads of the parent play no part.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // _Exit hands the function's result over as the exit code without running destructors of static
  // objects.
  EXPECT_EXIT(std::_Exit(RunWithRoomForFewThreads()), testing::ExitedWithCode(0),
              "instances, 20 frames: running [0-9]+ filter instances, not 12");
#endif
}

}  // namespace
}  // namespace zelkor::test
