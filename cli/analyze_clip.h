// The one analysis of a clip that `zelkor analyze` prints and the demo cleans with: the
// averaged spectrum of a plane over the analyzed frames, the peaks found and measured
// frame by frame, and optionally each peak's frequency refined to a fraction of a cycle.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "spectrum/frame_power.h"
#include "analysis/peak_measurement.h"
#include "cli/analyze_hum.h"
#include "cli/clean_options.h"
#include "filters/wave/wave_model.h"

namespace zelkor {

struct ClipAnalysis {
  PlaneGeometry geometry{};
  int64_t averaged = 0;               // frames in the averaged spectrum
  std::optional<int64_t> measured;    // frames measured, when there were candidates
  int64_t secondPassStep = 1;         // see AnalyzedFrames::SecondPassStep
  std::vector<double> average;        // ny rows of nxc averaged powers
  std::vector<SuggestedPeak> peaks;   // what the filter's arguments should be
  std::vector<WaveFrequency> waves;   // the peaks to a fraction of a cycle, when asked for
  std::unique_ptr<FramePower> power;  // its workspace can still draw the picture
  std::optional<HumFound> hum;        // the hum bars of the analyzed plane, from consecutive frames
};

// Throws CommandError: a usage error for a plane the format lacks, a run-time failure
// when there are no frames or the workspace cannot be built; IoError from the input.
ClipAnalysis AnalyzeClip(const std::string& input, int plane, const FrameRange& frames, bool refineWaves);

}  // namespace zelkor
