// The separable pieces of the fit: centred coordinates, each wave's phase along the
// columns and the rows, and the sums over column and row segments from which every inner
// product of two basis functions over a tile (or the whole plane) is a product of two.
#pragma once

#include "filters/wave/wave_workspace.h"

namespace zelkor {

// First column (or row) of segment i of count over length.
inline int SegmentStart(int i, int count, int length) {
  return static_cast<int>(static_cast<long long>(i) * length / count);
}

// X = (x - (width - 1) / 2) / width and the same for rows.
void FillCoordinates(WaveWorkspace& ws, int width, int height);

// exp(i 2 pi (u X)) per column and exp(i 2 pi (v Y)) per row for wave k. Each value is
// computed directly, not by recurrence, so nothing drifts along a row; it costs one
// sine and cosine per column and row, not per sample.
void FillPhases(WaveWorkspace& ws, int k, const WaveFrequency& f, int width, int height);

// Index into columnSums / rowSums: segment, the two waves (-1 for the constant), whether
// the second one is conjugated, and the power n (0..2) of the coordinate.
inline size_t PairSumIndex(int segment, int waves, int first, int second, int conjugate, int n) {
  const size_t w = static_cast<size_t>(waves) + 1;
  return (((static_cast<size_t>(segment) * w + (first + 1)) * w + (second + 1)) * 2 + conjugate) * 3 + n;
}

// Fills columnSums over tilesX segments plus the whole width, and rowSums likewise.
void FillPairSums(WaveWorkspace& ws, int waves, int width, int height, int tilesX, int tilesY);

}  // namespace zelkor
