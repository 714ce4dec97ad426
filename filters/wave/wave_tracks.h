// The waves of one plane in one block of frames, from the power spectra of the frames of
// its span: the isolated peaks of their average (the spectral filter's own peak rule), each
// followed through the span's spectra to a fraction of a cell and given a straight-line
// frequency track, so that a wave that drifts is met where it is on every frame.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/wave/wave_model.h"

namespace zelkor {

struct WaveTrack {
  WaveFrequency centre;  // cycles at frame centreFrame
  WaveFrequency slope;   // cycles per frame
  double centreFrame = 0.0;
  int spectra = 0;  // spectra the line goes through

  WaveFrequency At(int64_t frame) const {
    const double dt = static_cast<double>(frame) - centreFrame;
    return WaveFrequency{centre.cyclesX + slope.cyclesX * dt, centre.cyclesY + slope.cyclesY * dt};
  }
};

// One frame's power spectrum of a width x height plane: height rows of width / 2 + 1 values.
struct TimedSpectrum {
  int64_t frame;
  const float* power;
};

// Whether the remover can fit the wave on a width x height plane (as a frame or as fields).
bool WaveFittable(WaveFrequency f, int width, int height, bool fields);

// At most maxWaves tracks, strongest peak first; `average` is scratch.
std::vector<WaveTrack> FindWaveTracks(const std::vector<TimedSpectrum>& spectra, int width, int height,
                                      bool fields, int maxWaves, std::vector<double>& average);

}  // namespace zelkor
