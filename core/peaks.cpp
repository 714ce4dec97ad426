/*
 * Locates the strongest cell in a spec's window and damps the strong coefficients there. FindPeak
 * reads a power array and reports the position in percent, with the ratio of the peak to the mean
 * of the other cells. SuppressPeak maps that position back to a cell of the complex spectrum and
 * derives both its threshold and its divisor from the ratio.
 */
#include "core/peaks.h"

#include <cmath>
#include <cstdint>

namespace zelkor {

namespace {

// trunc(n * p) / 100 with both divisions truncating toward zero, held to the last column.
int ColumnOf(int nxc, double percent) {
  const int64_t column = static_cast<int64_t>(static_cast<double>(nxc) * percent) / 100;
  return column > nxc - 1 ? nxc - 1 : static_cast<int>(column);
}

// Truncation toward zero sends small percents of either sign to offset 0, and a window holding
// offset 0 covers both row 0 and row ny - 1.
int RowOffsetOf(int ny, double percent) {
  return static_cast<int>(static_cast<int64_t>(static_cast<double>(ny) * percent) / 200);
}

}  // namespace

SearchWindow MakeSearchWindow(const PeakSpec& spec, int nxc, int ny, BoundPrecision precision) {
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
  return SearchWindow{ColumnOf(nxc, xlo), ColumnOf(nxc, xhi), RowOffsetOf(ny, ylo),
                      RowOffsetOf(ny, yhi)};
}

void FindPeak(const float* power, int nxc, int ny, const PeakSpec& spec, PeakResult& result) {
  const SearchWindow w = MakeSearchWindow(spec, nxc, ny, BoundPrecision::Single);
  // Starts below any power, so an all-zero window still yields its first cell; the strict
  // comparison keeps the earliest of equals.
  float max = -1.0f;
  int bestRow = 0;
  int bestCol = 0;
  float sum = 0.0f;
  int64_t count = 0;
  ForEachWindowRow(w, ny, [&](int row) {
    const float* values = power + static_cast<int64_t>(row) * nxc;
    for (int col = w.colLo; col <= w.colHi; ++col) {
      const float v = values[col];
      if (v > max) {
        max = v;
        bestRow = row;
        bestCol = col;
      }
      sum = static_cast<float>(static_cast<double>(sum) + v);
      ++count;
    }
  });

  const int half = ny / 2;
  result.x = static_cast<float>(bestCol * 100.0 / nxc);
  result.y = static_cast<float>(bestRow < half ? bestRow * 200.0 / ny
                                               : (bestRow - ny + 1) * 200.0 / ny);
  result.sharpness = 1.0f;
  if (count > 1) {
    // The peak is left out of the mean: nine cells summing to 108 with a maximum of 100 give a
    // mean of 1 and a sharpness of 100.
    const double mean = (static_cast<double>(sum) - max) / static_cast<double>(count - 1);
    if (mean > 0.0) result.sharpness = static_cast<float>(max / mean);
  }
}

void SuppressPeak(float* spectrum, int nxc, int ny, const PeakSpec& spec,
                  const PeakResult& peak) {
  const float s = static_cast<float>(std::sqrt(static_cast<double>(peak.sharpness)));
  // With s = 0 (or NaN) no coefficient can pass the test below.
  if (!(s > 0.0f)) return;

  const int pc = ColumnOf(nxc, peak.x);
  const int64_t offset = static_cast<int64_t>(static_cast<double>(ny) * peak.y) / 200;
  const int64_t pr = peak.y > 0.0f ? offset : ny - 1 + offset;
  const float* ref = spectrum + 2 * (pr * nxc + pc);
  const double reRef = ref[0];
  const double imRef = ref[1];
  // Computed before the loop, which may scale this very coefficient.
  const float reference = static_cast<float>(reRef * reRef + imRef * imRef);

  // A sharpness of 100 gives a factor of 10: coefficients with more than a tenth of the reference
  // power are divided by 10, which cuts their power a hundredfold.
  const double factor = s;
  const double inverse = 1.0 / factor;
  const SearchWindow w = MakeSearchWindow(spec, nxc, ny, BoundPrecision::Double);
  ForEachWindowRow(w, ny, [&](int row) {
    float* c = spectrum + 2 * static_cast<int64_t>(row) * nxc;
    for (int col = w.colLo; col <= w.colHi; ++col) {
      const double re = c[2 * col];
      const double im = c[2 * col + 1];
      if ((re * re + im * im) * factor > reference) {
        c[2 * col] = static_cast<float>(re * inverse);
        c[2 * col + 1] = static_cast<float>(im * inverse);
      }
    }
  });
}

}  // namespace zelkor
