// Runs the search for a clip's waves on arbitrary frames of one plane: any size from 16 to
// 64 on each side, any depth from 8 to 16 bits, one to four frames, with or without
// fields. Whatever comes in, nothing crashes, and every wave found has finite cycles inside
// the plane's limits and a finite, positive amplitude.
//
// Input, read from the front (missing bytes read as 0): width, height, bits, frames,
// fields, then the samples, two bytes each (a pattern where the input ends).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "filters/wave/clip_waves.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  const int width = 16 + byte() % 49, height = 16 + byte() % 49;
  const int bits = 8 + byte() % 9;
  const int frames = 1 + byte() % 4;
  const bool fields = byte() % 2;
  const int top = (1 << bits) - 1;

  zelkor::ClipWaveFinder finder(width, height, bits, fields);
  std::vector<uint16_t> plane(static_cast<size_t>(width) * height);
  for (int f = 0; f < frames; ++f) {
    for (size_t i = 0; i < plane.size(); ++i) {
      const int value =
          at + 1 < size ? byte() | byte() << 8 : static_cast<int>((i * 37 + f * 11) % 251) << (bits - 8);
      plane[i] = static_cast<uint16_t>(value & top);
    }
    finder.Add(zelkor::WavePlane{plane.data(), width, height, width, bits}, true);
  }
  for (const zelkor::ClipWave& w : finder.Find()) {
    Check(std::isfinite(w.frequency.cyclesX) && std::isfinite(w.frequency.cyclesY));
    Check(std::fabs(w.frequency.cyclesX) < width / 2.0 && std::fabs(w.frequency.cyclesY) < height / 2.0);
    Check(std::isfinite(w.amplitude) && w.amplitude > 0.0);
    Check(w.framesRemoved >= 1 && w.framesRemoved <= w.framesTried);
  }
  return 0;
}
