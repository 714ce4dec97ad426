// What analyze may suggest: only the peaks that subtract's own per-frame check takes as
// interference (the joint fit, the 4 x 4 tiles, the significance), on the planes analyze
// kept, at frequencies the remover can fit; a peak of the picture's own texture is not
// suggested, for subtract nor for the spectral filter.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/spectral/settings.h"
#include "filters/wave/wave_model.h"

namespace zelkor {

// Per wave: whether the remover takes it out of at least one of the planes (8-bit samples
// as words, g.nx x g.ny each; they are not changed).
std::vector<bool> SubtractTakes(const std::vector<WaveFrequency>& waves,
                                const std::vector<std::vector<uint16_t>>& planes, const PlaneGeometry& g);

}  // namespace zelkor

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
