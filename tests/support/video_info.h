// The clip format most tests need: a pixel type and a size at 25 frames per second.
#pragma once

#include "interface/plugin_interface.h"

namespace zelkor::test_support {

inline VideoInfo MakeInfo(int pixelType, int width, int height, int frames = 1) {
  VideoInfo vi;
  vi.pixel_type = pixelType;
  vi.width = width;
  vi.height = height;
  vi.num_frames = frames;
  vi.fps_numerator = 25;
  vi.fps_denominator = 1;
  return vi;
}

}  // namespace zelkor::test_support
