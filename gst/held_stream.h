// What both elements do around their filter: each picture copied out of its upstream
// buffer (which is released at once) and submitted to the runner; the buffer's timestamps,
// flags and metadata kept in a shell that becomes the output buffer when its frame is made;
// made buffers pushed in order from the streaming thread; everything held drained before a
// serialized event and dropped on a flush; the frames held answered as latency.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "frameserver/frame.h"
#include "gst/frame_runner.h"

namespace zelkor {

class HeldStream {
 public:
  using MakeRunner = std::function<std::unique_ptr<FrameRunner>(const VideoInfo& vi, FrameRunner::Sink sink)>;

  HeldStream() = default;
  ~HeldStream();
  HeldStream(const HeldStream&) = delete;
  HeldStream& operator=(const HeldStream&) = delete;

  // A newly negotiated format; whatever was held must have been drained or dropped.
  void SetFormat(const GstVideoInfo& info, const VideoInfo& vi);
  const VideoInfo& Clip() const { return vi_; }
  const GstVideoInfo& Info() const { return info_; }
  bool HasFormat() const { return hasFormat_; }

  // Makes the runner for the current format (throws what `make` throws).
  void Open(const MakeRunner& make);
  bool IsOpen() const { return runner_ != nullptr || gate_ != nullptr; }
  // Instead of a runner for now: the first `frames` pictures are held (copied) and given to
  // `decide`, which opens the runner; then they are submitted. Fewer when the stream drains
  // before. The frames held, and `runnerFrames` that the runner will hold, count as latency.
  using Decide = std::function<void(const std::vector<PVideoFrame>& frames)>;
  void HoldFirst(int frames, int runnerFrames, Decide decide);
  // Copies the picture in and submits it; the caller keeps `input`. Throws the filter's
  // failures.
  void Submit(GstBuffer* input);
  // The oldest made buffer, or null.
  GstBuffer* TakeMade();
  // Waits for every frame submitted, then pushes them all; the runner stays. Throws
  // the filter's failures; returns the first push that failed.
  GstFlowReturn Drain(GstPad* src);
  // Drops every frame held, made or not; the runner is closed (a decision to hold frames
  // stays).
  void Flush();

  // The runner in use, or null.
  const FrameRunner* Runner() const { return runner_.get(); }

  // Frames a picture may wait inside the element, for the latency.
  int HeldFrames() const {
    return extraHeld_ + (runner_ && runner_->Instances().size() > 1 ? runner_->Capacity() : 0);
  }

 private:
  void Deliver(int64_t index, PVideoFrame frame);
  void Release();
  void Close();

  GstVideoInfo info_{};
  VideoInfo vi_;
  FrameLayout layout_;
  bool hasFormat_ = false;
  int extraHeld_ = 0;  // frames held besides the runner's
  int holdFrames_ = 0;
  int gateFrames_ = 0;
  Decide gate_;
  std::vector<PVideoFrame> gated_;
  std::unique_ptr<FrameRunner> runner_;
  std::mutex mutex_;
  std::deque<GstBuffer*> shells_;  // metadata of the frames submitted, in order
  std::deque<GstBuffer*> made_;    // output buffers ready to push, in order
};

// Guards FFTW's planner, which every instance's construction and destruction use, across
// the streaming threads of every element in the process.
std::mutex& PlannerMutex();

}  // namespace zelkor
