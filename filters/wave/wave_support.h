// Where on a frame's plane a wave can be. Interference rides on the active picture: it is
// absent from flat capture borders and from the bars an edit added (black or any constant
// level, on any side, moving a sample or two with the capture), from rows a tape's head
// switch replaced with noise or a dropout left flat, and from samples where the picture
// clipped (at the format's ends, or where it piles up at one level at either end of its
// range: a camera's or a tape's white and black clip, full or limited range alike). The
// fit is made on the carrying samples alone and nothing else is written.
#pragma once

#include <cstdint>

#include "filters/wave/wave_aligned.h"
#include "filters/wave/wave_model.h"

namespace zelkor {

class WaveSupportFinder {
 public:
  // Room for planes up to maxWidth x maxHeight of up to 16 bits. Allocates.
  void Build(int maxWidth, int maxHeight);

  // The support of one plane, from its samples alone. With `evenStart` the active picture
  // starts on an even row (so that its fields are the frame's).
  WaveSupport Find(const WavePlane& plane, bool evenStart);
  // Per row of the plane last found: 1 where the whole row is excluded (dead or replaced).
  const uint8_t* DeadRows() const { return dead_.data(); }
  // Marks the blocks of `size` samples a side (kMinBlock or more) of `active` (the active
  // picture of the plane last found) that hold a sample clipped by `s`; returns the
  // blocks per row.
  static constexpr int kMinBlock = 8;
  int HoldBlocks(const WavePlane& active, const WaveSupport& s, int size);
  // Per block of the last HoldBlocks, row by row: 1 where a clipped sample lies.
  const uint8_t* HeldBlocks() const { return held_.data(); }

 private:
  // The first and the end of the flat run of rows (or columns) at each end of [0, n)
  // whose ranges are min/max, when it is a border: [0, *lo) and [*hi, n).
  void Borders(const uint16_t* lows, const uint16_t* highs, int n, int tolerance, int* lo, int* hi) const;
  void FindDeadRows(const WavePlane& plane, WaveSupport& s, int tolerance);
  void FindClipLevels(const WavePlane& plane, WaveSupport& s);

  AlignedVector<uint16_t> rowLow_, rowHigh_, columnLow_, columnHigh_;
  AlignedVector<uint32_t> histogram_;
  AlignedVector<uint8_t> dead_, held_;
  AlignedVector<double> rowDifference_;
};

}  // namespace zelkor
