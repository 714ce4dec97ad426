// Whether a peak of an averaged power spectrum has the shape of a pure wave: the leakage a
// single cosine at a fraction of a cell leaves in the cells around it. A codec that carries
// a wave along with the picture keeps that shape (the whole frame's shift of a cosine is a
// cosine); the picture's own texture, spread over many frequencies, does not have it.
#pragma once

#include "spectrum/spectrum_terms.h"

namespace zelkor {

// The cell at signed cycles (v down, c across) of an average of ny rows of nxc powers;
// `background`: the power around the peak that is not its own.
bool PureWaveShape(const double* average, const PlaneGeometry& g, int v, int c, double background);

}  // namespace zelkor
