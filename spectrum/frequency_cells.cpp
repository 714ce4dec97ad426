/*
 * Turns a peak's percent settings into a window of cells and tests cells against it.
 */
#include "spectrum/frequency_cells.h"

namespace zelkor {

SearchWindow SpectrumGeometry::Window(const PeakSpec& spec, BoundPrecision precision) const {
  double xlo = static_cast<double>(spec.fx) - spec.dx;
  double xhi = static_cast<double>(spec.fx) + spec.dx;
  if (xlo < 0.0) xlo = 0.0;
  if (xhi > 100.0) xhi = 100.0;
  if (precision == BoundPrecision::Single) {
    xlo = static_cast<float>(xlo);
    xhi = static_cast<float>(xhi);
  }
  double ylo = static_cast<double>(spec.fy) - spec.dy;
  double yhi = static_cast<double>(spec.fy) + spec.dy;
  if (ylo < -100.0) ylo = -100.0;
  if (yhi > 100.0) yhi = 100.0;
  return SearchWindow{ColumnOf(xlo), ColumnOf(xhi), RowOffsetOf(ylo), RowOffsetOf(yhi)};
}

// Walks the rows because a window around offset 0 falls into two runs: with 480 rows, offsets -1
// to 1 select rows 0, 1, 478 and 479.
bool SpectrumGeometry::Contains(const SearchWindow& window, SpectrumCell cell) const {
  if (cell.col < window.colLo || cell.col > window.colHi) return false;
  bool found = false;
  ForEachWindowRow(window, [&](int row) { found = found || row == cell.row; });
  return found;
}

// Rounding to single can carry a bound across a column's edge, so the two windows may differ;
// either one holding the cell counts.
bool SpectrumGeometry::TakesInZeroFrequency(const PeakSpec& spec) const {
  const SpectrumCell zero{0, 0};
  return Contains(Window(spec, BoundPrecision::Single), zero) ||
         Contains(Window(spec, BoundPrecision::Double), zero);
}

}  // namespace zelkor
