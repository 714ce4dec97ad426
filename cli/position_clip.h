// The frames of a Y4M file served by their number, from a reader of its own: what a filter
// that looks at the frames around the one it makes reads them from when the input is a
// file. Only the frames asked for are read.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "frameserver/video_only_clip.h"
#include "io/y4m_reader.h"

namespace zelkor {

class PositionClip : public VideoOnlyClip {
 public:
  // Opens `path` again; throws IoError when it cannot or when it no longer has the format of
  // `vi` or a known frame count.
  PositionClip(const std::string& path, const VideoInfo& vi);
  // A new frame; throws IoError when the frame cannot be read (a damaged one).
  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;

 private:
  std::unique_ptr<Y4mReader> reader_;
};

}  // namespace zelkor
