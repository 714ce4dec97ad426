// The optional two-dimensional low-pass cut of the half spectrum.
#pragma once

namespace zelkor {

// Scales each coefficient by 1 / (1 + u^2 + v^2), u and v being its distance from zero
// frequency in units of cutx and cuty (percent). Both must be above 0.
void ApplyCut(float* spectrum, int nxc, int ny, float cutx, float cuty);

}  // namespace zelkor
