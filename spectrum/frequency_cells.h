// The coordinates of a plane's half spectrum: how a percentage names a column or a signed
// row offset, how an offset wraps to a row, how a cell is reported back in percent, and
// the clamped search window of a peak. Everything in the system that maps between percent
// and cells goes through here, so the truncations and precisions are written once.
#pragma once

#include <cmath>
#include <cstdint>

#include "spectrum/spectrum_terms.h"

namespace zelkor {

// A coefficient of the half spectrum, indexed as the transform stores it.
struct SpectrumCell {
  int row;
  int col;
};

// Columns colLo..colHi and row offsets rowLo..rowHi, all inclusive. An offset k >= 0 is
// row k of the upper half; k <= 0 is row ny - 1 + k of the lower half.
struct SearchWindow {
  int colLo;
  int colHi;
  int rowLo;
  int rowHi;
};

// The search rounds a window's horizontal bounds to single precision before mapping
// them; the suppression keeps them in double.
enum class BoundPrecision { Single, Double };

class SpectrumGeometry {
 public:
  SpectrumGeometry(int columns, int rows) : nxc_(columns), ny_(rows) {}
  explicit SpectrumGeometry(const PlaneGeometry& plane) : nxc_(plane.nxc), ny_(plane.ny) {}

  // The geometry of a plane of nx samples and ny rows: its half spectrum has nx / 2 + 1
  // complex columns.
  static PlaneGeometry PlaneOf(int nx, int ny) { return PlaneGeometry{nx, ny, nx / 2 + 1}; }

  int Columns() const { return nxc_; }
  int Rows() const { return ny_; }

  // trunc(nxc * p) / 100 with both divisions truncating toward zero, held to the last
  // column (p = 100 would name column nxc).
  int ColumnOf(double percent) const {
    const int64_t column = static_cast<int64_t>(static_cast<double>(nxc_) * percent) / 100;
    return column > nxc_ - 1 ? nxc_ - 1 : static_cast<int>(column);
  }
  // trunc(ny * p) / 200, truncating toward zero: a signed offset.
  int RowOffsetOf(double percent) const {
    return static_cast<int>(static_cast<int64_t>(static_cast<double>(ny_) * percent) / 200);
  }
  // Offset k >= 0 is row k; a negative one is row ny - 1 + k.
  int RowOfOffset(int offset) const { return offset < 0 ? offset + ny_ - 1 : offset; }
  // The inverse of RowOfOffset on the rows: the upper half counts up from 0, the lower
  // half (from ny / 2) counts up to 0 at the last row.
  int OffsetOfRow(int row) const { return row < ny_ / 2 ? row : row - ny_ + 1; }
  // The row of a reported position, where the sign of the percentage chooses the half:
  // a position of 0 (row 0 or row ny - 1) names row ny - 1.
  int64_t RowOfReportedY(float percentY) const {
    const int64_t offset = static_cast<int64_t>(static_cast<double>(ny_) * percentY) / 200;
    return percentY > 0.0f ? offset : ny_ - 1 + offset;
  }

  // Where the search reports a peak found in a cell, in percent.
  float ReportedX(int col) const { return static_cast<float>(col * 100.0 / nxc_); }
  float ReportedY(int row) const {
    return static_cast<float>(row < ny_ / 2 ? row * 200.0 / ny_ : (row - ny_ + 1) * 200.0 / ny_);
  }
  // A reported position back to the nearest column and offset.
  long NearestColumn(float percentX) const {
    return std::lround(static_cast<double>(percentX) * nxc_ / 100.0);
  }
  long NearestOffset(float percentY) const {
    return std::lround(static_cast<double>(percentY) * ny_ / 200.0);
  }

  // The middle of the percent interval that names a column or an offset. Column c covers
  // [100 c, 100 c + 100) / nxc; offset k covers [200 k, 200 k + 200) / ny above zero and
  // (200 k - 200, 200 k] / ny below, since the divisions truncate toward zero.
  double ColumnCentre(int col) const { return (100.0 * col + 50.0) / nxc_; }
  double OffsetCentre(int offset) const {
    return offset > 0 ? (200.0 * offset + 100.0) / ny_ : offset < 0 ? (200.0 * offset - 100.0) / ny_ : 0.0;
  }
  // A width of cells (or rows) in percent.
  double ColumnsInPercent(int columns) const { return 100.0 * columns / nxc_; }
  double RowsInPercent(int rows) const { return 200.0 * rows / ny_; }

  // Whole cycles per picture of a row, signed (negative: the other diagonal), and back;
  // the transform is periodic, so any signed count names a row.
  int CyclesOfRow(int row) const { return row < (ny_ + 1) / 2 ? row : row - ny_; }
  int RowOfCycles(int cycles) const { return ((cycles % ny_) + ny_) % ny_; }

  // The window of a peak's settings: bounds fx -+ dx held to 0..100 and fy -+ dy held to -100..100,
  // in double, then mapped to columns and offsets.
  SearchWindow Window(const PeakSpec& spec, BoundPrecision precision) const;

  // Calls visit(row) for every row of the window in increasing row index: the rows of the
  // upper half first, then those of the lower half. Offsets past a half select nothing.
  template <class Visit>
  void ForEachWindowRow(const SearchWindow& window, Visit visit) const {
    const int half = ny_ / 2;
    const int upperFirst = window.rowLo > 0 ? window.rowLo : 0;
    const int upperLast = window.rowHi < half - 1 ? window.rowHi : half - 1;
    for (int i = upperFirst; i <= upperLast; ++i) visit(i);
    const long long lowerFirst = static_cast<long long>(window.rowLo) + ny_ - 1;
    const long long lowerLast = static_cast<long long>(window.rowHi) + ny_ - 1;
    const int first = lowerFirst > half ? static_cast<int>(lowerFirst) : half;
    const int last = lowerLast < ny_ - 1 ? static_cast<int>(lowerLast) : ny_ - 1;
    for (int i = first; i <= last; ++i) visit(i);
  }

  // Whether the window's rows and columns take in the cell.
  bool Contains(const SearchWindow& window, SpectrumCell cell) const;
  // Whether the search or the suppression window of the peak takes in cell (0,0), the
  // picture's mean, which a peak there would then remove.
  bool TakesInZeroFrequency(const PeakSpec& spec) const;

 private:
  int nxc_;
  int ny_;
};

}  // namespace zelkor
