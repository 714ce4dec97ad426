// A timeline of waves against the frame number, drawn in grey with the filter's bitmap font:
// three panels (amplitude, cycles across, cycles down), each wave in its own shade and named
// in a legend, a gap where it was not there. The caller writes it out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/average_power_picture.h"

namespace zelkor {

struct TimelinePoint {
  int64_t frame;
  double amplitude, cyclesX, cyclesY;
};

struct TimelineSeries {
  std::string name;  // for the legend
  std::vector<TimelinePoint> points;
};

// Frames firstFrame .. firstFrame + frames - 1 along the axis.
GreyPicture DrawTimeline(const std::vector<TimelineSeries>& series, int64_t firstFrame, int64_t frames);

}  // namespace zelkor
