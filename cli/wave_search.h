// Where `zelkor subtract` looks for waves when none are given: a sample of the clip's
// frames, every searched plane handed to a ClipWaveFinder. From a file the sample is spread
// evenly over the whole file (not the --frames range, so chunked runs decide the same);
// from a pipe it is the first frames, which are held and then processed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/filter_run.h"
#include "filters/wave/clip_waves.h"
#include "filters/wave/wave_list.h"
#include "frameserver/frame.h"

namespace zelkor {

// Frames averaged, of which some are kept for the refinement and the trial fit.
constexpr int kSampledFrames = 32;
constexpr int kKeptFrames = 8;
// The most a pipe's held frames may take.
constexpr size_t kHeldFrameBytes = size_t{256} << 20;

struct FoundWave {
  PlaneWave wave;
  ClipWave found;
};

class WaveSearch {
 public:
  // plane: 0..2, or -1 for every plane of the format. Throws CommandError (status 1) when
  // the workspaces cannot be built.
  WaveSearch(const VideoInfo& vi, int plane, bool fields);
  void Add(const VideoFrame& frame, bool keep);
  int64_t Frames() const { return frames_; }
  // Plane by plane, strongest first on each.
  std::vector<FoundWave> Find();

 private:
  FrameLayout layout_;
  std::vector<int> planes_;
  std::vector<std::unique_ptr<ClipWaveFinder>> finders_;  // per searched plane
  std::vector<uint16_t> words_;                           // an 8-bit plane widened, or one reduced
  std::vector<bool> saidAboveRange_;                      // per searched plane, warned once
  int factor_ = 1;  // planes reduced factor x factor to one sample, to keep within the budget
  int64_t frames_ = 0;
};

// The fitted amplitude of each given wave on one frame, in samples, as the remover would
// take it out (0 where it would leave the wave alone).
std::vector<double> MeasureWaves(const VideoFrame& frame, const VideoInfo& vi,
                                 const std::vector<PlaneWave>& waves, bool fields);

// Whether the frame at position i of a sample of n is one of the kept ones.
bool KeptInSample(int i, int n);

// The sample of a file whose frame count is known; returns how many frames were seen.
std::vector<FoundWave> SearchFile(const std::string& path, const VideoInfo& vi, int plane, bool fields,
                                  int64_t& sampled);

// The first frames of `reader`, held for the run.
std::vector<FoundWave> SearchAhead(Y4mReader& reader, const VideoInfo& vi, int plane, bool fields,
                                   FramesReadAhead& held);

}  // namespace zelkor
