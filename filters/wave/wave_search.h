// Where the wave filter looks for waves when none are given: a sample of the clip's frames,
// every searched plane handed to a ClipWaveFinder. From a clip whose frame count is known
// (a file) the sample is spread evenly over the whole clip (not a sub-range, so chunked runs
// decide the same); from a stream it is the first frames, which the host holds and then
// runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/filter_spec.h"
#include "filters/wave/clip_waves.h"
#include "filters/wave/wave_list.h"
#include "frameserver/frame.h"

namespace zelkor {

// Frames averaged, of which some are kept for the refinement and the trial fit.
constexpr int kSampledFrames = 32;
constexpr int kKeptFrames = 8;
// The most a stream's held frames may take (at least one frame is held).
constexpr size_t kHeldFrameBytes = size_t{256} << 20;

struct FoundWave {
  PlaneWave wave;
  ClipWave found;
};

class WaveSearch {
 public:
  // plane: 0..2, or -1 for every plane of the format. Throws Failure (kRuntime) when the
  // workspaces cannot be built. Planes too large for kSearchBudgetBytes are searched
  // reduced; that, and planes skipped for samples above their range, are told to `say`.
  WaveSearch(const VideoInfo& vi, int plane, bool fields, ReportLine say = nullptr);
  void Add(const VideoFrame& frame, bool keep);
  int64_t Frames() const { return frames_; }
  // Plane by plane, strongest first on each; gives up (Failure kInterrupted) once `cancel`
  // is raised.
  std::vector<FoundWave> Find(const std::atomic<bool>& cancel);

 private:
  FrameLayout layout_;
  std::vector<int> planes_;
  std::vector<std::unique_ptr<ClipWaveFinder>> finders_;  // per searched plane
  std::vector<uint16_t> words_;                           // an 8-bit plane widened, or one reduced
  ReportLine say_;
  std::vector<bool> saidAboveRange_;  // per searched plane, warned once
  int factor_ = 1;  // planes reduced factor x factor to one sample, to keep within the budget
  int64_t frames_ = 0;
};

// The fitted amplitude of each given wave on one frame, in samples, as the remover would
// take it out (0 where it would leave the wave alone).
std::vector<double> MeasureWaves(const VideoFrame& frame, const VideoInfo& vi,
                                 const std::vector<PlaneWave>& waves, bool fields);

// Whether the frame at position i of a sample of n is one of the kept ones.
bool KeptInSample(int i, int n);

// The frames a stream holds for the search: as many as kHeldFrameBytes takes, at least one,
// at most kSampledFrames.
int HeldFramesFor(size_t frameBytes);

// The sample through the host's sampler: evenly spread when the count is known, else the
// first frames, held. `sampled`: how many frames were searched.
std::vector<FoundWave> SearchClip(FrameSampler& sampler, const VideoInfo& vi, int plane, bool fields,
                                  const std::atomic<bool>& cancel, int64_t& sampled,
                                  const ReportLine& say = nullptr);

}  // namespace zelkor
