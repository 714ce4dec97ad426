// The common part of a clip that serves pictures only: no audio, frame-based parity, no
// use for cache hints, and a fixed VideoInfo. Subclasses supply GetFrame.
#pragma once

#include "interface/plugin_interface.h"

namespace zelkor {

class VideoOnlyClip : public IClip {
 public:
  bool GetParity(int) override { return false; }
  void GetAudio(void*, int64_t, int64_t, IScriptEnvironment*) override {}
  void SetCacheHints(int, int) override {}
  const VideoInfo& GetVideoInfo() override { return vi_; }

 protected:
  VideoOnlyClip() = default;
  explicit VideoOnlyClip(const VideoInfo& vi) : vi_(vi) {}
  VideoInfo vi_;
};

}  // namespace zelkor
