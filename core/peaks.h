// Peak search and suppression in the half spectrum, and the percent coordinates they share.
#pragma once

#include "core/settings.h"

namespace zelkor {

// Where a peak was found (percent) and how far it stands above the rest of its window.
struct PeakResult {
  float x;
  float y;
  float sharpness;
};

// Columns colLo..colHi and row offsets rowLo..rowHi, all inclusive. An offset k >= 0 is
// row k of the upper half; k <= 0 is row ny - 1 + k of the lower half.
struct SearchWindow {
  int colLo;
  int colHi;
  int rowLo;
  int rowHi;
};

// The window of a spec. The search rounds its horizontal bounds to single precision
// before mapping them; the suppression keeps them in double.
enum class BoundPrecision { Single, Double };
SearchWindow MakeSearchWindow(const PeakSpec& spec, int nxc, int ny, BoundPrecision precision);

// Calls visit(row) for every row of the window in increasing row index: the rows of the
// upper half first, then those of the lower half. Offsets past a half select nothing.
template <class Visit>
void ForEachWindowRow(const SearchWindow& window, int ny, Visit visit) {
  const int half = ny / 2;
  const int upperFirst = window.rowLo > 0 ? window.rowLo : 0;
  const int upperLast = window.rowHi < half - 1 ? window.rowHi : half - 1;
  for (int i = upperFirst; i <= upperLast; ++i) visit(i);
  const long long lowerFirst = static_cast<long long>(window.rowLo) + ny - 1;
  const long long lowerLast = static_cast<long long>(window.rowHi) + ny - 1;
  const int first = lowerFirst > half ? static_cast<int>(lowerFirst) : half;
  const int last = lowerLast < ny - 1 ? static_cast<int>(lowerLast) : ny - 1;
  for (int i = first; i <= last; ++i) visit(i);
}

void FindPeak(const float* power, int nxc, int ny, const PeakSpec& spec, PeakResult& result);

// spectrum: ny rows of nxc complex values, real part first.
void SuppressPeak(float* spectrum, int nxc, int ny, const PeakSpec& spec,
                  const PeakResult& peak);

}  // namespace zelkor
