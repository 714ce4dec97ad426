// The geometry of a plane as the spectral filter transforms it, for analyze's spectra.
#pragma once

#include "filters/spectral/settings.h"

namespace zelkor {

// The geometry of plane `plane` (0 Y, 1 U, 2 V) as the filter transforms it for a clip of
// this size and pixel type, or the filter's message for it.
ValidationResult AnalyzedPlaneGeometry(int plane, int width, int height, int pixelType);

}  // namespace zelkor
