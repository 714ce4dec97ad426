// A small integer hash for generated pictures (the demo's samples, test clips), so they are
// the same on every machine.
#pragma once

#include <cstdint>

namespace zelkor {

inline uint32_t IntegerHash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

}  // namespace zelkor
