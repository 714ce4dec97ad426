// The source clip of one filter instance inside the engine: every request for a frame goes
// to the engine, which knows the frame being made on that instance and the frames held
// around it.
#pragma once

#include "core/video_only_clip.h"

namespace zelkor {

class FrameServing {
 public:
  virtual ~FrameServing() = default;
  // Frame `n` as instance `instance` may see it now: the frame being made, a neighbour
  // within the window, or null outside the stream. Raises through env for any other.
  virtual PVideoFrame Serve(int instance, int n, IScriptEnvironment* env) = 0;
};

class SourceClip : public VideoOnlyClip {
 public:
  SourceClip(const VideoInfo& vi, FrameServing& serving, int instance)
      : VideoOnlyClip(vi), serving_(serving), instance_(instance) {}
  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override { return serving_.Serve(instance_, n, env); }

 private:
  FrameServing& serving_;
  const int instance_;
};

}  // namespace zelkor
