/*
 * Gets the plane layout that a stream's header calls for and compares a frame with it, so that a
 * mismatch ends in an IoError before picture bytes are copied.
 */
#include "io/y4m_frame_check.h"

#include <stdexcept>
#include <string>

#include "io/io_error.h"

namespace zelkor {

FrameLayout Y4mFrameLayout(const Y4mHeader& header) {
  try {
    // Only invalid_argument is translated, so callers can treat an impossible picture like other
    // stream errors.
    return ComputeFrameLayout(header.ToVideoInfo());
  } catch (const std::invalid_argument& e) {
    throw IoError(std::string("no frame can hold the stream's picture: ") + e.what());
  }
}

void CheckFrameMatches(const VideoFrame& frame, const FrameLayout& layout, int width, int height) {
  bool fits = true;
  for (int i = 0; i < layout.planeCount; ++i) {
    const PlaneLayout& p = layout.planes[i];
    // Row size and height must be equal, while the pitch may be larger because rows can carry
    // padding.
    fits = fits && frame.GetRowSize(p.code) == p.rowSize && frame.GetHeight(p.code) == p.height &&
           frame.GetPitch(p.code) >= p.rowSize;
  }
  if (!fits) {
    const PixelFormat& f = layout.format;
    const std::string name = f.interleaved                                          ? " 4:2:2 (YUY2)"
                             : f.sampling == Sampling::k420 && f.bitsPerSample == 8 ? " 4:2:0 (YV12)"
                                                                                    : " " + f.Name();
    throw IoError("frame buffer does not fit the stream's " + std::to_string(width) + "x" +
                  std::to_string(height) + name + " picture");
  }
}

}  // namespace zelkor
