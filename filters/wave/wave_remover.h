// The per-frame work of the wave remover on one plane: refine each wave's frequency from
// the clip's estimate, fit all waves together, keep those that are interference across
// the picture, and subtract them; a plane in which none is kept is not written.
//
// Driving it: once per clip and plane, from the cells (or the user's cycles) of its waves,
// RefinePlaneWaves(coarse = true) on each sampled frame and MedianFrequency of each wave's
// results give the clip's frequencies. Then per frame, Process with those frequencies;
// it decides from that frame alone, so chunks and workers give the same bytes. Each
// worker holds its own WaveRemover (no FFTW plans, no shared state; Build allocates).
#pragma once

#include "filters/wave/wave_envelope.h"
#include "filters/wave/wave_model.h"
#include "filters/wave/wave_region.h"
#include "filters/wave/wave_support.h"
#include "filters/wave/wave_taper.h"
#include "filters/wave/wave_workspace.h"

namespace zelkor {

// The same plane of frames near the one processed, for telling a wave in part of the
// picture from picture texture that moves with the picture.
constexpr int kMaxNeighbours = 8;
struct WaveNeighbours {
  const WavePlane* planes = nullptr;
  const int* offsets = nullptr;  // each one's distance in frames (negative: before)
  int count = 0;                 // at most kMaxNeighbours are used
  // Called once, before the planes are first read, when they are (so that a caller can
  // fill them only for the frames that need them).
  void (*prepare)(void* context) = nullptr;
  void* context = nullptr;
};

// A say over the waves a plane's fit accepted, before anything is written: `admit` may turn
// a Removed verdict into NotSteady, and returns false to write nothing at all (a caller
// that only wants the verdicts). `view` is 0 for the plane, or the field's parity.
struct WaveGate {
  bool (*admit)(void* context, int view, WaveReport* reports, int count) = nullptr;
  void* context = nullptr;
};

class WaveRemover {
 public:
  // Room for planes up to maxWidth x maxHeight with up to maxWaves waves. Returns false
  // for sizes or options that make no sense. Allocates; call it once, before the frames.
  bool Build(int maxWidth, int maxHeight, int maxWaves, const WaveOptions& options = WaveOptions());
  bool IsBuilt() const { return workspace_.maxWidth > 0; }

  // One frame's plane. A wave that holds on a connected part of the plane only (the region
  // map's tiles) is removed there, through a taper to nothing one tile beyond it; every
  // sample outside that taper keeps its value. `clip` holds the clip's frequencies of `count` waves (in
  // cycles of the whole plane); they are not changed. With `fields`, the even and the odd rows are refined,
  // fitted, accepted and subtracted each on their own, and `reports` holds 2 * count entries (even rows
  // first); otherwise count. Returns whether the plane was written; only then does any sample differ.
  //
  // A wave the tiles reject across the picture is taken in a region only with
  // `neighbours`: in a pan its phase must not turn the way the picture's detail turns; in
  // a still shot (or when the motion is unclear) its region must be larger. A wave the
  // tiles accept is moved to a region, without neighbours, when it is clearly weaker
  // outside one.
  //
  // Everything is done on the plane's support (WaveSupportFinder, found on this frame):
  // the fit uses only the samples that can carry a wave, and only those are written.
  // Each report holds the support; its frequency and region are in the whole plane's
  // terms.
  bool Process(const WavePlane& plane, const WaveFrequency* clip, int count, bool fields, WaveReport* reports,
               const WaveNeighbours& neighbours = WaveNeighbours(), const WaveGate& gate = WaveGate());

  // The same on a plane view that may be a field (the caller's own split; the neighbours
  // are then the same field of the other frames).
  bool ProcessView(const WavePlane& plane, const WaveFrequency* clip, int count, WaveReport* reports,
                   const WaveNeighbours& neighbours = WaveNeighbours());

  WaveWorkspace& Workspace() { return workspace_; }

 private:
  bool ProcessSupported(const WavePlane& plane, const WaveSupport& support, const WaveFrequency* clip,
                        int count, bool fields, WaveReport* reports, const WaveNeighbours& neighbours,
                        const WaveGate& gate);
  bool ProcessOne(const WavePlane& plane, const WaveFrequency* clip, int count, WaveReport* reports,
                  const WaveNeighbours& neighbours, const WaveGate& gate, int view);
  // Which waves hold on a part of the plane only; marks them in `reports`.
  int FindRegions(const WavePlane& plane, int count, WaveReport* reports, const WaveNeighbours& neighbours);
  // Turns the regional waves that make one object's pattern with another of the plane's
  // waves, and that one, into PictureObject; returns how many regional ones it left.
  int LeaveObjects(const WavePlane& plane, int count, WaveReport* reports);
  // Whether wave k's region (just measured) turns with the picture between the frames.
  enum class RegionMotion { NoNeighbours, Still, MovesWithPicture, StaysWhilePictureMoves, MovesOnItsOwn };
  RegionMotion CheckMotion(const WavePlane& plane, int k, const RegionFinding& f,
                           const WaveNeighbours& neighbours);
  void SubtractRegion(const WavePlane& plane, int k, WaveReport& report);

  WaveWorkspace workspace_;
  WaveSupportFinder support_;
  WavePlane supportNeighbours_[kMaxNeighbours];
  WaveFrequency frame_[kMaxWaves];
  WaveRegionMap regionMap_;
  WaveEnvelope envelope_;
  WaveTaper taper_;
  RegionFinding regions_[kMaxWaves];
  WavePlane fieldNeighbours_[kMaxNeighbours];
  bool neighboursReady_ = false;
  AlignedVector<double> waveRow_, taperRow_;
  // The envelope's local gain on cells of the region (see LocalGains).
  struct GainCell {
    double n, w, d, ww, dw;
  };
  AlignedVector<GainCell> cells_;
  AlignedVector<double> gains_, gainRow_;
  int cellsX_ = 0, cellsY_ = 0;
  // What the envelope's coarse grid cannot follow (a band's soft edge, rows just beyond
  // it): the share of the fitted wave that each cell of the region really holds, from a
  // projection of its samples onto the wave, in [0, 1.25].
  void LocalGains(const WavePlane& plane, const WaveFrequency& wave);
  // Multiplies the taper's weights of row y by the gain there.
  void GainRow(int y, double* weight);
};

// Each wave's frequency on this plane, from `starts`: on its own by the Newton steps on
// its windowed transform, except for waves within kCloseCycles of another start on both
// axes, whose windows see each other: those are refined together by the joint fit.
// `coarse`: the starts are known only to about a cell (the clip's estimate from a
// detected peak); otherwise they are the clip's estimates and this is a frame.
constexpr double kCloseCycles = 2.5;
void RefinePlaneWaves(WaveWorkspace& ws, const WavePlane& plane, const WaveFrequency* starts, int count,
                      bool coarse, WaveFrequency* refined);

// A frequency in cycles of the whole frame, as cycles of the field's rows.
WaveFrequency FieldFrequency(const WaveFrequency& frame, int frameHeight, int fieldHeight);

}  // namespace zelkor
