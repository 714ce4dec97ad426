// The memory the wave search may take, whatever the size of the frames: its workspaces
// grow with the samples of each searched plane (transforms, spectra, kept copies), so
// planes too large for the bound are searched reduced by a whole factor.
#pragma once

#include <cstdint>
#include <vector>

namespace zelkor {

// The most the search's workspaces take together.
constexpr uint64_t kSearchBudgetBytes = uint64_t{1} << 30;

struct SearchPlane {
  int width, height;
};

// The bytes the search takes for these planes at a reduction of `factor` (each plane
// factor x factor samples to one) with `keptFrames` copies kept of each.
uint64_t SearchBytes(const std::vector<SearchPlane>& planes, int factor, int keptFrames);

// The smallest reduction at which the search fits into `budget` bytes (1: none).
int SearchReduction(const std::vector<SearchPlane>& planes, int keptFrames,
                    uint64_t budget = kSearchBudgetBytes);

}  // namespace zelkor
