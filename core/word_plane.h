// A plane of 8- to 16-bit samples held as 16-bit words, the view the hum and the wave
// removers both work on, and the view of one field of it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelkor {

// One plane of 8- to 16-bit samples held as 16-bit words (the caller widens 8-bit planes).
struct WavePlane {
  uint16_t* base;   // first sample of the first row, writable
  int width;        // samples per row
  int height;       // rows
  ptrdiff_t pitch;  // samples from one row start to the next
  int bits;         // 8 to 16: samples lie in 0 .. (1 << bits) - 1
};

inline int MaxSample(int bits) { return (1 << bits) - 1; }

// Planes smaller than this on either side are never changed: there is no room to tell a
// wave from the picture.
constexpr int kMinWavePlaneSize = 16;
// Field `parity` (0 top, 1 bottom) of an interlaced frame: every other row.
inline WavePlane FieldOf(const WavePlane& frame, int parity) {
  return WavePlane{frame.base + parity * frame.pitch, frame.width, (frame.height - parity + 1) / 2,
                   frame.pitch * 2, frame.bits};
}

}  // namespace zelkor
