// A small clip for the engine's tests: 32x16 YV12 frames, each stamped with its stream
// number, and filters that show what the engine served them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/frame_engine.h"
#include "frameserver/environment.h"

namespace zelkor::test {

VideoInfo TestClipInfo();
// Frame n of the test clip: its number in the first 8 luma bytes, the rest a pattern of n.
PVideoFrame TestFrame(int64_t n);
// The number a frame was stamped with.
int64_t StampOf(const VideoFrame& frame);

// What each made frame carries: the stamps the filter saw for n - before .. n + after
// (-1 for a null frame), packed into the luma rows, and the instance that made it.
std::vector<int64_t> SeenBy(const VideoFrame& frame, const FrameWindow& window);

struct TestFilterHooks {
  // Called before making frame n, on the worker; may throw or wait.
  std::function<void(int64_t n)> before;
  // Calls observed (frame numbers, in call order).
  std::vector<int64_t>* observed = nullptr;
};

// A filter that records, for each frame n, the stamps of the frames of its window. With
// the window {0, 0} it writes into the frame it was handed (no copy) and stamps it n
// again; otherwise it makes a new frame.
FilterSpec WindowRecorder(const FrameWindow& window, ScriptEnvironment& env, TestFilterHooks hooks = {});

struct Delivered {
  std::mutex mutex;
  std::vector<int64_t> indices;
  std::vector<std::vector<int64_t>> seen;
  std::vector<int64_t> stamps;
};

// The run ended done; a failure is reported by its message.
void ExpectDone(const EngineResult& result);

// A sink that keeps what it is given.
FrameSink Keep(Delivered& into, const FrameWindow& window);

}  // namespace zelkor::test
