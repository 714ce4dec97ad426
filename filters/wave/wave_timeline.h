// What the wave search keeps of a stream: the spectrum of each plane of every
// kWaveStride-th frame in two bytes a cell, only for the spans still to be searched, and the
// tracks found in each block. Frames are observed in stream order (by the host that feeds the filter, or by
// the filter itself from its source clip); any thread may then ask for the tracks of a
// frame. The answer for a block depends only on the frames of its span, so it is the same
// whoever asks and in whatever order.
#pragma once

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "filters/spectral/workspace.h"
#include "filters/wave/power_phase_cells.h"
#include "filters/wave/wave_tracks.h"
#include "filters/wave/wave_window.h"
#include "frameserver/frame.h"
#include "interface/plugin_interface.h"

namespace zelkor {

class WaveTimeline {
 public:
  // Searches the planes listed (0 Y, 1 U, 2 V) of frames of `vi`. The transforms are planned
  // with the first frame observed, which throws std::runtime_error when they cannot be
  // (no other FFT planner may run then: the planner is not thread safe).
  WaveTimeline(const VideoInfo& vi, const std::vector<int>& planes, bool fields);
  ~WaveTimeline();

  const std::vector<int>& Planes() const { return planes_; }

  // The next frame of the stream (indices rise; a lower one starts the store afresh).
  void Observe(int64_t index, const VideoFrame& frame);
  // The tracks of frame n's block on `plane`. A block whose span was not observed to its
  // end is searched on what was observed: the frames after are taken not to exist.
  void TracksFor(int64_t n, int plane, std::vector<WaveTrack>& tracks);
  // The peaks the search of frame n's block looked at and left on `plane`.
  void LeftFor(int64_t n, int plane, std::vector<LeftPeak>& left);
  // For a source clip that serves any frame: observes its frames so that frame n's block
  // is complete (the clip's frame count ends the stream), and gives the block's tracks of
  // each searched plane, in the order of Planes().
  void ObserveFrom(IClip& source, int64_t n, IScriptEnvironment* env,
                   std::vector<std::vector<WaveTrack>>& tracks);

  // The most the search holds for frames of `vi`: the spectra of a span, a transform's
  // workspace per plane size and the span's average (the tracks are a few bytes a block).
  static uint64_t SummaryBytes(const VideoInfo& vi, const std::vector<int>& planes);

 private:
  struct Plane {
    int index, width, height;
    SpectrumWorkspace* workspace;  // null for a plane too small to search
    std::unique_ptr<SpectrumCellScale> scale;
  };
  using Spectra = std::vector<std::vector<SpectrumCell16>>;  // per searched plane
  using BlockTracks = std::vector<std::vector<WaveTrack>>;
  struct Block {
    BlockTracks tracks;
    std::vector<std::vector<LeftPeak>> left;  // per searched plane
  };
  // With mutex_ held. `complete`: the span was observed to its end, and what no later
  // block reads can go.
  void SearchBlock(int64_t block, bool complete);
  void Forget(int64_t block);             // what no block after it reads; with mutex_ held
  const Block& BlockOf(int64_t n);  // with mutex_ held
  void Restart();                         // with mutex_ held
  void Build();

  FrameLayout layout_;
  std::vector<int> planes_;
  bool fields_;
  std::vector<Plane> plane_;
  std::vector<std::unique_ptr<SpectrumWorkspace>> workspaces_;  // one per plane size
  bool built_ = false;

  std::mutex mutex_;
  std::mutex feeding_;     // one ObserveFrom at a time
  int64_t observed_ = -1;  // the last frame observed; -1 none
  int64_t firstObserved_ = -1;
  int64_t heldFrom_ = INT64_MIN;  // spectra of earlier frames are gone
  std::map<int64_t, Spectra> spectra_;
  struct Shift {
    bool moved = false;
    double dx = 0.0, dy = 0.0;
  };
  std::map<int64_t, std::vector<Shift>> shifts_;  // per spectrum frame and searched plane
  std::vector<Spectra> idle_;                     // buffers to reuse
  std::map<int64_t, Block> blocks_;
  std::vector<double> average_;
};

}  // namespace zelkor
