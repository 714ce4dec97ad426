// The information overlay: a heading and, for every active peak, where it was found in this
// frame and how sharp it is, printed at the top of the luma just right of its middle.
#pragma once

#include "filters/spectral/peaks.h"
#include "filters/spectral/settings.h"
#include "interface/plugin_interface.h"

namespace zelkor {

// Formats each line into textBuffer (cut to 31 characters) and draws it. The sharpness label
// is in capitals exactly when the peak is being suppressed (sharpness > sharp).
void DrawPeakReport(const PVideoFrame& frame, int clipWidth, const FilterSettings& settings,
                    char (&textBuffer)[32], const PeakResult results[4], bool yuy2);

}  // namespace zelkor
