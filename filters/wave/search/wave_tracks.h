// The waves of one plane in one block of frames, from the spectra of the frames of its span: the isolated
// peaks of their average (the spectral filter's own peak rule), each followed through the span's spectra to a
// fraction of a cell and given a straight-line frequency track, so that a wave that drifts is met where it is
// on every frame.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/wave/search/power_phase_cells.h"
#include "filters/wave/wave_model.h"

namespace zelkor {

struct WaveTrack {
  WaveFrequency centre;  // cycles at frame centreFrame
  WaveFrequency slope;   // cycles per frame
  double centreFrame = 0.0;
  int spectra = 0;       // spectra the line goes through
  double scatter = 0.0;  // RMS distance of their peaks from the line, in cycles

  WaveFrequency At(int64_t frame) const {
    const double dt = static_cast<double>(frame) - centreFrame;
    return WaveFrequency{centre.cyclesX + slope.cyclesX * dt, centre.cyclesY + slope.cyclesY * dt};
  }
};

// One frame's transform of a width x height plane as the search keeps it: height rows of
// width / 2 + 1 cells.
struct TimedSpectrum {
  int64_t frame;
  const SpectrumCell16* cells;
  // How far the picture moved since the spectrum before it (kWaveStride frames earlier),
  // in samples of the plane, when a clear phase correlation tells.
  bool moved = false;
  double dx = 0.0, dy = 0.0;
};

// The translation from `before` to `after` (two transforms of a width x height plane) by
// phase correlation, into dx, dy; false when no single clear peak says it. `scratch`:
// a workspace of the plane's size, whose coefficients and samples it overwrites.
bool PictureShift(const SpectrumCell16* before, const SpectrumCell16* after, int width, int height,
                  class SpectrumWorkspace& scratch, double& dx, double& dy);

// Whether the remover can fit the wave on a width x height plane (as a frame or as fields).
bool WaveFittable(WaveFrequency f, int width, int height, bool fields);

// A peak of the span's average that the search looked at and left before any fit, and why
// (a phrase for the log).
struct LeftPeak {
  WaveTrack track;
  const char* reason;
};

// How far the picture moved from spectra[j - 1] to spectra[j] (kWaveStride frames apart),
// for a search that works each shift out only when it first needs it; false when no clear
// correlation tells. Without one the spectra's own fields say it.
class PictureShifts {
 public:
  virtual ~PictureShifts() = default;
  virtual bool Shift(size_t j, double& dx, double& dy) = 0;
};

// At most maxWaves tracks, strongest peak first; `scale` reads the cells of a plane of that
// size, `average` is scratch. A peak that moves
// with the picture (its phase turns from frame to frame as the picture around it does, by
// more than a static wave would) is picture content, not interference, and has no track;
// so is a peak the motion cannot tell (the picture moves along its crests) that is the sum
// or difference of two moving ones, as a lattice's peaks are. The peaks left go to `left`
// when it is given.
std::vector<WaveTrack> FindWaveTracks(const std::vector<TimedSpectrum>& spectra, int width, int height,
                                      bool fields, int maxWaves, const SpectrumCellScale& scale,
                                      std::vector<double>& average, PictureShifts* shifts = nullptr,
                                      std::vector<LeftPeak>* left = nullptr);

}  // namespace zelkor
