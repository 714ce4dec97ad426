// Runs N instances of one filter side by side on frames submitted in input order, and
// hands the results to a sink strictly in that order. GStreamer never calls an element on
// two frames at once, so the parallelism lives here: the streaming thread submits, one
// worker per instance filters, and whichever worker completes the oldest frame delivers it
// (and any later ones already done) to the sink.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "interface/plugin_interface.h"

namespace zelkor {

// The source of one instance: the runner puts each frame there just before asking the
// instance for it, and the instance takes it away, so it holds the frame alone and may
// write it in place.
class FeedSlot;

struct RunnerInstance {
  FeedSlot* feed;  // owned through `filter`'s reference to its source
  PClip filter;
};

// A source clip for one instance.
PClip MakeFeedSlot(const VideoInfo& vi, FeedSlot*& slot);

class FrameRunner {
 public:
  using Sink = std::function<void(int64_t index, PVideoFrame frame)>;

  // `capacity`: the most frames submitted and not yet delivered. One instance runs on
  // the submitting thread itself.
  FrameRunner(std::vector<RunnerInstance> instances, IScriptEnvironment* env, Sink sink, int capacity);
  ~FrameRunner();
  FrameRunner(const FrameRunner&) = delete;
  FrameRunner& operator=(const FrameRunner&) = delete;

  // Blocks while the runner is at capacity. Rethrows the first failure of any frame
  // (filtering or the sink), after which nothing more is delivered.
  void Submit(PVideoFrame frame);
  // Waits until every submitted frame is delivered; rethrows the first failure.
  void Finish();
  // Drops the frames not yet started and waits for those in progress; nothing more is
  // delivered. The runner can take frames again afterwards.
  void Cancel();

  int Capacity() const { return capacity_; }
  int64_t Submitted() const { return next_; }
  const std::vector<RunnerInstance>& Instances() const { return instances_; }

 private:
  struct Job {
    int64_t index;
    PVideoFrame frame;
  };
  PVideoFrame Filter(RunnerInstance& instance, Job& job);
  void Work(RunnerInstance& instance);
  void Deliver(int64_t index, PVideoFrame frame);
  void ThrowIfFailed();

  std::vector<RunnerInstance> instances_;
  IScriptEnvironment* env_;
  Sink sink_;
  int capacity_;
  int64_t next_ = 0;

  std::mutex mutex_;
  std::condition_variable jobQueued_, slotFree_;
  std::deque<Job> queue_;
  std::map<int64_t, PVideoFrame> done_;  // filtered, waiting for an earlier frame
  int64_t nextOut_ = 0;                  // the next frame the sink gets
  int64_t base_ = 0;                     // first index of this run (after a cancel)
  int running_ = 0;
  bool stopping_ = false;
  bool delivering_ = false;
  std::exception_ptr failure_;
  std::mutex sinkMutex_;
  std::vector<std::thread> workers_;
};

}  // namespace zelkor
