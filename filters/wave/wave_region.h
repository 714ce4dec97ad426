// Where on the plane a wave is: a map of overlapping Hann tiles, each demodulated at the
// wave and at a ring of frequencies around it. Tiles where the wave stands well above the
// ring are seeds; the largest connected group of them gives the phase plane the wave
// keeps across the picture (a frequency error tilts it), and the region grows from there
// through connected tiles whose phase continues that plane. Interference keeps its phase
// tile after tile; picture texture at the same frequency wanders, so the region's phase
// spread is what tells them apart.
#pragma once

#include "filters/wave/wave_aligned.h"
#include "filters/wave/wave_model.h"
#include "filters/wave/wave_taper.h"
#include "filters/wave/wave_workspace.h"

namespace zelkor {

// What the map found for one wave on one plane.
struct RegionFinding {
  TileSet tiles = 0;                  // the grown region
  int count = 0;                      // its tiles
  int seeds = 0;                      // seeds in its largest group
  double phaseRms = 0.0;              // radians, around the plane fitted to the region
  double insideAmplitude = 0.0;       // mean tile amplitude in the region, in samples
  double outsideAmplitude = 0.0;      // the same outside it
  WaveFrequency frequency{0.0, 0.0};  // corrected by the region's phase slope
  int harmonicTiles = 0;              // region tiles where the second harmonic stands out
  double harmonicLock = 0.0;          // 0..1: how well its phase follows twice the wave's
};

class WaveRegionMap {
 public:
  // Room for planes up to maxWidth x maxHeight. Allocates.
  void Build(int maxWidth, int maxHeight);
  // The map's tiles on a plane of this size (fewer on small planes).
  static TileAxis AxisX(int width);
  static TileAxis AxisY(int height);
  // Whether a plane is large enough for the map and the envelope.
  static bool Usable(const WavePlane& plane);
  // Whether a wave has cycles enough within a tile for the map to tell it from the
  // picture's shading (a wave of a few cycles across the plane has not).
  static bool Resolves(const WavePlane& plane, const WaveFrequency& wave);

  // One pass over the plane: each tile's transform at the wave and at its ring.
  void Measure(const WavePlane& plane, const WaveFrequency& wave, const double* columnCoord,
               const double* rowCoord);
  // The same tiles' transforms at the wave and its ring on another plane of the same size
  // (a neighbouring frame), over the rows of the tiles in `rows` only, into `tiles`
  // ([probe][tile], kNearProbes probes); the last measurement stays.
  static constexpr int kNearProbes = 3;
  void MeasureNear(const WavePlane& plane, const WaveFrequency& wave, const double* columnCoord,
                   const double* rowCoord, TileSet rows, Complex* tiles);
  // The last measurement's transform of tile t at probe p (0: the wave, 1 to 4: the ring,
  // 1 and 3 opposite each other, as are 2 and 4; on a neighbour, 0 to 2: the wave and
  // the ring's 1 and 3).
  Complex Transform(int p, int t) const {
    return transforms_[static_cast<size_t>(p) * x_.Count() * y_.Count() + t];
  }
  // Seeds, phase plane and growth on the last measurement.
  RegionFinding Find(const WavePlane& plane, const WaveFrequency& wave) const;
  // The last measurement's mean tile amplitude over `tiles` (as RegionFinding's), in samples.
  double MeanAmplitude(TileSet tiles) const;

  const TileAxis& X() const { return x_; }
  const TileAxis& Y() const { return y_; }

 private:
  void Transforms(const WavePlane& plane, const WaveFrequency& wave, const double* columnCoord,
                  const double* rowCoord, const int* ids, int probes, int firstRow, int endRow, Complex* out);
  // The tiles and their windows for planes of this size (kept while the size stays).
  void SetSize(int width, int height);
  TileAxis x_, y_;
  int width_ = 0, height_ = 0;
  AlignedVector<double> windowX_, windowY_;  // [tile][sample of its span]
  double sumX_[8] = {}, sumY_[8] = {};
  int rowStride_ = 0;
  AlignedVector<Complex> phase_;
  // Per probe frequency: per tile column, the window times the phase over its span.
  AlignedVector<float> columnTables_;  // [probe][tile][re | im][sample of the span]
  AlignedVector<float> row_;
  AlignedVector<Complex> transforms_;  // [probe][tile row][tile column]
  int spanStride_ = 0;
};

// Accepting a region: enough tiles whose phase holds to one plane, and for a wave that
// already holds across the picture, a region clearly smaller than the picture.
bool RegionHolds(const RegionFinding& f, int mapTiles);
bool RegionClearlySmaller(const RegionFinding& f, int mapTiles);
// The looser test for a wave the frames show staying on the screen while the picture
// moves (a larger phase spread), and the stricter one where the motion tells nothing.
bool RegionHoldsLoosely(const RegionFinding& f, int mapTiles);
bool RegionHoldsStill(const RegionFinding& f, int mapTiles);

}  // namespace zelkor
