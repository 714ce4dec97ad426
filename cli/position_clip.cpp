/*
 * Opens a Y4M file a second time, checks that its header still matches the clip described earlier,
 * then reads frames by number, each into a newly allocated frame.
 */
#include "cli/position_clip.h"

#include "frameserver/frame.h"
#include "io/io_error.h"

namespace zelkor {

PositionClip::PositionClip(const std::string& path, const VideoInfo& vi) : VideoOnlyClip(vi) {
  reader_ = std::make_unique<Y4mReader>(path);
  const VideoInfo again = reader_->ReadHeader(Y4m422Frames::kPlanar);
  if (again.width != vi.width || again.height != vi.height || again.pixel_type != vi.pixel_type ||
      !reader_->ReadsByPosition())
    throw IoError(path + " changed while it was read");
  // The count comes from this second reading and is dereferenced untested, so it relies on the
  // ReadsByPosition check above.
  vi_.num_frames = static_cast<int>(*reader_->KnownFrameCount());
}

PVideoFrame PositionClip::GetFrame(int n, IScriptEnvironment*) {
  PVideoFrame frame = AllocateFrame(vi_);
  if (!reader_->ReadFrameAt(n, *frame)) throw IoError("the input has no frame " + std::to_string(n));
  return frame;
}

}  // namespace zelkor
