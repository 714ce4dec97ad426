// Byte order of 16-bit samples: little-endian words on disk, native order in frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace zelkor {

constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Turns `size` bytes of 16-bit words around in place; only big-endian hosts need it.
inline void SwapSampleBytes(uint8_t* bytes, size_t size) {
  for (size_t i = 0; i + 1 < size; i += 2) std::swap(bytes[i], bytes[i + 1]);
}

}  // namespace zelkor
