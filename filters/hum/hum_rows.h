// A hum band's shape on the row bins of a view: the bin means of exp(i w y), and the
// least-squares fit of [1, cos, sin] to one profile, whose complex amplitude z makes the
// band Re(z exp(i w y)).
#pragma once

#include "filters/hum/hum_model.h"

namespace zelkor {

// Rows of one view (a plane, or one field of it) summed into bins.
struct HumBins {
  int rows = 0;
  int count = 0;
  int start[kHumMaxBins + 1] = {};  // first row of each bin, then rows
};

// The band at one cycle count: bin means of exp(i w y), the inverse of the weighted
// normal matrix of [1, cos, sin] (row-major 3 x 3) and the variance factor of the fitted
// complex amplitude (what one unit of noise per row gives it).
struct HumRowBasis {
  double cycles = 0.0;
  HumComplex basis[kHumMaxBins];
  double inverse[9];
  double noise = 0.0;
};

// Equal bins of at least one row each; rows must be at least 1.
HumBins MakeHumBins(int rows);

// Returns false when the three functions are not independent on these bins.
bool BuildRowBasis(const HumBins& bins, double cycles, HumRowBasis& out);

// The complex amplitude of the band in `profile` (bin means), the bins' mean level apart.
HumComplex FitRowBand(const HumBins& bins, const HumRowBasis& basis, const float* profile);

}  // namespace zelkor
