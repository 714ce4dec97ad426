#include "gst/held_stream.h"

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "engine/instance_policy.h"
#include "engine/memory_budget.h"
#include "gst/engine_start.h"
#include "gst/gst_frames.h"

namespace zelkor {

namespace {

// The metadata that describes the stream rather than the memory (timecodes, regions of
// interest, captions) passes to the output; the input's video meta describes its strides.
gboolean CopyStreamMeta(GstBuffer* input, GstMeta** meta, gpointer user) {
  GstBuffer* output = static_cast<GstBuffer*>(user);
  const GstMetaInfo* info = (*meta)->info;
  if (info->api == GST_VIDEO_META_API_TYPE || !info->transform_func) return TRUE;
  GstMetaTransformCopy copy = {FALSE, 0, static_cast<gsize>(-1)};
  info->transform_func(output, *meta, input, _gst_meta_transform_copy, &copy);
  return TRUE;
}

GstBuffer* ShellOf(GstBuffer* input) {
  GstBuffer* shell = gst_buffer_new();
  gst_buffer_copy_into(shell, input,
                       static_cast<GstBufferCopyFlags>(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_TIMESTAMPS), 0,
                       static_cast<gsize>(-1));
  gst_buffer_foreach_meta(input, CopyStreamMeta, shell);
  return shell;
}

}  // namespace

HeldStream::~HeldStream() {
  Flush();
  for (auto& [at, event] : events_) gst_event_unref(event);
  events_.clear();
  ReleasePool();
}

void HeldStream::ReleasePool() {
  if (!pool_) return;
  gst_buffer_pool_set_active(pool_, FALSE);
  gst_object_unref(pool_);
  pool_ = nullptr;
}

void HeldStream::SetFormat(const GstVideoInfo& info, const VideoInfo& vi) {
  Flush();
  ReleasePool();
  info_ = info;
  vi_ = vi;
  fpsN_ = GST_VIDEO_INFO_FPS_N(&info);
  fpsD_ = GST_VIDEO_INFO_FPS_D(&info);
  layout_ = ComputeFrameLayout(vi);
  // A picture's memory is reused once downstream lets it go, rather than mapped anew for
  // every frame.
  pool_ = gst_video_buffer_pool_new();
  GstCaps* caps = gst_video_info_to_caps(&info_);
  GstStructure* config = gst_buffer_pool_get_config(pool_);
  gst_buffer_pool_config_set_params(config, caps, static_cast<guint>(GST_VIDEO_INFO_SIZE(&info_)), 0, 0);
  gst_caps_unref(caps);
  if (!gst_buffer_pool_set_config(pool_, config) || !gst_buffer_pool_set_active(pool_, TRUE)) ReleasePool();
}

ClipFormat HeldStream::Format() const {
  ClipFormat f;
  f.vi = vi_;
  f.name = gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info_));
  f.source = "the stream";
  const GstVideoInterlaceMode mode = GST_VIDEO_INFO_INTERLACE_MODE(&info_);
  f.interlaced = mode == GST_VIDEO_INTERLACE_MODE_INTERLEAVED || mode == GST_VIDEO_INTERLACE_MODE_MIXED;
  return f;
}

void HeldStream::Open(StreamRequest request) {
  Flush();
  request_ = std::move(request);
  MakeFilter();
  const FilterSpec& spec = filter_->Spec();
  // The frames an engine would keep in flight, known before it exists.
  const int capacity =
      PlanInstances(NeedsOf(spec, vi_, request_.instances, layout_.bufferSize), AvailableMemory()).capacity;
  const bool plans = request_.plan && spec.plan;
  // A frame is made once the frames after it that it reads or observes are in (the element
  // reads no further ahead for summaries); a made frame waits for the next frame in to be
  // pushed: one more.
  held_ = capacity + HeldAround(spec).after + 1 + (plans ? request_.planFrames : 0);
  if (plans) {
    plan_ = std::make_unique<PushedPlan>(spec, Format(), request_.say);
  } else {
    StartEngine();
  }
}

