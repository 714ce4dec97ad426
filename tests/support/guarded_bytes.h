// A plane of bytes with a padded pitch and guard bytes on both sides, so a write outside
// the view shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/plane_view.h"

namespace zelkor::test_support {

struct GuardedBytes {
  static constexpr int kGuard = 16;
  // fill(i) gives byte i of the whole buffer, guards included.
  template <class Fill>
  GuardedBytes(int rows, int pitch, Fill fill) : rows(rows), pitch(pitch), data(kGuard * 2 + rows * pitch) {
    for (size_t i = 0; i < data.size(); ++i) data[i] = fill(i);
  }
  uint8_t* Base() { return data.data() + kGuard; }
  uint8_t& At(int r, int byte) { return Base()[r * pitch + byte]; }
  uint8_t At(int r, int byte) const { return data[kGuard + r * pitch + byte]; }
  PlaneView View(int width) { return PlaneView{Base(), rows, width, pitch}; }
  int rows, pitch;
  std::vector<uint8_t> data;
};

}  // namespace zelkor::test_support
