// The source clip of one filter instance in the command: the pipeline hands it each frame
// just before asking the filter for it, and gives the frame away on request, so the
// filter holds it alone and can write it without a copy.
#pragma once

#include <utility>

#include "frameserver/video_only_clip.h"

namespace zelkor {

class FeedClip : public VideoOnlyClip {
 public:
  explicit FeedClip(const VideoInfo& vi) : VideoOnlyClip(vi) {}

  void Put(PVideoFrame frame) { pending_ = std::move(frame); }

  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override {
    if (!pending_) env->ThrowError("zelkor: frame %d was requested twice from the input", n);
    return std::exchange(pending_, PVideoFrame());
  }

 private:
  PVideoFrame pending_;
};

}  // namespace zelkor