// Every run's filter takes the clip first (it may set up what its instances share).
void HeldStream::MakeFilter() {
  filter_ = request_.make();
  const FilterSpec& spec = filter_->Spec();
  if (!spec.accept) return;
  try {
    spec.accept(Format(), request_.say);
  } catch (...) {
    filter_.reset();
    throw;
  }
}

void HeldStream::StartEngine() {
  if (!filter_) MakeFilter();
  EngineOptions options;
  options.instances = request_.instances;
  options.frameBytes = layout_.bufferSize;
  // The copy out of each made frame overlaps the copy in of the next; the streaming thread
  // pushes what is made.
  options.sinkOnOwnThread = true;
  // The latency answered counts the frames held: no more are read ahead than it says.
  options.summaryLead = false;
  options.say = request_.say;
  engine_ = StartEngineApart(filter_, vi_, options,
                              [this](int64_t, const PVideoFrame& frame) { Deliver(frame); }, stopStarting_);
  submitted_ = 0;
}

void HeldStream::Submit(GstBuffer* input) {
  GstVideoFrame picture;
  if (!gst_video_frame_map(&picture, &info_, input, GST_MAP_READ))
    throw std::runtime_error("zelkor: a buffer does not hold a picture of the negotiated format");
  PVideoFrame frame;
  try {
    frame = CopyPictureIn(picture, vi_);
  } catch (...) {
    gst_video_frame_unmap(&picture);
    throw;
  }
  gst_video_frame_unmap(&picture);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shells_.push_back(ShellOf(input));
    ++framesIn_;
  }
  if (plan_) {
    const auto fed = std::chrono::steady_clock::now();
    if (plan_->Feed(std::move(frame))) {
      // The plan's own work after its last frame delays every frame it held: the latency
      // grows by it, once, before they are made.
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - fed).count();
      const int fpsN = GST_VIDEO_INFO_FPS_N(&info_), fpsD = GST_VIDEO_INFO_FPS_D(&info_);
      if (fpsN > 0 && fpsD > 0) held_ += static_cast<int>(std::ceil(seconds * fpsN / fpsD));
      FinishPlan();
    }
    return;
  }
  if (!engine_) StartEngine();
  SubmitToEngine(std::move(frame));
}

void HeldStream::FinishPlan() {
  std::vector<PVideoFrame> held;
  try {
    held = plan_->TakeHeld();
  } catch (...) {
    plan_.reset();
    throw;
  }
  // The filter may keep the plan's cancel flag for its run: the plan lives as long.
  donePlan_ = std::move(plan_);
  if (request_.planned) request_.planned();
  StartEngine();
  for (PVideoFrame& f : held) SubmitToEngine(std::move(f));
}

void HeldStream::SubmitToEngine(PVideoFrame frame) {
  ++submitted_;
  if (engine_->Submit(std::move(frame))) return;
  EndEngine();  // raises the failure that stopped it
  throw std::runtime_error("zelkor: the filter stopped taking frames");
}

void HeldStream::EndEngine() {
  const EngineResult result = engine_->Finish();
  if (result.outcome == EngineOutcome::kFailed) {
    engine_.reset();
    std::rethrow_exception(result.failure);
  }
  const FilterSpec& spec = filter_->Spec();
  if (result.outcome == EngineOutcome::kDone && spec.report && request_.say) spec.report(request_.say);
  engine_.reset();
  filter_.reset();
  donePlan_.reset();
}

