// What the wave search keeps of a stream: the spectrum of each plane of every
// kWaveStride-th frame in two bytes a cell, only for the spans still to be searched, and the
// tracks found in each block. Frames are observed in stream order (by the host that feeds the filter, or by
// the filter itself from its source clip); any thread may then ask for the tracks of a
// frame. The answer for a block depends only on the frames of its span, so it is the same
// whoever asks and in whatever order.
//
// A host with workers splits observing in two: Order, in stream order on one thread, which
// only notes the frame; and Summarize, on any thread, several frames at once, which makes
// the frame's spectra and, on the frame that ends a span, searches its block once the span's
// spectra are made. How far the picture moved between two spectra is worked out only when
// a search first needs it, once for the blocks that share it.
#pragma once

#include <climits>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "spectrum/workspace.h"
#include "filters/wave/search/power_phase_cells.h"
#include "filters/wave/search/wave_tracks.h"
#include "filters/wave/search/wave_window.h"
#include "core/frame.h"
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
  // Planes larger than the search's memory bound are searched reduced by this factor on
  // each axis (1: none); the waves found are refined and fitted on the whole frames.
  int Reduction() const { return factor_; }

  // Summaries made at once (Summarize's slots), before the first frame; 1 unless set.
  void SetSummarySlots(int slots);

  // The next frame of the stream (indices rise; a lower one starts the store afresh):
  // Order then Summarize on this thread.
  void Observe(int64_t index, const VideoFrame& frame);
  // The next frame of the stream, noted in order; its summary follows.
  void Order(int64_t index);
  // Makes the summary of a frame Order has had, in `slot` (0 .. slots - 1, one summary at
  // a time each). Waits for the earlier frames' spectra that a search it ends reads.
  void Summarize(int slot, int64_t index, const VideoFrame& frame);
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

  // The most the search holds for frames of `vi` whatever the summaries at once: the
  // spectra of a span and the scale of the cells.
  static uint64_t SummaryBytes(const VideoInfo& vi, const std::vector<int>& planes);
  // What each summary made at once adds: its transforms' workspaces and scratch, and the
  // spectra of the frames in flight beside it.
  static uint64_t SummaryBytesPerSlot(const VideoInfo& vi, const std::vector<int>& planes);

 private:
  struct Plane {
    int index, width, height;
    bool searched;
    std::unique_ptr<SpectrumCellScale> scale;
  };
  // A summary's transforms (one workspace per plane size). A
  // summary holds its slot's set; a block searched as its frames are made borrows the first.
  struct Workspaces {
    std::mutex busy;
    std::vector<std::unique_ptr<SpectrumWorkspace>> bySize;
    std::vector<SpectrumWorkspace*> ofPlane;  // per searched plane; null when not searched
  };
  using Spectra = std::vector<std::vector<SpectrumCell16>>;  // per searched plane
  using BlockTracks = std::vector<std::vector<WaveTrack>>;
  struct Block {
    BlockTracks tracks;
    std::vector<std::vector<LeftPeak>> left;  // per searched plane
  };
  struct Shift {
    enum class State : uint8_t { kUnknown, kMaking, kKnown } state = State::kUnknown;
    bool moved = false;
    double dx = 0.0, dy = 0.0;
  };
  struct Spectrum {
    Spectra cells;
    bool made = false;         // Summarize has filled the cells
    bool searches = false;     // its summary searches the block whose span it ends
    int64_t endsBlock = 0;
    Shift shift[3];  // per searched plane: from the spectrum kWaveStride before
  };
  class LazyShifts;

  void Build();                               // with mutex_ held
  // A plane's samples, each factor_ x factor_ block averaged into one, scaled to 8 bits.
  void LoadReduced(const uint8_t* base, ptrdiff_t pitch, bool bytes, float scale, const Plane& plane,
                   float* samples) const;
  void Restart();                             // with mutex_ held
  void Forget(int64_t block);                 // what no block after it reads; with mutex_ held
  void Collect();                             // lets forgotten spectra go; with mutex_ held
  void Search(int64_t block, bool complete, Workspaces& work, std::unique_lock<std::mutex>& lock);
  const Block& BlockOf(int64_t n, std::unique_lock<std::mutex>& lock);
  void WaitFor(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done);
  void Fail();  // a summary failed: those waiting for it give up

  FrameLayout layout_;
  std::vector<int> planes_;
  bool fields_;
  int factor_;  // the reduction of every searched plane (1: none)
  std::vector<Plane> plane_;
  int slots_ = 1;
  std::vector<std::unique_ptr<Workspaces>> work_;  // per slot
  bool built_ = false;

  std::mutex mutex_;
  std::condition_variable changed_;  // a spectrum made, a shift known, a block searched
  std::mutex feeding_;               // one ObserveFrom at a time
  bool failed_ = false;
  int64_t observed_ = -1;  // the last frame ordered; -1 none
  int64_t firstObserved_ = -1;
  int64_t heldFrom_ = INT64_MIN;  // spectra of earlier frames are gone (or go once unread)
  std::map<int64_t, Spectrum> spectra_;
  std::vector<Spectra> idle_;      // buffers to reuse
  std::vector<int64_t> searching_;  // blocks to be searched or being searched
  // The searches' scratch (a plane's average power), as many as have run at once.
  std::vector<std::unique_ptr<std::vector<double>>> averages_;
  std::map<int64_t, Block> blocks_;
};

}  // namespace zelkor
