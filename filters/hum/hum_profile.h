// What the hum estimate keeps of each frame's plane: the mean of each row bin over each
// column strip and over the whole width, per view (the plane, or each field), and the
// band fitted to the whole profile at every cycle count of the search grid. A few
// kilobytes a frame, so a window of many frames costs little memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/hum/hum_model.h"
#include "filters/hum/hum_rows.h"

namespace zelkor {

// One view's bins and its search grid, fixed for a clip.
struct HumViewGeometry {
  HumBins bins;
  HumRowBasis grid[kHumCycleGrid];  // at kHumMinCycles + k kHumCycleStep
};

struct HumPlaneGeometry {
  int width = 0;
  int height = 0;
  int views = 0;  // 1, or 2 when the fields are summarised apart (even rows first)
  int stripStart[kHumStrips + 1] = {};
  HumViewGeometry view[2];
};

// Returns false for planes too small to hold a hum apart from the picture.
bool BuildHumGeometry(int width, int height, bool fields, HumPlaneGeometry& geometry);

// Grid cycles (over the view's rows) at index k.
inline double HumGridCycles(int k) { return kHumMinCycles + k * kHumCycleStep; }

struct HumViewSummary {
  float whole[kHumMaxBins];
  float strips[kHumStrips][kHumMaxBins];
  HumComplex grid[kHumCycleGrid];
};

struct HumPlaneSummary {
  HumViewSummary view[2];
};

// `base` is the plane's first sample, `pitch` in bytes; samples of 1 or 2 bytes.
void SummarizeHumPlane(const HumPlaneGeometry& geometry, const uint8_t* base, ptrdiff_t pitch,
                       int bytesPerSample, HumPlaneSummary& out);

}  // namespace zelkor