void HeldStream::Deliver(const PVideoFrame& frame) {
  GstBuffer* shell;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shell = shells_.front();
    shells_.pop_front();
  }
  GstBuffer* out = nullptr;
  if (pool_ && gst_buffer_pool_acquire_buffer(pool_, &out, nullptr) == GST_FLOW_OK) {
    gst_buffer_copy_into(out, shell,
                         static_cast<GstBufferCopyFlags>(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_TIMESTAMPS |
                                                         GST_BUFFER_COPY_META),
                         0, static_cast<gsize>(-1));
    gst_buffer_unref(shell);
  } else {
    out = shell;
    gst_buffer_append_memory(out, gst_allocator_alloc(nullptr, GST_VIDEO_INFO_SIZE(&info_), nullptr));
  }
  GstVideoFrame picture;
  if (!frame || !gst_video_frame_map(&picture, &info_, out, GST_MAP_WRITE)) {
    gst_buffer_unref(out);
    throw std::runtime_error("zelkor: an output picture could not be made");
  }
  CopyPictureOut(*frame, layout_, picture);
  gst_video_frame_unmap(&picture);
  std::lock_guard<std::mutex> lock(mutex_);
  made_.push_back(out);
}

bool HeldStream::HoldsFrames() {
  std::lock_guard<std::mutex> lock(mutex_);
  return framesOut_ < framesIn_;
}

void HeldStream::HoldEvent(GstEvent* event) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.emplace_back(framesIn_, event);
}

GstBuffer* HeldStream::TakeMade(const PassEvent& pass) {
  for (;;) {
    GstEvent* due = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!events_.empty() && events_.front().first <= framesOut_) {
        due = events_.front().second;
        events_.pop_front();
      } else {
        if (made_.empty()) return nullptr;
        GstBuffer* buffer = made_.front();
        made_.pop_front();
        ++framesOut_;
        return buffer;
      }
    }
    pass(due);
  }
}

GstFlowReturn HeldStream::PushMade(GstPad* src, const PassEvent& pass) {
  GstFlowReturn result = GST_FLOW_OK;
  while (GstBuffer* buffer = TakeMade(pass)) {
    if (result == GST_FLOW_OK) {
      result = gst_pad_push(src, buffer);
    } else {
      gst_buffer_unref(buffer);
    }
  }
  return result;
}

void HeldStream::FinishHeld() {
  // A plan that has seen no frame yet (the segment after the caps) goes on waiting.
  if (plan_ && plan_->Fed() > 0) {
    plan_->End();
    FinishPlan();
  }
  if (engine_ && submitted_ > 0) EndEngine();
}

GstFlowReturn HeldStream::Drain(GstPad* src, const PassEvent& pass) {
  try {
    FinishHeld();
  } catch (...) {
    Salvage(src, pass);
    throw;
  }
  return PushMade(src, pass);
}

void HeldStream::Salvage(GstPad* src, const PassEvent& pass) {
  try {
    FinishHeld();
  } catch (...) {
    // The frames made before the failure are in made_.
  }
  PushMade(src, pass);
  Flush();
}

void HeldStream::Flush() {
  plan_.reset();
  if (engine_) {
    engine_->Cancel();
    engine_->Finish();
    engine_.reset();
  }
  filter_.reset();
  donePlan_.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  for (GstBuffer* b : shells_) gst_buffer_unref(b);
  for (GstBuffer* b : made_) gst_buffer_unref(b);
  shells_.clear();
  made_.clear();
  framesIn_ = framesOut_ = 0;
  // What describes the stream still holds after the flush; a segment or a gap does not.
  std::deque<std::pair<int64_t, GstEvent*>> kept;
  for (auto& [at, event] : events_) {
    const GstEventType type = GST_EVENT_TYPE(event);
    if (type == GST_EVENT_STREAM_START || type == GST_EVENT_CAPS || type == GST_EVENT_TAG) {
      kept.emplace_back(0, event);
    } else {
      gst_event_unref(event);
    }
  }
  events_.swap(kept);
}

void HeldStream::PassHeldEvents(const PassEvent& pass) {
  for (;;) {
    GstEvent* event = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (events_.empty()) return;
      event = events_.front().second;
      events_.pop_front();
    }
    pass(event);
  }
}

}  // namespace zelkor
