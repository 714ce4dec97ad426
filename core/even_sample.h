// Which frames an evenly spaced sample of a clip takes: the first, the last and evenly
// between; one rule for every host that samples a clip (analyze, the wave search).
#pragma once

#include <cstdint>

namespace zelkor {

// Frame j (0 .. count - 1) of a sample of `count` frames out of `total` (count <= total):
// trunc(j (total - 1) / (count - 1)), frame 0 for a sample of one.
inline int64_t EvenlySpacedFrame(int64_t j, int64_t count, int64_t total) {
  return count > 1 ? j * (total - 1) / (count - 1) : 0;
}

}  // namespace zelkor
