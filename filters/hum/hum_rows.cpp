/*
 * Divides a view's rows into bins and fits a level plus one sinusoid to a profile of bin means.
 * The wave's bin means and the inverse matrix depend only on the bins and the cycle count, so one
 * basis serves many profiles. It must be used with the bins it was built from, which supply the
 * fit's row weights.
 */
#include "filters/hum/hum_rows.h"

#include <algorithm>
#include <cmath>

namespace zelkor {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// Mean of exp(i w y) over rows y0 .. y0 + n - 1, summed exactly in closed form.
HumComplex BinMean(double w, int y0, int n) {
  const HumComplex first = std::polar(1.0, w * y0);
  if (n == 1) return first;
  const double half = 0.5 * w;
  // sum_{k<n} e^{iwk} = e^{iw(n-1)/2} sin(n w / 2) / sin(w / 2)
  const double ratio = std::sin(n * half) / (n * std::sin(half));
  return first * std::polar(ratio, half * (n - 1));
}

}  // namespace

HumBins MakeHumBins(int rows) {
  HumBins b;
  b.rows = rows;
  b.count = std::min(rows, kHumMaxBins);
  // Flooring spreads the remainder: 10 rows in 4 bins start at 0, 2, 5 and 7 and end at 10.
  for (int i = 0; i <= b.count; ++i) b.start[i] = static_cast<int>(static_cast<int64_t>(i) * rows / b.count);
  return b;
}

bool BuildRowBasis(const HumBins& bins, double cycles, HumRowBasis& out) {
  out.cycles = cycles;
  const double w = kTwoPi * cycles / bins.rows;
  double g[3][3] = {};
  for (int i = 0; i < bins.count; ++i) {
    const int n = bins.start[i + 1] - bins.start[i];
    // The wave is averaged over the bin just as the samples are, so the contrast a wide bin loses
    // does not lower the fitted amplitude.
    const HumComplex e = BinMean(w, bins.start[i], n);
    out.basis[i] = e;
    const double f[3] = {1.0, e.real(), e.imag()};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) g[r][c] += n * f[r] * f[c];
  }
  // The inverse by cofactors: the matrix is small and well scaled (weights are rows).
  const double c00 = g[1][1] * g[2][2] - g[1][2] * g[2][1];
  const double c01 = g[1][2] * g[2][0] - g[1][0] * g[2][2];
  const double c02 = g[1][0] * g[2][1] - g[1][1] * g[2][0];
  const double det = g[0][0] * c00 + g[0][1] * c01 + g[0][2] * c02;
  // The limit scales with the cube of the row count, which g[0][0] holds; the negated test also
  // turns away a NaN determinant.
  if (!(std::fabs(det) > 1e-9 * g[0][0] * g[0][0] * g[0][0]) || !std::isfinite(det)) return false;
  double* inv = out.inverse;
  inv[0] = c00 / det;
  inv[1] = (g[0][2] * g[2][1] - g[0][1] * g[2][2]) / det;
  inv[2] = (g[0][1] * g[1][2] - g[0][2] * g[1][1]) / det;
  inv[3] = c01 / det;
  inv[4] = (g[0][0] * g[2][2] - g[0][2] * g[2][0]) / det;
  inv[5] = (g[0][2] * g[1][0] - g[0][0] * g[1][2]) / det;
  inv[6] = c02 / det;
  inv[7] = (g[0][1] * g[2][0] - g[0][0] * g[2][1]) / det;
  inv[8] = (g[0][0] * g[1][1] - g[0][1] * g[1][0]) / det;
  out.noise = inv[4] + inv[8];
  return out.noise > 0.0;
}

HumComplex FitRowBand(const HumBins& bins, const HumRowBasis& basis, const float* profile) {
  double r0 = 0.0, r1 = 0.0, r2 = 0.0;
  for (int i = 0; i < bins.count; ++i) {
    const double v = profile[i] * static_cast<double>(bins.start[i + 1] - bins.start[i]);
    r0 += v;
    r1 += v * basis.basis[i].real();
    r2 += v * basis.basis[i].imag();
  }
  const double* inv = basis.inverse;
  // The level is solved for implicitly: a flat profile of 5 makes r0 to r2 five times the matrix's
  // first column, so alpha and beta come out 0 up to rounding.
  const double alpha = inv[3] * r0 + inv[4] * r1 + inv[5] * r2;
  const double beta = inv[6] * r0 + inv[7] * r1 + inv[8] * r2;
  // alpha cos + beta sin = Re((alpha - i beta) e^{iwy})
  return HumComplex(alpha, -beta);
}

}  // namespace zelkor
