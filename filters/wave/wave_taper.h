// The tiles of the region map along one axis, and the taper that a region of tiles gives:
// Hann windows overlapping by half, which add up to one wherever two of them meet, with
// the first and the last held at one out to the plane's edges, so that the weights of all
// tiles are a partition of unity. The taper of a set of tiles is the sum of their weights:
// one inside the set, falling smoothly to exactly zero one tile beyond it.
#pragma once

#include <cstdint>

#include "filters/wave/wave_aligned.h"

namespace zelkor {

class TileAxis {
 public:
  TileAxis() = default;
  // `count` tiles of 2 * length / (count + 1) samples, one every length / (count + 1).
  TileAxis(int count, int length);

  int Count() const { return count_; }
  // Samples [Lo, Hi) where tile i's window is not zero.
  int Lo(int i) const;
  int Hi(int i) const;
  // Tile i's Hann window at sample x (zero outside its span).
  double Window(int i, int x) const;
  // Its weight in the partition of unity: the window, held at one beyond the centres of
  // the first and the last tile.
  double Weight(int i, int x) const;
  // Samples [Lo, Hi) where tile i's weight is not zero.
  int WeightLo(int i) const { return i == 0 ? 0 : Lo(i); }
  int WeightHi(int i) const { return i == count_ - 1 ? length_ : Hi(i); }
  // The centre of tile i, in samples (sample x has its centre at x + 0.5).
  double Centre(int i) const { return (i + 1) * hop_; }
  double Hop() const { return hop_; }

 private:
  int count_ = 0, length_ = 0;
  double hop_ = 0.0;
};

// The most tiles a map holds: their set fits one 64-bit mask.
constexpr int kMaxRegionTiles = 64;

// A set of tiles of a tilesX x tilesY map, bit ty * tilesX + tx.
using TileSet = uint64_t;

inline bool HasTile(TileSet set, int tilesX, int tx, int ty) { return (set >> (ty * tilesX + tx)) & 1u; }
inline TileSet WithTile(TileSet set, int tilesX, int tx, int ty) {
  return set | (TileSet{1} << (ty * tilesX + tx));
}
int TileCount(TileSet set);

// The set grown by every tile that touches it, on sides or corners.
TileSet DilateTiles(TileSet set, int tilesX, int tilesY);

// The taper of a set of tiles over a width x height plane: per row, the weight each sample
// gets. Sized once for the largest plane.
class WaveTaper {
 public:
  void Build(int maxWidth, int maxTiles);
  // Takes the set on these axes; returns false when it is empty.
  bool Set(TileSet set, const TileAxis& x, const TileAxis& y);
  // The weights of row y in out[x0 .. x1) (nothing beyond is written: the weights are
  // zero there); returns false when they are all zero.
  bool Row(int y, double* out) const;
  // The samples the taper reaches: columns [x0, x1), rows [y0, y1).
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;

 private:
  TileAxis x_, y_;
  bool rowUsed_[kMaxRegionTiles] = {};
  AlignedVector<double> rowMasks_;       // per tile row: the sum of the weights of its tiles in the set
  AlignedVector<double> columnWeights_;  // per tile column: its weights
  int width_ = 0;
};

}  // namespace zelkor
