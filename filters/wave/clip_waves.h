// The waves of one plane of a clip, found from a sample of its frames: the power spectrum
// averaged over the sample, its isolated peaks, each refined to a fraction of a cycle on a
// few kept frames (the median over them), and kept only where the remover's own per-frame
// acceptance (tiles, significance) takes the wave out of enough of those frames.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/frame_power.h"
#include "analysis/power_average.h"
#include "filters/wave/wave_model.h"
#include "filters/wave/wave_remover.h"

namespace zelkor {

struct ClipWave {
  WaveFrequency frequency;  // cycles across the plane
  double amplitude;         // median fitted amplitude on the kept frames that removed it, in samples
  int framesRemoved;        // of the kept frames
  int framesTried;
};

class ClipWaveFinder {
 public:
  // A width x height plane of `bits`-bit samples; with `fields` the waves are fitted to the
  // even and odd rows on their own, as the remover will. Throws std::runtime_error when
  // the workspaces cannot be built. Planes smaller than kMinAnalyzedPlaneSize find nothing.
  ClipWaveFinder(int width, int height, int bits, bool fields);

  // One frame of the sample; `keep` also holds a copy for the refinement and the trial fit.
  void Add(const WavePlane& plane, bool keep);
  int64_t Frames() const { return accumulator_ ? accumulator_->Frames() : 0; }

  // The interference found, strongest peak first, at most kMaxWaves.
  std::vector<ClipWave> Find();

 private:
  int width_, height_, bits_;
  bool fields_;
  std::unique_ptr<FramePower> power_;
  std::unique_ptr<SpectrumAccumulator> accumulator_;
  std::vector<std::vector<uint16_t>> kept_;
  WaveRemover remover_;
};

// Kept frames that must take a candidate out for it to count as the clip's interference:
// one, so that a wave that comes and goes is found when it is in any kept frame. The
// per-frame acceptance still decides every frame; on clean pictures no candidate passes
// it on any frame.
int FramesToAccept(int keptFrames);

}  // namespace zelkor
