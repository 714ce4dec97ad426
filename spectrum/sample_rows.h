// Converting one row of the inverse transform back to 8-bit samples, the hottest loop
// after the transforms themselves.
#pragma once

#include <cstdint>

namespace zelkor {

// Which instructions do the work: the best the processor has, or a plainer set (for tests,
// which check that every kernel gives the same bytes).
enum class RowKernel { Best, Sse2, Scalar };

// dst[j] = trunc(f * src[j]) clamped to 0..255, the product formed in double.
void StoreSampleRow(uint8_t* dst, const float* src, int count, double f, RowKernel kernel = RowKernel::Best);

}  // namespace zelkor
