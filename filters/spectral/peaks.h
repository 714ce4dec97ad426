// Peak search and suppression in the half spectrum.
#pragma once

#include "spectrum/frequency_cells.h"
#include "filters/spectral/settings.h"

namespace zelkor {

// Where a peak was found (percent) and how far it stands above the rest of its window.
struct PeakResult {
  float x;
  float y;
  float sharpness;
};

// power: the spectrum's rows of columns.
void FindPeak(const float* power, const SpectrumGeometry& geometry, const PeakSpec& spec, PeakResult& result);

// spectrum: the spectrum's rows of complex values, real part first.
void SuppressPeak(float* spectrum, const SpectrumGeometry& geometry, const PeakSpec& spec,
                  const PeakResult& peak);

}  // namespace zelkor
