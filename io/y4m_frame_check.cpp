#include "io/y4m_frame_check.h"

#include <string>

#include "io/io_error.h"

namespace zelkor {
namespace {

bool PlaneIs(const VideoFrame& frame, int plane, int rowSize, int height) {
  return frame.GetRowSize(plane) == rowSize && frame.GetHeight(plane) == height &&
         frame.GetPitch(plane) >= rowSize;
}

}  // namespace

void CheckFrameMatches(const VideoFrame& frame, const Y4mHeader& header) {
  const int w = header.width;
  const int h = header.height;
  bool fits = false;
  if (header.chroma == Y4mChroma::k420) {
    fits = PlaneIs(frame, PLANAR_Y, w, h) && PlaneIs(frame, PLANAR_U, w / 2, h / 2) &&
           PlaneIs(frame, PLANAR_V, w / 2, h / 2);
  } else {
    fits = PlaneIs(frame, PLANAR_Y, 2 * w, h);
  }
  if (!fits) {
    throw IoError("frame buffer does not fit the stream's " + std::to_string(w) + "x" +
                  std::to_string(h) +
                  (header.chroma == Y4mChroma::k420 ? " 4:2:0 (YV12)" : " 4:2:2 (YUY2)") +
                  " picture");
  }
}

}  // namespace zelkor
