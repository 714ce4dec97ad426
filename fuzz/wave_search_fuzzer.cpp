// Runs the time-local wave search on arbitrary frames of one plane: any size from 16 to 64
// on each side, any depth from 8 to 16 bits, one to eight spectra, with or without fields.
// Each frame is transformed and coded as the search keeps it, the picture's shift from the
// frame before is measured, and the block's tracks are found. Whatever comes in, nothing
// crashes, and every track has finite cycles and slopes inside the plane's limits.
//
// Input, read from the front (missing bytes read as 0): width, height, bits, frames,
// fields, then the samples, two bytes each (a pattern where the input ends).
#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "filters/wave/search/power_phase_cells.h"
#include "filters/wave/search/wave_tracks.h"
#include "spectrum/workspace.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Finite(const zelkor::WaveFrequency& f) { return std::isfinite(f.cyclesX) && std::isfinite(f.cyclesY); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  const int width = 16 + byte() % 49, height = 16 + byte() % 49;
  const int bits = 8 + byte() % 9;
  const int frames = 1 + byte() % 8;
  const bool fields = byte() % 2;
  const int top = (1 << bits) - 1;
  const size_t samples = static_cast<size_t>(width) * height;
  const size_t cells = static_cast<size_t>(width / 2 + 1) * height;

  zelkor::SpectrumWorkspace workspace;
  if (workspace.Build(zelkor::PlaneGeometry{width, height, width / 2 + 1}, FFTW_ESTIMATE,
                      zelkor::PowerExtent::Windows))
    return 0;
  const zelkor::SpectrumCellScale scale(samples);
  std::vector<std::vector<zelkor::SpectrumCell16>> coded(frames, std::vector<zelkor::SpectrumCell16>(cells));
  std::vector<zelkor::TimedSpectrum> span;
  const float toEightBits = 1.0f / static_cast<float>(1 << (bits - 8));
  for (int f = 0; f < frames; ++f) {
    float* plane = workspace.Samples();
    for (size_t i = 0; i < samples; ++i) {
      const int value =
          at + 1 < size ? byte() | byte() << 8 : static_cast<int>((i * 37 + f * 11) % 251) << (bits - 8);
      plane[i] = static_cast<float>(value & top) * toEightBits;
    }
    workspace.ForwardTransform();
    zelkor::EncodeSpectrum(workspace.Coefficients(), cells, samples, coded[f].data());
    zelkor::TimedSpectrum spectrum{2 * f, coded[f].data()};
    if (f > 0) {
      spectrum.moved = zelkor::PictureShift(coded[f - 1].data(), coded[f].data(), width, height, workspace,
                                            spectrum.dx, spectrum.dy);
      if (spectrum.moved) Check(std::isfinite(spectrum.dx) && std::isfinite(spectrum.dy));
    }
    span.push_back(spectrum);
  }
  std::vector<double> average;
  for (const zelkor::WaveTrack& t : zelkor::FindWaveTracks(span, width, height, fields, 4, scale, average)) {
    Check(Finite(t.centre) && Finite(t.slope) && std::isfinite(t.centreFrame));
    Check(std::fabs(t.centre.cyclesX) <= width / 2.0 && std::fabs(t.centre.cyclesY) <= height / 2.0);
    Check(t.spectra >= 1 && t.spectra <= frames && std::isfinite(t.scatter));
  }
  return 0;
}
