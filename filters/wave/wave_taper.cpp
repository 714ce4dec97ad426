/*
 * Spreads a set of tiles into smooth per-sample weights, using the fact that a tile's weight is a
 * column weight times a row weight. Set sums the column weights of each tile row into one mask,
 * and Row then blends the masks by their row weights. Build must come first to size the buffers,
 * and Row answers for the latest Set.
 */
#include "filters/wave/wave_taper.h"

#include <algorithm>
#include <cmath>

namespace zelkor {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

TileAxis::TileAxis(int count, int length)
    : count_(count), length_(length), hop_(double(length) / (count + 1)) {}

int TileAxis::Lo(int i) const {
  // A sample centred exactly on the window's edge is left out: with a hop of 2.5, tile 1 starts at
  // sample 3, as sample 2 has its centre at 2.5.
  return std::clamp(static_cast<int>(std::floor(i * hop_ - 0.5)) + 1, 0, length_);
}

int TileAxis::Hi(int i) const {
  return std::clamp(static_cast<int>(std::ceil((i + 2) * hop_ - 0.5)), 0, length_);
}

double TileAxis::Window(int i, int x) const {
  // s runs from 0 to 1 over two hops. The next tile's s is half less, which turns the squared sine
  // into a squared cosine, so the two add up to one.
  const double s = (x + 0.5 - i * hop_) / (2.0 * hop_);
  if (!(s > 0.0 && s < 1.0)) return 0.0;
  const double v = std::sin(kPi * s);
  return v * v;
}

double TileAxis::Weight(int i, int x) const {
  // With a single tile these two cases meet at its centre and the weight is one everywhere.
  if (i == 0 && x + 0.5 <= Centre(0)) return 1.0;
  if (i == count_ - 1 && x + 0.5 >= Centre(i)) return 1.0;
  return Window(i, x);
}

int TileCount(TileSet set) { return __builtin_popcountll(set); }

TileSet DilateTiles(TileSet set, int tilesX, int tilesY) {
  TileSet out = set;
  for (int ty = 0; ty < tilesY; ++ty)
    for (int tx = 0; tx < tilesX; ++tx) {
      if (!HasTile(set, tilesX, tx, ty)) continue;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = tx + dx, ny = ty + dy;
          // Neighbours go into `out` while `set` is the one tested, so the growth stops at one
          // tile.
          if (nx >= 0 && nx < tilesX && ny >= 0 && ny < tilesY) out = WithTile(out, tilesX, nx, ny);
        }
    }
  return out;
}

void WaveTaper::Build(int maxWidth, int maxTiles) {
  rowMasks_.assign(static_cast<size_t>(maxWidth) * maxTiles, 0.0);
  columnWeights_.assign(static_cast<size_t>(maxWidth) * maxTiles, 0.0);
}

bool WaveTaper::Set(TileSet set, const TileAxis& x, const TileAxis& y) {
  x_ = x;
  y_ = y;
  width_ = x.Hi(x.Count() - 1);
  // The bounds start inside out, so an empty set leaves them crossed and the final test returns
  // false.
  x0 = width_;
  x1 = 0;
  y0 = y.WeightHi(y.Count() - 1);
  y1 = 0;
  // Each tile column's weights, once.
  bool columnUsed[kMaxRegionTiles] = {};
  for (int ty = 0; ty < y.Count(); ++ty)
    for (int tx = 0; tx < x.Count(); ++tx)
      if (HasTile(set, x.Count(), tx, ty)) columnUsed[tx] = true;
  for (int tx = 0; tx < x.Count(); ++tx) {
    if (!columnUsed[tx]) continue;
    double* w = &columnWeights_[static_cast<size_t>(tx) * width_];
    // Entries outside this range may be left from an earlier set, so the mask loop below must keep
    // to the same range.
    for (int c = x.WeightLo(tx); c < x.WeightHi(tx); ++c) w[c] = x.Weight(tx, c);
  }
  for (int ty = 0; ty < y.Count(); ++ty) {
    double* mask = &rowMasks_[static_cast<size_t>(ty) * width_];
    std::fill(mask, mask + width_, 0.0);
    rowUsed_[ty] = false;
    for (int tx = 0; tx < x.Count(); ++tx) {
      if (!HasTile(set, x.Count(), tx, ty)) continue;
      rowUsed_[ty] = true;
      const int lo = x.WeightLo(tx), hi = x.WeightHi(tx);
      const double* w = &columnWeights_[static_cast<size_t>(tx) * width_];
      for (int c = lo; c < hi; ++c) mask[c] += w[c];
      x0 = std::min(x0, lo);
      x1 = std::max(x1, hi);
    }
    if (rowUsed_[ty]) {
      y0 = std::min(y0, y.WeightLo(ty));
      y1 = std::max(y1, y.WeightHi(ty));
    }
  }
  return x1 > x0 && y1 > y0;
}

bool WaveTaper::Row(int row, double* out) const {
  if (row < y0 || row >= y1) return false;
  bool any = false;
  std::fill(out + x0, out + x1, 0.0);
  for (int ty = 0; ty < y_.Count(); ++ty) {
    if (!rowUsed_[ty]) continue;
    const double w = y_.Weight(ty, row);
    // A row between two used tile rows far apart passes the bounds test but may get no weight;
    // `out` is then already zeroed over [x0, x1).
    if (w == 0.0) continue;
    any = true;
    const double* mask = &rowMasks_[static_cast<size_t>(ty) * width_];
    for (int c = x0; c < x1; ++c) out[c] += w * mask[c];
  }
  return any;
}

}  // namespace zelkor
