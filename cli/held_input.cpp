#include "cli/held_input.h"

#include <sys/stat.h>

#include <new>

#include "cli/clip_files.h"
#include "core/failure.h"
#include "io/io_error.h"

namespace zelkor {

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return path != "-" && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

PVideoFrame NewFrame(const VideoInfo& vi) {
  try {
    return AllocateFrame(vi);
  } catch (const std::bad_alloc&) {
    throw Failure(FailureKind::kRuntime, "out of memory for a frame of " + std::to_string(vi.width) + "x" +
                                             std::to_string(vi.height));
  }
}

HeldInput::HeldInput(VideoReader& reader, std::string path, const VideoInfo& vi, Frames422 frames)
    : reader_(reader), path_(std::move(path)), vi_(vi), layout_(frames) {
  if (IsRegularFile(path_)) count_ = reader.KnownFrameCount();
}

HeldInput::~HeldInput() = default;

PVideoFrame HeldInput::FrameAt(int64_t index) {
  if (!byPosition_) {
    byPosition_ = OpenClipReader(path_, layout_);
    const VideoInfo again = byPosition_->ReadHeader();
    if (again.width != vi_.width || again.height != vi_.height || again.pixel_type != vi_.pixel_type)
      throw IoError(path_ + " changed while it was searched for waves");
  }
  VideoReader& reader = *byPosition_;
  while (reader.NextFrameNumber() < index)
    if (!reader.SkipFrame()) return PVideoFrame();
  PVideoFrame frame = NewFrame(vi_);
  if (!reader.ReadFrame(*frame)) return PVideoFrame();
  return frame;
}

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
  ++held_;
  return frame;
}

bool HeldInput::Next(PVideoFrame& frame) {
  if (!frames_.empty()) {
    frame = std::move(frames_.front());
    frames_.pop_front();
    return true;
  }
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
