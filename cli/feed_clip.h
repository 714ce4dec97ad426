// The source clip of one filter instance in the command: the pipeline hands it each frame
// just before asking the filter for it, and gives the frame away on request, so the
// filter holds it alone and can write it without a copy.
#pragma once

#include <utility>

#include "interface/plugin_interface.h"

namespace zelkor {

class FeedClip : public IClip {
 public:
  explicit FeedClip(const VideoInfo& vi) : vi_(vi) {}

  void Put(PVideoFrame frame) { pending_ = std::move(frame); }

  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override {
    if (!pending_) env->ThrowError("zelkor: frame %d was requested twice from the input", n);
    return std::exchange(pending_, PVideoFrame());
  }
  bool GetParity(int) override { return false; }
  void GetAudio(void*, int64_t, int64_t, IScriptEnvironment*) override {}
  void SetCacheHints(int, int) override {}
  const VideoInfo& GetVideoInfo() override { return vi_; }

 private:
  VideoInfo vi_;
  PVideoFrame pending_;
};

}  // namespace zelkor
