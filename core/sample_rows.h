// Converting one row of the inverse transform back to 8-bit samples, the hottest loop
// after the transforms themselves.
#pragma once

#include <cstdint>

namespace zelkor {

// dst[j] = trunc(f * src[j]) clamped to 0..255, the product formed in double.
void StoreSampleRow(uint8_t* dst, const float* src, int count, double f);

}  // namespace zelkor
