// Runs the wave estimation and fit on arbitrary planes: any size up to 64 x 64, any depth
// from 8 to 16 bits, up to three waves at any frequency (NaN, infinities and huge values
// included), with or without fields, any options in their valid ranges. Whatever comes
// in, nothing crashes, every report is a number, every sample stays in range, the
// padding is never written, and a plane reported as unwritten is unchanged.
//
// Input, read from the front (missing bytes read as 0): width, height, bits, wave count,
// fields, envelope order, refine steps, tiles, then per wave a start (two signed bytes) and
// a kind byte with an 8-byte double (kind % 3: 0 the raw bits, 1 a fraction added to the
// cell, 2 the cell alone), then the samples, two bytes each (a pattern where the input
// ends).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filters/wave/wave_remover.h"

namespace {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool AtEnd() const { return at_ >= size_; }
  double Double() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(Byte()) << (8 * i);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const int width = 1 + in.Byte() % 64, height = 1 + in.Byte() % 64;
  const int bits = 8 + in.Byte() % 9;
  const int count = 1 + in.Byte() % 3;
  const bool fields = in.Byte() % 2;
  zelkor::WaveOptions options;
  options.envelopeOrder = in.Byte() % 2;
  options.frameRefineSteps = in.Byte() % 4;
  options.tilesX = 1 + in.Byte() % 6;
  options.tilesY = 1 + in.Byte() % 6;

  zelkor::WaveFrequency waves[3];
  for (int k = 0; k < count; ++k) {
    const double cx = static_cast<int8_t>(in.Byte()), cy = static_cast<int8_t>(in.Byte());
    const int kind = in.Byte() % 3;
    const double d = in.Double();
    if (kind == 0)
      waves[k] = {d, cy};
    else if (kind == 1)
      waves[k] = {cx + std::fmod(d, 1.0), cy - std::fmod(d, 1.0)};
    else
      waves[k] = {cx, cy};
  }

  const int top = zelkor::MaxSample(bits);
  const int pitch = width + 3;
  std::vector<uint16_t> samples(static_cast<size_t>(pitch) * height, 0xBEEF);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int word = in.AtEnd() ? (x * 37 + y * 11) : (in.Byte() | in.Byte() << 8);
      samples[static_cast<size_t>(y) * pitch + x] = static_cast<uint16_t>(word % (top + 1));
    }
  const std::vector<uint16_t> original = samples;

  zelkor::WaveRemover remover;
  Check(remover.Build(width, height, count, options));
  const zelkor::WavePlane plane{samples.data(), width, height, pitch, bits};
  zelkor::WaveFrequency clip[3];
  zelkor::RefinePlaneWaves(remover.Workspace(), plane, waves, count, true, clip);
  zelkor::WaveReport reports[6];
  const bool written = remover.Process(plane, clip, count, fields, reports);

  for (int r = 0; r < (fields ? 2 : 1) * count; ++r) {
    Check(!std::isnan(reports[r].amplitude) && !std::isnan(reports[r].significance) &&
          !std::isnan(reports[r].agreeingShare));
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < pitch; ++x) {
      const uint16_t v = samples[static_cast<size_t>(y) * pitch + x];
      if (x < width)
        Check(v <= top);
      else
        Check(v == 0xBEEF);
    }
  if (!written) Check(samples == original);
  return 0;
}
