// What analyze may suggest: only what subtract itself removes, found by running subtract's
// search over the file; a peak of the picture's own texture is not suggested, for subtract
// nor for the spectral filter.
#pragma once

#include <cstdint>
#include <vector>


namespace zelkor {}  // namespace zelkor

#include <string>

#include "cli/clean_options.h"
#include "filters/wave/wave_run_report.h"

namespace zelkor {

// The waves subtract itself removes from a file (its search in the frames around each
// frame, motion test and per-frame check, on every plane), over the frames of `range`, at
// most `maxFrames` of them from its start; empty for a stream, which analyze reads once.
// Throws IoError.
struct SubtractFindings {
  bool ran = false;
  int64_t frames = 0;
  std::vector<WaveSeen> waves;
};
SubtractFindings RunSubtractsSearch(const std::string& path, const FrameRange& range, int64_t maxFrames);

}  // namespace zelkor
