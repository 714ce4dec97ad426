// What an output container needs to know of the container a clip was read from: the file,
// whose other streams, chapters and metadata it copies, the video stream taken from it, and
// the times of its frames as they are decoded.
#pragma once

#include <memory>
#include <string>

#include "io/frame_times.h"

namespace zelkor {

struct ContainerSource {
  std::string path;
  int videoStream = 0;  // the index of the stream the frames come from
  std::shared_ptr<const FrameTimes> times;
};

}  // namespace zelkor
