#include "filters/wave/search/search_budget.h"

namespace zelkor {

namespace {

// Measured at 2048x2048 and 16384x16384 (one grey plane, 2026-12-25): the transform, its
// spectrum, the power, the average and the trial copy take about 26 bytes a sample; each
// kept frame adds its 16-bit copy.
constexpr uint64_t kBytesPerSample = 26;
constexpr uint64_t kKeptBytesPerSample = 2;

}  // namespace

uint64_t SearchBytes(const std::vector<SearchPlane>& planes, int factor, int keptFrames) {
  uint64_t bytes = 0;
  for (const SearchPlane& p : planes) {
    const uint64_t samples = static_cast<uint64_t>((p.width + factor - 1) / factor) *
                             static_cast<uint64_t>((p.height + factor - 1) / factor);
    bytes += samples * (kBytesPerSample + kKeptBytesPerSample * static_cast<uint64_t>(keptFrames));
  }
  return bytes;
}

int SearchReduction(const std::vector<SearchPlane>& planes, int keptFrames, uint64_t budget) {
  int factor = 1;
  while (factor < 64 && SearchBytes(planes, factor, keptFrames) > budget) ++factor;
  return factor;
}

}  // namespace zelkor
