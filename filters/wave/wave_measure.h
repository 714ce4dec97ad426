// What the remover would take out of one frame for given waves, and which frames of an
// evenly spread sample analyze keeps for its trial fits.
#pragma once

#include <vector>

#include "core/frame.h"
#include "filters/wave/wave_list.h"
#include "filters/wave/wave_model.h"

namespace zelkor {

// Frames of a sample kept for the refinement and the trial fit.
constexpr int kKeptFrames = 8;

// The fitted amplitude of each given wave on one frame, in samples, as the remover would
// take it out (0 where it would leave the wave alone).
std::vector<double> MeasureWaves(const VideoFrame& frame, const VideoInfo& vi,
                                 const std::vector<PlaneWave>& waves, bool fields);

// Whether the fit of one plane took out wave k of the `count` it was given (from either
// field when `fields`: its reports are reports[f * count + k]), and then, in `amplitude`,
// the larger amplitude it took, in samples; `written`: the fit wrote the plane.
bool WaveRemovedBy(const WaveReport* reports, int count, int k, bool fields, bool written, double& amplitude);

// Whether the frame at position i of a sample of n is one of the kept ones.
bool KeptInSample(int i, int n);

}  // namespace zelkor
