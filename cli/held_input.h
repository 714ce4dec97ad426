// The command's input as a filter's plan and the run read it: the frames a plan reads from
// the start of a stream are held and come first in the run, so a pipe is read once.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "core/filter_spec.h"
#include "frameserver/yuy2_packing.h"
#include "io/video_reader.h"

namespace zelkor {

class HeldInput : public FrameSampler {
 public:
  // `reader` has read the header of a clip of `vi`.
  HeldInput(VideoReader& reader, const VideoInfo& vi);
  ~HeldInput() override;

  // A failure of the input ends the held frames; the run raises it after them.
  PVideoFrame NextHeld() override;
  int64_t Held() const override { return held_; }

  // The run's next frame: the held ones first, then the failure met after them, then the
  // reader. False at the end of the input; throws IoError.
  bool Next(PVideoFrame& frame);
  bool Skip();
  // Whether frames or a failure are still held.
  bool Holds() const { return !frames_.empty() || !error_.empty(); }

 private:
  VideoReader& reader_;
  const VideoInfo vi_;
  std::deque<PVideoFrame> frames_;
  std::string error_;
  int64_t held_ = 0;
};

// A new frame of the clip's format; "out of memory for a frame of WxH" when there is none.
PVideoFrame NewFrame(const VideoInfo& vi);

}  // namespace zelkor
