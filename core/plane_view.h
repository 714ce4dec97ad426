// A non-owning view of 8-bit samples: a planar plane or the rows of an interleaved frame.
#pragma once

#include <cstdint>

namespace zelkor {

struct PlaneView {
  uint8_t* base;  // first byte of the first row, writable
  int height;     // rows
  int width;      // samples per row (planar) or bytes per row (interleaved)
  int pitch;      // bytes from one row start to the next
};

}  // namespace zelkor
