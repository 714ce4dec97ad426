// What analyze may suggest: only what subtract itself removes, found by running subtract's
// search over the file; a peak of the picture's own texture is not suggested, for subtract
// nor for the spectral filter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/clean_options.h"
#include "filters/wave/wave_run_report.h"

namespace zelkor {

// The hum subtract takes out of one plane: means over the frames it was taken out of, in
// consecutive frames, so the rate is per frame of the clip.
struct HumSeen {
  int plane = 0;
  int64_t removed = 0, frames = 0;
  double cycles = 0.0, rate = 0.0, amplitude = 0.0;
};

// The waves and the hum subtract itself removes from a file (its search in the frames
// around each frame, motion test and per-frame check, and its hum search, on every plane),
// over the consecutive frames of `range`, at most `maxFrames` of them from its start;
// empty for a stream, which analyze reads once. Throws IoError.
struct SubtractFindings {
  bool ran = false;
  int64_t frames = 0;
  std::vector<WaveSeen> waves;
  std::vector<HumSeen> hum;
};
SubtractFindings RunSubtractsSearch(const std::string& path, const FrameRange& range, int64_t maxFrames);

}  // namespace zelkor
