// What a pixel type is made of: its planes, their subsampling, the bits and bytes of a
// sample. The one description of a format that frames, the Y4M layer and filters share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "interface/plugin_interface.h"

namespace zelkor {

enum class Sampling { k420, k422, k444, k411, kMono };

// Plane codes in memory and file order: luma (or the interleaved rows), Cb, Cr.
constexpr int kPlaneOrder[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};

struct PixelFormat {
  Sampling sampling = Sampling::k420;
  int bitsPerSample = 8;
  // YUY2: 8-bit 4:2:2 as one plane of Y0 U Y1 V rows.
  bool interleaved = false;

  // 1 up to 8 bits, 2 above (native byte order in frames, little-endian on disk).
  int BytesPerSample() const { return bitsPerSample > 8 ? 2 : 1; }
  // The largest value a sample of this depth is meant to hold.
  int MaxSample() const { return (1 << bitsPerSample) - 1; }
  // Planes in a frame: 1 for mono and for interleaved rows, else 3.
  int PlaneCount() const { return interleaved || sampling == Sampling::kMono ? 1 : 3; }
  // Chroma subsampling as shifts: 4:2:0 is 1 and 1, 4:1:1 is 2 and 0.
  int ChromaShiftX() const;
  int ChromaShiftY() const;
  // Samples per row and rows of plane `index` (0 luma, 1 Cb, 2 Cr) of a width x height
  // picture. For interleaved rows plane 0 has 2 * width samples.
  int PlaneWidth(int index, int width) const;
  int PlaneHeight(int index, int height) const;
  // Empty when width x height (both positive) suits the subsampling; else the reason,
  // such as "4:2:0 needs an even width and height".
  std::string SizeProblem(int width, int height) const;
  // "10-bit 4:2:2", "8-bit mono"; "8-bit 4:2:2 (YUY2)" for interleaved rows.
  std::string Name() const;

  bool operator==(const PixelFormat& o) const {
    return sampling == o.sampling && bitsPerSample == o.bitsPerSample && interleaved == o.interleaved;
  }
  bool operator!=(const PixelFormat& o) const { return !(*this == o); }
};

// "4:2:0", "4:2:2", "4:4:4", "4:1:1", "mono".
const char* SamplingName(Sampling sampling);

// YV12, I420, YUY2 and every sampled planar type of 8 to 16 bits; empty for the rest.
std::optional<PixelFormat> DescribePixelType(int pixelType);

// The pixel type of a format: YV12 for 8-bit planar 4:2:0, YUY2 for interleaved rows,
// otherwise the sampled planar type. Throws std::invalid_argument for a depth outside
// 8..16 or interleaved rows that are not 8-bit 4:2:2.
int PixelTypeOf(const PixelFormat& format);

}  // namespace zelkor
