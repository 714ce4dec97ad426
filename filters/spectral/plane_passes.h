// The per-frame work on one plane: load, transform, average, search, then either clean
// the plane and write it back, or draw the spectrum display.
#pragma once

#include "filters/spectral/peaks.h"
#include "core/plane_view.h"
#include "filters/spectral/settings.h"
#include "spectrum/workspace.h"

namespace zelkor {

// One plane of a planar frame; the view has ny rows of nx samples. Results of inactive
// peaks keep what the caller put there. A plane on which nothing was suppressed or cut
// is not written.
void ProcessPlanarPlane(const FilterSettings& settings, SpectrumWorkspace& workspace, const PlaneView& view,
                        PeakResult results[kPeakCount]);

// Component 0 (Y), 1 (U) or 2 (V) of interleaved YUY2 rows; the view's width is the row
// size in bytes. Only that component's bytes are written when cleaning.
void ProcessInterleavedPlane(const FilterSettings& settings, SpectrumWorkspace& workspace, int plane,
                             const PlaneView& frame, PeakResult results[kPeakCount]);

}  // namespace zelkor
