/*
 * Fixes a clip's strips, row bins and search bands once, then reduces each plane to bin means and
 * the complex band fitted at each grid cycle count. The geometry must have been built successfully
 * first, since the summary reads its bins, strips and bases unchecked. With fields on, each field
 * is a view summarised from its own rows.
 */
#include "filters/hum/hum_profile.h"

#include <algorithm>

#include "core/word_plane.h"

namespace zelkor {

namespace {

template <typename Sample>
void StripSums(const Sample* row, const int* stripStart, uint64_t* sums) {
  // A row of a strip sums in 32 bits (so the loop vectorises) up to 65536 samples of 16 bits.
  for (int s = 0; s < kHumStrips; ++s) {
    // The fullest piece, 65536 samples of 65535, totals 4294901760, just under 2^32; wider strips
    // carry on in the 64-bit sum.
    for (int x0 = stripStart[s]; x0 < stripStart[s + 1]; x0 += 65536) {
      const int x1 = std::min(stripStart[s + 1], x0 + 65536);
      uint32_t total = 0;
      for (int x = x0; x < x1; ++x) total += row[x];
      sums[s] += total;
    }
  }
}

}  // namespace

bool BuildHumGeometry(int width, int height, bool fields, HumPlaneGeometry& g) {
  const int views = fields ? 2 : 1;
  if (width < kMinWavePlaneSize || height / views < kMinWavePlaneSize) return false;
  g.width = width;
  g.height = height;
  g.views = views;
  for (int s = 0; s <= kHumStrips; ++s) g.stripStart[s] = s * width / kHumStrips;
  for (int v = 0; v < views; ++v) {
    HumViewGeometry& view = g.view[v];
    // An odd height gives the first field the extra row: 5 rows split into (5 + 1) / 2 = 3 and (5
    // - 1 + 1) / 2 = 2.
    view.bins = MakeHumBins((height - v + views - 1) / views);
    for (int k = 0; k < kHumCycleGrid; ++k)
      if (!BuildRowBasis(view.bins, HumGridCycles(k), view.grid[k])) return false;
  }
  return true;
}

void SummarizeHumPlane(const HumPlaneGeometry& g, const uint8_t* base, ptrdiff_t pitch, int bytesPerSample,
                       HumPlaneSummary& out) {
  for (int v = 0; v < g.views; ++v) {
    const HumViewGeometry& view = g.view[v];
    HumViewSummary& s = out.view[v];
    for (int b = 0; b < view.bins.count; ++b) {
      uint64_t sums[kHumStrips] = {};
      for (int r = view.bins.start[b]; r < view.bins.start[b + 1]; ++r) {
        const uint8_t* row = base + (static_cast<ptrdiff_t>(r) * g.views + v) * pitch;
        if (bytesPerSample == 1)
          StripSums(row, g.stripStart, sums);
        else
          StripSums(reinterpret_cast<const uint16_t*>(row), g.stripStart, sums);
      }
      const double rows = view.bins.start[b + 1] - view.bins.start[b];
      uint64_t all = 0;
      for (int k = 0; k < kHumStrips; ++k) {
        all += sums[k];
        s.strips[k][b] = static_cast<float>(sums[k] / (rows * (g.stripStart[k + 1] - g.stripStart[k])));
      }
      // Taken from the integer sums, since strips of unequal width would skew a plain mean of
      // their means.
      s.whole[b] = static_cast<float>(all / (rows * g.width));
    }
    for (int k = 0; k < kHumCycleGrid; ++k) s.grid[k] = FitRowBand(view.bins, view.grid[k], s.whole);
  }
}

}  // namespace zelkor
