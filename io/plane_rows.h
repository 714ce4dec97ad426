// The rows of a planar frame in stream order (each plane of the layout, top to bottom),
// for the reader's and the writer's loops that move or fix up whole rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/frame.h"
#include "interface/plugin_interface.h"

namespace zelkor {

// visit(row, rowBytes) for every row, from start(plane) on.
template <typename Start, typename Visit>
void ForEachRowFrom(const VideoFrame& frame, const FrameLayout& layout, Start&& start, Visit&& visit) {
  for (int i = 0; i < layout.planeCount; ++i) {
    const int plane = layout.planes[i].code;
    auto row = start(plane);
    const int pitch = frame.GetPitch(plane);
    const size_t rowSize = static_cast<size_t>(frame.GetRowSize(plane));
    for (int y = 0; y < frame.GetHeight(plane); ++y, row += pitch) visit(row, rowSize);
  }
}

// Rows to read from (the writer).
template <typename Visit>
void ForEachReadRow(const VideoFrame& frame, const FrameLayout& layout, Visit&& visit) {
  ForEachRowFrom(
      frame, layout, [&](int plane) { return frame.GetReadPtr(plane); }, visit);
}

// Rows to fill (the reader); the frame must be writable.
template <typename Visit>
void ForEachWriteRow(const VideoFrame& frame, const FrameLayout& layout, Visit&& visit) {
  ForEachRowFrom(
      frame, layout, [&](int plane) { return frame.GetWritePtr(plane); }, visit);
}

}  // namespace zelkor
