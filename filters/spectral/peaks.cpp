/*
 * Finds the strongest coefficient in a peak's window and rates it against the rest, then scales
 * down the strong coefficients of that window. SuppressPeak relies on the position and sharpness
 * that FindPeak left in the PeakResult, both taken from the same spectrum.
 */
#include "filters/spectral/peaks.h"

#include <cmath>
#include <cstdint>

namespace zelkor {

void FindPeak(const float* power, const SpectrumGeometry& g, const PeakSpec& spec, PeakResult& result) {
  const int nxc = g.Columns();
  const SearchWindow w = g.Window(spec, BoundPrecision::Single);
  // Below any power, so even a window of zeros yields one of its own cells.
  float max = -1.0f;
  int bestRow = 0;
  int bestCol = 0;
  float sum = 0.0f;
  int64_t count = 0;
  g.ForEachWindowRow(w, [&](int row) {
    const float* values = power + static_cast<int64_t>(row) * nxc;
    for (int col = w.colLo; col <= w.colHi; ++col) {
      const float v = values[col];
      // Strict, so among equal values the first in row order wins.
      if (v > max) {
        max = v;
        bestRow = row;
        bestCol = col;
      }
      sum = static_cast<float>(static_cast<double>(sum) + v);
      ++count;
    }
  });

  result.x = g.ReportedX(bestCol);
  result.y = g.ReportedY(bestRow);
  result.sharpness = 1.0f;
  if (count > 1) {
    // The mean leaves the peak out: four cells summing to 130 with a maximum of 100 give a mean of
    // 10 and a sharpness of 10. A single cell, or a rest of zeros, keeps 1.
    const double mean = (static_cast<double>(sum) - max) / static_cast<double>(count - 1);
    if (mean > 0.0) result.sharpness = static_cast<float>(max / mean);
  }
}

void SuppressPeak(float* spectrum, const SpectrumGeometry& g, const PeakSpec& spec, const PeakResult& peak) {
  const float s = static_cast<float>(std::sqrt(static_cast<double>(peak.sharpness)));
  // With s = 0 (or NaN) no coefficient can pass the test below.
  if (!(s > 0.0f)) return;

  const int nxc = g.Columns();
  const int pc = g.ColumnOf(peak.x);
  const int64_t pr = g.RowOfReportedY(peak.y);
  const float* ref = spectrum + 2 * (pr * nxc + pc);
  const double reRef = ref[0];
  const double imRef = ref[1];
  // Taken before the loop, which may scale the reference cell itself.
  const float reference = static_cast<float>(reRef * reRef + imRef * imRef);

  const double factor = s;
  const double inverse = 1.0 / factor;
  const SearchWindow w = g.Window(spec, BoundPrecision::Double);
  g.ForEachWindowRow(w, [&](int row) {
    float* c = spectrum + 2 * static_cast<int64_t>(row) * nxc;
    for (int col = w.colLo; col <= w.colHi; ++col) {
      const double re = c[2 * col];
      const double im = c[2 * col + 1];
      // With sharpness 16, s is 4: cells above a quarter of the reference power are divided by 4,
      // which cuts their power to a sixteenth.
      if ((re * re + im * im) * factor > reference) {
        c[2 * col] = static_cast<float>(re * inverse);
        c[2 * col + 1] = static_cast<float>(im * inverse);
      }
    }
  });
}

}  // namespace zelkor
