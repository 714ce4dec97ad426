// What both elements do around their filter: each picture copied out of its upstream
// buffer (which is released at once) and submitted to the frame engine, or first to the
// filter's plan; the buffer's timestamps, flags and metadata kept in a shell that becomes
// the output buffer when its frame is made; made buffers pushed in order from the streaming
// thread; a serialized event that leaves the format as it is held in its place between the
// frames and passed on once the frames before it are; everything held drained before an
// event that changes the format or ends the stream, and dropped on a flush; the frames held
// answered as latency.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "core/filter_spec.h"
#include "engine/frame_engine.h"
#include "core/frame.h"
#include "gst/pushed_plan.h"

namespace zelkor {

// The filter for one engine's run of frames: its declaration, and whatever the declaration
// refers to, kept together.
class FilterRun {
 public:
  virtual ~FilterRun() = default;
  virtual const FilterSpec& Spec() const = 0;
};

using MakeFilterRun = std::function<std::unique_ptr<FilterRun>()>;

struct StreamRequest {
  MakeFilterRun make;             // called for each engine: at the start and after every drain
  int instances = 0;              // 0: the engine's default
  bool plan = true;               // run the filter's plan before the first engine
  int planFrames = 0;             // frames the plan may hold, for the latency
  ReportLine say;                 // the plan's, the engine's and the run's report lines
  std::function<void()> planned;  // once the plan is done, before the first engine
};

class HeldStream {
 public:
  HeldStream() = default;
  ~HeldStream();
  HeldStream(const HeldStream&) = delete;
  HeldStream& operator=(const HeldStream&) = delete;

  // A newly negotiated format; whatever was held must have been drained or dropped.
  void SetFormat(const GstVideoInfo& info, const VideoInfo& vi);
  const VideoInfo& Clip() const { return vi_; }
  const GstVideoInfo& Info() const { return info_; }
  ClipFormat Format() const;

  // The filter accepts the clip and, unless it plans first, makes its instances. Throws the
  // filter's Failure.
  void Open(StreamRequest request);
  bool IsOpen() const { return filter_ != nullptr; }
  // Copies the picture in and submits it; the caller keeps `input`. Throws the filter's
  // failures.
  void Submit(GstBuffer* input);
  // Passes an event on downstream (the base class's own handling of it).
  using PassEvent = std::function<gboolean(GstEvent* event)>;
  // Whether frames are held that have not gone downstream yet.
  bool HoldsFrames();
  // Keeps a serialized event (taking it) to be passed on after the frames submitted so far.
  void HoldEvent(GstEvent* event);
  // The events due before the next made buffer passed on, then that buffer, or null.
  GstBuffer* TakeMade(const PassEvent& pass);
  // Makes every frame submitted, then pushes them all with the events between them; the next
  // frame starts a new engine. Throws the filter's failures; returns the first push that failed.
  GstFlowReturn Drain(GstPad* src, const PassEvent& pass);
  // After a failure: makes what can still be made of the frames held (all of them when the
  // failure was not the filter's), pushes it with the events between, and closes. Never throws.
  void Salvage(GstPad* src, const PassEvent& pass);
  // Drops every frame held, made or not, and closes; the events held that describe the
  // stream rather than a point in it (stream start, caps, tags) are kept for PassHeldEvents.
  void Flush();
  // Passes on the events Flush kept.
  void PassHeldEvents(const PassEvent& pass);

  // The filter of the run in progress, or null.
  FilterRun* Filter() const { return filter_.get(); }

  // From any thread: an engine still being made is given up (its maker finishes on its
  // own), and the streaming thread returns with Failure kInterrupted; until ResumeStarting
  // (at the end of a flush, at a start).
  void StopStarting() { stopStarting_ = true; }
  void ResumeStarting() { stopStarting_ = false; }

  // Frames a picture may wait inside the element, for the latency.
  int HeldFrames() const { return held_.load(); }
  // The negotiated frame rate, numerator and denominator (0/1 when unknown), for a latency
  // query from any thread.
  std::pair<int, int> FrameRate() const { return {fpsN_.load(), fpsD_.load()}; }

 private:
  void MakeFilter();
  void StartEngine();
  void FinishPlan();
  void SubmitToEngine(PVideoFrame frame);
  void EndEngine();
  void Deliver(const PVideoFrame& frame);
  void ReleasePool();
  void FinishHeld();
  GstFlowReturn PushMade(GstPad* src, const PassEvent& pass);

  GstVideoInfo info_{};
  VideoInfo vi_;
  FrameLayout layout_;
  StreamRequest request_;
  std::shared_ptr<FilterRun> filter_;
  std::atomic<bool> stopStarting_{false};
  std::unique_ptr<PushedPlan> plan_;      // running
  std::unique_ptr<PushedPlan> donePlan_;  // done, kept for the run it planned
  std::unique_ptr<FrameEngine> engine_;
  int64_t submitted_ = 0;          // to the engine in use
  std::atomic<int> held_{0};       // read by latency queries from any thread
  std::atomic<int> fpsN_{0}, fpsD_{1};
  GstBufferPool* pool_ = nullptr;  // output buffers of the negotiated format, reused
  std::mutex mutex_;
  std::deque<GstBuffer*> shells_;  // metadata of the frames submitted, in order
  std::deque<GstBuffer*> made_;    // output buffers ready to push, in order
  int64_t framesIn_ = 0;           // shells made since the last flush
  int64_t framesOut_ = 0;          // made buffers taken since the last flush
  // Events held, each with the number of frames that go before it; taken on the streaming
  // thread only.
  std::deque<std::pair<int64_t, GstEvent*>> events_;
};

}  // namespace zelkor
