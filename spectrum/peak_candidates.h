// Isolated peaks of an averaged power spectrum, and the filter settings whose search
// window holds a given cell.
#pragma once

#include <vector>

#include "spectrum/frequency_cells.h"
#include "spectrum/spectrum_terms.h"

namespace zelkor {

// Smaller planes leave no room for a peak, its window and a background around it.
constexpr int kMinAnalyzedPlaneSize = 16;

struct PeakCandidate {
  SpectrumCell cell;
  double power;       // averaged power at the cell
  double background;  // robust local background: median of a ring around the cell
  // Rings of cells around it that still carry its power well above the background: the
  // leakage of a frequency between two cells, which a window should take in.
  int extent;
};

// Whole cycles per picture of a cell: horizontal, and signed vertical (negative: the other
// diagonal), as a generator of the interference would name it.
int CyclesX(SpectrumCell cell);
int CyclesY(SpectrumCell cell, int ny);

// Where the filter's search reports a peak found in the cell, in percent.
struct PercentPosition {
  float x;
  float y;
};
PercentPosition ReportedPosition(SpectrumCell cell, const PlaneGeometry& g);

// Local maxima of the averaged power (ny rows of nxc values) that stand well above their
// surroundings, away from the low frequencies, strongest (most power above the background)
// first, at least `spacing` cells apart (three: what a window of the spectral filter needs
// between peaks), at most maxCount. `lowCells`: the low frequencies left out, in cells on
// each axis, whatever the plane's size; by default the share of each axis where the
// picture itself dominates (LowFrequencyBox).
std::vector<PeakCandidate> FindPeakCandidates(const double* averagePower, const PlaneGeometry& g,
                                              int maxCount, int spacing = 3, int lowCells = -1);

// fx, fy at the centre of the cell's percent interval and dx, dy of `radius` cells, each
// rounded to four decimals, so that the values survive being printed with four decimals.
// Throws std::logic_error when the filter's window rule would not contain the cell.
PeakSpec SpecForCell(SpectrumCell cell, int radius, const PlaneGeometry& g);

// The low frequencies, where the picture itself dominates, in signed rows and columns.
struct LowFrequencyBox {
  int cols;
  int rows;
  explicit LowFrequencyBox(const PlaneGeometry& g);
  LowFrequencyBox(int c, int r) : cols(c), rows(r) {}
  bool Holds(int cyclesY, int col, int margin) const;
};

// Chebyshev distance of two cells, rows counted around the periodic transform.
int CellDistance(SpectrumCell a, SpectrumCell b, int ny);

}  // namespace zelkor
