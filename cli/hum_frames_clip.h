// Where `zelkor subtract` reads the frames around each frame for the hum, from a file read
// by position: any frame by number, null beyond the last, from any worker at once.
#pragma once

#include <memory>
#include <string>

#include "frameserver/frame.h"
#include "frameserver/video_only_clip.h"
#include "io/y4m_reader.h"

namespace zelkor {

class HumFramesClip : public VideoOnlyClip {
 public:
  // Opens its own reader of the file; throws IoError when it cannot.
  HumFramesClip(const std::string& path, const VideoInfo& vi) : VideoOnlyClip(vi), reader_(path) {
    reader_.ReadHeader(Y4m422Frames::kPlanar);
  }
  bool ReadsByPosition() const { return reader_.ReadsByPosition(); }

  PVideoFrame GetFrame(int n, IScriptEnvironment*) override {
    PVideoFrame frame = AllocateFrame(vi_);
    if (n < 0 || !reader_.ReadFrameAt(n, *frame)) return PVideoFrame();
    return frame;
  }

 private:
  Y4mReader reader_;
};

}  // namespace zelkor
