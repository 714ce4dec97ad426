// FNV-1a, 64 bits: a short fingerprint of output bytes, so that a test can hold the exact
// result of a whole plane as one literal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelkor::test_support {

inline uint64_t Fnv1a64(const uint8_t* bytes, size_t count) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < count; ++i) {
    hash ^= bytes[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

inline uint64_t Fnv1a64(const std::vector<uint8_t>& bytes) { return Fnv1a64(bytes.data(), bytes.size()); }

}  // namespace zelkor::test_support
