/*
 * Translates between the integer pixel types of the plugin interface and a PixelFormat, and
 * derives plane sizes from the latter. DescribePixelType decodes a type and PixelTypeOf encodes
 * one; both rely on the sampling code tables agreeing. The chroma shifts are the base of the
 * geometry: plane sizes and the size check are both computed from them, so a new sampling has to
 * be given its shifts as well as its code and name.
 */
#include "core/pixel_format.h"

#include <stdexcept>

namespace zelkor {
namespace {

// Must stay the inverse of SamplingFromCode: DescribePixelType re-encodes what it decoded and
// refuses a type that does not come back identical.
int CodeOf(Sampling sampling) {
  switch (sampling) {
    case Sampling::k420:
      return CS_SAMPLING_420;
    case Sampling::k422:
      return CS_SAMPLING_422;
    case Sampling::k444:
      return CS_SAMPLING_444;
    case Sampling::k411:
      return CS_SAMPLING_411;
    case Sampling::kMono:
      return CS_SAMPLING_MONO;
  }
  return 0;
}

std::optional<Sampling> SamplingFromCode(int code) {
  switch (code) {
    case CS_SAMPLING_420:
      return Sampling::k420;
    case CS_SAMPLING_422:
      return Sampling::k422;
    case CS_SAMPLING_444:
      return Sampling::k444;
    case CS_SAMPLING_411:
      return Sampling::k411;
    case CS_SAMPLING_MONO:
      return Sampling::kMono;
    default:
      return std::nullopt;
  }
}

// Rounded up, so that a size checked by SizeProblem and one that is not agree on planes.
int Shrink(int size, int shift) { return (size + (1 << shift) - 1) >> shift; }

}  // namespace

int PixelFormat::ChromaShiftX() const {
  switch (sampling) {
    case Sampling::k420:
    case Sampling::k422:
      return 1;
    case Sampling::k411:
      return 2;
    default:
      return 0;
  }
}

int PixelFormat::ChromaShiftY() const { return sampling == Sampling::k420 ? 1 : 0; }

int PixelFormat::PlaneWidth(int index, int width) const {
  // A plane the format lacks has size 0, so callers may ask about all three planes of mono or
  // YUY2.
  if (index >= PlaneCount()) return 0;
  // Each pair of pixels is stored as four bytes, Y0 U Y1 V, hence two samples per pixel.
  if (interleaved) return 2 * width;
  // An odd width keeps its last column: 5 luma samples at shift 1 give (5 + 1) >> 1 = 3 chroma
  // samples.
  return index == 0 ? width : Shrink(width, ChromaShiftX());
}

int PixelFormat::PlaneHeight(int index, int height) const {
  if (index >= PlaneCount()) return 0;
  return index == 0 ? height : Shrink(height, ChromaShiftY());
}

std::string PixelFormat::SizeProblem(int width, int height) const {
  if (width <= 0 || height <= 0) return "the size must be positive";
  const int xStep = 1 << ChromaShiftX();
  const int yStep = 1 << ChromaShiftY();
  if (width % xStep == 0 && height % yStep == 0) return std::string();
  const std::string name = interleaved ? std::string("YUY2") : SamplingName(sampling);
  // Only 4:2:0 has a vertical step, so this one message covers an odd width, an odd height or
  // both. A 4:1:1 width of 6 falls through to the last line, since 6 % 4 is 2, and is told to be a
  // multiple of 4.
  if (yStep > 1) return name + " needs an even width and height";
  if (xStep == 2) return name + " needs an even width";
  return name + " needs a width that is a multiple of " + std::to_string(xStep);
}

std::string PixelFormat::Name() const {
  std::string name = std::to_string(bitsPerSample) + "-bit " + SamplingName(sampling);
  return interleaved ? name + " (YUY2)" : name;
}

const char* SamplingName(Sampling sampling) {
  switch (sampling) {
    case Sampling::k420:
      return "4:2:0";
    case Sampling::k422:
      return "4:2:2";
    case Sampling::k444:
      return "4:4:4";
    case Sampling::k411:
      return "4:1:1";
    case Sampling::kMono:
      return "mono";
  }
  return "?";
}

std::optional<PixelFormat> DescribePixelType(int pixelType) {
  VideoInfo vi;
  // Only the type is filled in, so that VideoInfo's own predicates can be used on it.
  vi.pixel_type = pixelType;
  if (vi.IsPlanar420()) return PixelFormat{Sampling::k420, 8, false};
  if (vi.IsYUY2()) return PixelFormat{Sampling::k422, 8, true};
  if (!IsSampledPlanarType(pixelType)) return std::nullopt;
  const std::optional<Sampling> sampling = SamplingFromCode(SamplingOf(pixelType));
  const int bits = SampleBitsOf(pixelType);
  if (!sampling || bits < 8 || bits > 16) return std::nullopt;
  // Nothing but the fields may be set, so that each format has one type.
  if (pixelType != SampledPlanarType(CodeOf(*sampling), bits)) return std::nullopt;
  // 8-bit 4:2:0 is YV12 and nothing else.
  if (*sampling == Sampling::k420 && bits == 8) return std::nullopt;
  return PixelFormat{*sampling, bits, false};
}

int PixelTypeOf(const PixelFormat& format) {
  if (format.bitsPerSample < 8 || format.bitsPerSample > 16) {
    throw std::invalid_argument("pixel format: " + std::to_string(format.bitsPerSample) +
                                " bits per sample (8 to 16 are possible)");
  }
  if (format.interleaved) {
    if (format.sampling != Sampling::k422 || format.bitsPerSample != 8) {
      throw std::invalid_argument("pixel format: interleaved rows are 8-bit 4:2:2 only");
    }
    return CS_YUY2;
  }
  // Has to come before the general case, because DescribePixelType refuses 8-bit 4:2:0 in the
  // sampled planar coding. An I420 type that was described and encoded again therefore comes back
  // as YV12.
  if (format.sampling == Sampling::k420 && format.bitsPerSample == 8) return CS_YV12;
  return SampledPlanarType(CodeOf(format.sampling), format.bitsPerSample);
}

}  // namespace zelkor
