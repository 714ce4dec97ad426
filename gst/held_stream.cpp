#include "gst/held_stream.h"

#include <utility>

#include "gst/gst_frames.h"

namespace zelkor {

std::mutex& PlannerMutex() {
  static std::mutex mutex;
  return mutex;
}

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

HeldStream::~HeldStream() { Flush(); }

void HeldStream::SetFormat(const GstVideoInfo& info, const VideoInfo& vi) {
  Flush();
  info_ = info;
  vi_ = vi;
  layout_ = ComputeFrameLayout(vi);
  hasFormat_ = true;
}

void HeldStream::Open(const MakeRunner& make) {
  Close();
  extraHeld_ = 0;
  std::unique_ptr<FrameRunner> runner;
  {
    std::lock_guard<std::mutex> planner(PlannerMutex());
    runner = make(vi_, [this](int64_t index, PVideoFrame frame) { Deliver(index, std::move(frame)); });
  }
  runner_ = std::move(runner);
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
  }
  if (gate_) {
    gated_.push_back(std::move(frame));
    if (static_cast<int>(gated_.size()) >= gateFrames_) Release();
    return;
  }
  runner_->Submit(std::move(frame));
}

void HeldStream::HoldFirst(int frames, int runnerFrames, Decide decide) {
  Close();
  gated_.clear();
  gateFrames_ = frames;
  gate_ = std::move(decide);
  // The first frame waits for the sample and then for the runner.
  extraHeld_ = frames + runnerFrames;
  holdFrames_ = frames;
}

void HeldStream::Release() {
  const Decide decide = std::move(gate_);
  gate_ = nullptr;
  std::vector<PVideoFrame> frames = std::move(gated_);
  gated_.clear();
  decide(frames);
  // What the first frames waited stays the latency: a lower one would come too late to help.
  extraHeld_ = holdFrames_;
  for (PVideoFrame& f : frames) runner_->Submit(std::move(f));
}

void HeldStream::Deliver(int64_t, PVideoFrame frame) {
  GstBuffer* shell;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shell = shells_.front();
    shells_.pop_front();
  }
  gst_buffer_append_memory(shell, gst_allocator_alloc(nullptr, GST_VIDEO_INFO_SIZE(&info_), nullptr));
  GstVideoFrame picture;
  if (!gst_video_frame_map(&picture, &info_, shell, GST_MAP_WRITE)) {
    gst_buffer_unref(shell);
    throw std::runtime_error("zelkor: an output buffer could not be mapped");
  }
  CopyPictureOut(*frame, layout_, picture);
  gst_video_frame_unmap(&picture);
  std::lock_guard<std::mutex> lock(mutex_);
  made_.push_back(shell);
}

GstBuffer* HeldStream::TakeMade() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (made_.empty()) return nullptr;
  GstBuffer* buffer = made_.front();
  made_.pop_front();
  return buffer;
}

GstFlowReturn HeldStream::Drain(GstPad* src) {
  if (gate_ && !gated_.empty()) {
    try {
      Release();
    } catch (...) {
      Flush();
      throw;
    }
  }
  if (runner_) {
    try {
      runner_->Finish();
    } catch (...) {
      Flush();
      throw;
    }
  }
  GstFlowReturn result = GST_FLOW_OK;
  while (GstBuffer* buffer = TakeMade()) {
    if (result == GST_FLOW_OK) {
      result = gst_pad_push(src, buffer);
    } else {
      gst_buffer_unref(buffer);
    }
  }
  return result;
}

void HeldStream::Close() {
  if (!runner_) return;
  runner_->Cancel();
  std::lock_guard<std::mutex> planner(PlannerMutex());
  runner_.reset();
}

void HeldStream::Flush() {
  Close();
  gated_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  for (GstBuffer* b : shells_) gst_buffer_unref(b);
  for (GstBuffer* b : made_) gst_buffer_unref(b);
  shells_.clear();
  made_.clear();
}

}  // namespace zelkor
