// The averaged spectrum of an analysis as the filter's display draws it, with the
// suggested search windows framed, so that a finding can be checked by eye.
#pragma once

#include <cstdint>
#include <vector>

#include "spectrum/frame_power.h"

namespace zelkor {

// nx x ny grey samples, rows nx apart.
struct GreyPicture {
  int width;
  int height;
  std::vector<uint8_t> samples;
};

// Draws with the workspace of `power` (its power is overwritten with the average): the log
// spectrum with zero frequency at
// the left edge of the middle row and the framed windows on the left, the pattern the
// peaks describe in the upper right quarter.
GreyPicture SpectrumPicture(FramePower& power, const std::vector<double>& averagePower,
                            const std::vector<PeakSpec>& peaks);

}  // namespace zelkor
