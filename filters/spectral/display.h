// The spectrum display: the log power spectrum with the search windows framed, and the
// interference pattern that the peak settings describe.
#pragma once

#include "core/plane_view.h"
#include "filters/spectral/settings.h"
#include "spectrum/workspace.h"

namespace zelkor {

struct SpectrumRange {
  float max;
  float floor;
};

// Largest value (1 when there is none above 0) and 1e-13 of it.
SpectrumRange FindSpectrumRange(const float* values, int width, int height);

// Writes value into the outline of the window centred on (fx, fy) with half-widths
// (dx, dy), all in percent, of a height x width array.
void FrameWindow(float* power, int width, int height, float fx, float fy, float dx, float dy, float value);

// Replaces a planar plane of nx x ny samples by the display picture.
void RenderSpectrum(SpectrumWorkspace& workspace, const FilterSettings& settings, const PlaneView& plane);

// The same picture placed into the Y (0), U (1) or V (2) bytes of interleaved YUY2 rows,
// with the companion bytes set as the display wants them.
void RenderSpectrumInterleaved(SpectrumWorkspace& workspace, const FilterSettings& settings, int component,
                               const PlaneView& frame);

}  // namespace zelkor
