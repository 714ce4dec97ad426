// Runs one filter over one clip in N instances side by side. A host pushes the input frames
// in order (Submit, which blocks while the engine is at capacity), says when the input has
// ended (Finish) or asks it to stop (Cancel, from any thread); the made frames reach the
// host's sink strictly in input order. A filter that declares a window sees the frames
// around the one it makes through its source clip; frames outside the stream are null.
// Frames it only observes are not held: a frame is made once its observed frames have
// passed observe, and those before it are let go as soon as no frame to make reads them.
//
// Frames marked as context (the frames around a sub-range of the stream) are served to the
// filters and never made or delivered, so a sub-range's output equals the same frames of a
// run over the whole stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "core/failure.h"
#include "core/filter_spec.h"
#include "interface/plugin_interface.h"

namespace zelkor {

struct EngineOptions {
  // Instances wanted; 0: one per core (less one above 4 cores). Held to the filter's
  // maxInstances and to the memory available (see engine/instance_policy.h).
  int instances = 0;
  // The stream number of the first frame submitted; the filters are asked for frames by
  // stream number.
  int64_t firstIndex = 0;
  // The bytes of one input frame as the host holds it (for the memory policy).
  uint64_t frameBytes = 0;
  // A host's wake-up, such as the flag a signal handler raises: once it is set the engine
  // acts as if Cancel() had been called. May be null.
  const std::atomic<bool>* stop = nullptr;
  // Called first on every thread the engine starts (a host blocks its signals there).
  std::function<void()> onThreadStart;
  // Called now and then (every 100 ms) from the sink's thread while `stop` is set and the
  // host has not called Finish: a host blocked in a read makes the read return (a signal to
  // its reading thread, when the stop signal landed on another).
  std::function<void()> wakeHost;
  // true: the sink runs on a thread of the engine, so writing overlaps reading. false: on
  // the host's thread, inside Submit and Finish (a GStreamer streaming thread).
  bool sinkOnOwnThread = true;
  // For a filter whose summaries are made on the workers: read a look-ahead further than
  // the frames to make wait for, so that their summaries are under way in time (faster,
  // more frames held). A host that answers for its latency in frames held keeps it off.
  bool summaryLead = true;
  // What the engine has to tell the user (fewer instances than asked, and why).
  ReportLine say;
};

// Called in input order with each made frame (never a context frame). May throw: the run
// then fails with that failure. A frame the filter returned null reaches it as null.
using FrameSink = std::function<void(int64_t index, const PVideoFrame& frame)>;

// Reads frame `index` of the stream into a new frame, for the engine's reading workers; null
// past the end of the input. Called from several threads at once.
using FrameReader = std::function<PVideoFrame(int64_t index)>;

enum class EngineOutcome { kDone, kCancelled, kFailed };

struct EngineResult {
  int64_t framesDone = 0;  // delivered to the sink
  EngineOutcome outcome = EngineOutcome::kDone;
  // The first failure of a filter, the sink or a reading worker; null unless kFailed.
  std::exception_ptr failure;
  int64_t failedFrame = -1;  // the stream number of the frame it concerns; -1 when none
  // Cancelled while the sink was writing a frame and it gave up: its failure, which tells why
  // the output may end inside that frame.
  std::exception_ptr sinkGaveUp;
};

class FrameEngine {
 public:
  // Decides the number of instances, makes them through the filter's declaration (on this thread) and
  // starts the workers. Throws Failure: the filter's refusal, or kRuntime when no worker
  // thread can be started. When only some can, it runs with those and says so.
  FrameEngine(const FilterSpec& spec, const VideoInfo& vi, const EngineOptions& options, FrameSink sink);
  // Cancels what is still running and waits for the threads.
  ~FrameEngine();
  FrameEngine(const FrameEngine&) = delete;
  FrameEngine& operator=(const FrameEngine&) = delete;

  int Instances() const;
  // Frames submitted and not yet delivered, at most, counting the one a blocked Submit holds
  // (besides the frames of the look-ahead, the farther of the read and the observed `after`,
  // and the raw frames read before them).
  int Capacity() const;

  // The next frame of the input; `context` frames are served to the filters only, and come
  // before the frames to make or after them, never between. With an observe hook, it is
  // called here first. Blocks while the engine is at capacity. False once the engine takes
  // no more frames (it failed or was cancelled): the host stops reading and calls Finish.
  bool Submit(PVideoFrame frame, bool context = false);
  // The input has ended: makes and delivers what is left, stops the threads and returns how
  // the run went. Call once; Submit may not follow. `inputFailure`: the input ended with a
  // failure (a truncated frame); the frames before it are still made, and it is the result's
  // failure, concerning the next frame, unless another came first.
  EngineResult Finish(std::exception_ptr inputFailure = nullptr);
  // Stops taking frames: the frames submitted whose whole window is in are still made and
  // delivered (a prefix of the full run), nothing else is begun. Any thread, any time, more
  // than once; after Finish (the whole input in) it changes nothing.
  void Cancel();

  // Whether Pull would be faster than Submit for an input that can be read by position: no
  // window, no observe, and enough instances that reading in parallel pays.
  bool PullsFaster() const;
  // Instead of Submit and Finish: the workers read frames firstIndex, firstIndex + 1, ...
  // themselves through `read` until it returns null, `end` (exclusive, when >= 0) or a stop.
  // A read that throws ends the input there: the frames before it are still delivered and
  // the failure is the result's, with its frame, unless a failure came first.
  EngineResult Pull(const FrameReader& read, int64_t end = -1);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelkor
