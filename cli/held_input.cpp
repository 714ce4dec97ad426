/*
 * Replays frames sampled ahead of a run before reading on. NextHeld queues what it reads; Next and
 * Skip drain that queue from the front and only then go to the shared reader, which keeps the
 * frames in order. An input failure met while sampling is stored as text and thrown once the queue
 * is empty.
 */
#include "cli/held_input.h"

#include <new>

#include "cli/clip_files.h"
#include "core/failure.h"
#include "io/io_error.h"

namespace zelkor {

PVideoFrame NewFrame(const VideoInfo& vi) {
  try {
    return AllocateFrame(vi);
  } catch (const std::bad_alloc&) {
    throw Failure(FailureKind::kRuntime, "out of memory for a frame of " + std::to_string(vi.width) + "x" +
                                             std::to_string(vi.height));
  }
}

HeldInput::HeldInput(VideoReader& reader, const VideoInfo& vi) : reader_(reader), vi_(vi) {}

HeldInput::~HeldInput() = default;

PVideoFrame HeldInput::NextHeld() {
  if (!error_.empty()) return PVideoFrame();
  PVideoFrame frame;
  try {
    if (reader_.AtEnd()) return PVideoFrame();
    frame = NewFrame(vi_);
    if (!reader_.ReadFrame(*frame)) return PVideoFrame();
  } catch (const IoError& e) {
    error_ = e.what();
    return PVideoFrame();
  }
  frames_.push_back(frame);
  // Counts frames ever sampled; Next and Skip do not lower it.
  ++held_;
  return frame;
}

bool HeldInput::Next(PVideoFrame& frame) {
  if (!frames_.empty()) {
    frame = std::move(frames_.front());
    frames_.pop_front();
    return true;
  }
  // The stored error is not cleared, so later calls throw it again.
  if (!error_.empty()) throw IoError(error_);
  // Nothing is allocated for a frame that does not come.
  if (reader_.AtEnd()) return false;
  frame = NewFrame(vi_);
  if (reader_.ReadFrame(*frame)) return true;
  frame = PVideoFrame();
  return false;
}

bool HeldInput::Skip() {
  if (!frames_.empty()) {
    frames_.pop_front();
    return true;
  }
  if (!error_.empty()) throw IoError(error_);
  return reader_.SkipFrame();
}

}  // namespace zelkor
