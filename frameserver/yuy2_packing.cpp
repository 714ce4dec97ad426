/*
 * Converts 8-bit 4:2:2 pictures between three planes and interleaved rows, and relabels a
 * VideoInfo to match. The descriptions change in pixel_type alone. The two copy loops mirror each
 * other: each step moves two luma samples and one of each chroma, and rows are found by each
 * buffer's own pitch, so padding is skipped.
 */
#include "frameserver/yuy2_packing.h"

#include <cstddef>
#include <cstdint>

namespace zelkor {

namespace {

const int kPlanar422 = SampledPlanarType(CS_SAMPLING_422, 8);

}  // namespace

bool HasYuy2Twin(const VideoInfo& planar) { return planar.pixel_type == kPlanar422; }

VideoInfo InLayout(const VideoInfo& planar, Frames422 frames) {
  VideoInfo vi = planar;
  if (frames == Frames422::kYuy2 && HasYuy2Twin(planar)) vi.pixel_type = CS_YUY2;
  return vi;
}

VideoInfo AsPlanes(const VideoInfo& vi) {
  VideoInfo planar = vi;
  // Undoes InLayout's change to YUY2, so a planar 8-bit 4:2:2 description survives the round trip.
  if (vi.IsYUY2()) planar.pixel_type = kPlanar422;
  return planar;
}

void PackYuy2(const VideoFrame& planar, VideoFrame& yuy2) {
  // The chroma row size counts pixel pairs: at width 720, cw is 360, and the last step reads luma
  // 719 and writes row byte 1439.
  const int height = yuy2.GetHeight(), cw = planar.GetRowSize(PLANAR_U);
  uint8_t* out = yuy2.GetWritePtr();
  for (int y = 0; y < height; ++y) {
    const uint8_t* luma = planar.GetReadPtr(PLANAR_Y) + static_cast<ptrdiff_t>(y) * planar.GetPitch(PLANAR_Y);
    const uint8_t* cb = planar.GetReadPtr(PLANAR_U) + static_cast<ptrdiff_t>(y) * planar.GetPitch(PLANAR_U);
    const uint8_t* cr = planar.GetReadPtr(PLANAR_V) + static_cast<ptrdiff_t>(y) * planar.GetPitch(PLANAR_V);
    uint8_t* row = out + static_cast<ptrdiff_t>(y) * yuy2.GetPitch();
    for (int x = 0; x < cw; ++x) {
      row[4 * x] = luma[2 * x];
      row[4 * x + 1] = cb[x];
      row[4 * x + 2] = luma[2 * x + 1];
      row[4 * x + 3] = cr[x];
    }
  }
}

void UnpackYuy2(const VideoFrame& yuy2, VideoFrame& planar) {
  // The loop bound comes from the destination's chroma plane, so planar must already have its full
  // size.
  const int height = yuy2.GetHeight(), cw = planar.GetRowSize(PLANAR_U);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = yuy2.GetReadPtr() + static_cast<ptrdiff_t>(y) * yuy2.GetPitch();
    uint8_t* luma = planar.GetWritePtr(PLANAR_Y) + static_cast<ptrdiff_t>(y) * planar.GetPitch(PLANAR_Y);
    uint8_t* cb = planar.GetWritePtr(PLANAR_U) + static_cast<ptrdiff_t>(y) * planar.GetPitch(PLANAR_U);
    uint8_t* cr = planar.GetWritePtr(PLANAR_V) + static_cast<ptrdiff_t>(y) * planar.GetPitch(PLANAR_V);
    for (int x = 0; x < cw; ++x) {
      luma[2 * x] = row[4 * x];
      cb[x] = row[4 * x + 1];
      luma[2 * x + 1] = row[4 * x + 2];
      cr[x] = row[4 * x + 3];
    }
  }
}

}  // namespace zelkor
