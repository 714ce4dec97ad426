/*
 * Turns plane positions into centred coordinates, these into cosine and sine tables for each wave,
 * and the tables into sums over stretches of one axis. The order is fixed: FillPhases reads the
 * coordinates, and FillPairSums reads them and the phases of all waves below `waves`. Everything
 * passes through the workspace, whose arrays must already be large enough, since nothing here
 * resizes them.
 */
#include "filters/wave/wave_tables.h"

#include <cmath>

namespace zelkor {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// Sums of t^n f(t) for n = 0..2 over [lo, hi), f the product of two phase tables (or 1).
void SegmentSums(const double* coord, const double* re1, const double* im1, const double* re2,
                 const double* im2, bool conjugate, int lo, int hi, Complex out[3]) {
  double r[3] = {0, 0, 0}, i[3] = {0, 0, 0};
  for (int t = lo; t < hi; ++t) {
    const double ar = re1 ? re1[t] : 1.0, ai = re1 ? im1[t] : 0.0;
    // Conjugating the second factor subtracts its frequency instead of adding it: waves of 3 and 2
    // cycles give a product of 1 cycle, otherwise 5.
    const double br = re2 ? re2[t] : 1.0, bi = re2 ? (conjugate ? -im2[t] : im2[t]) : 0.0;
    const double fr = ar * br - ai * bi, fi = ar * bi + ai * br;
    const double c = coord[t];
    r[0] += fr;
    i[0] += fi;
    r[1] += c * fr;
    i[1] += c * fi;
    r[2] += c * c * fr;
    i[2] += c * c * fi;
  }
  for (int n = 0; n < 3; ++n) out[n] = Complex(r[n], i[n]);
}

void FillAxisSums(AlignedVector<Complex>& sums, const double* coord, const std::vector<AxisPhases>& phases,
                  int waves, int length, int segments) {
  for (int s = 0; s <= segments; ++s) {
    // The extra pass at s == segments stores the sums over the whole axis. Segments share their
    // bounds, so no sample is missed or counted twice: length 10 in 3 gives 0, 3, 6, 10.
    const int lo = s < segments ? SegmentStart(s, segments, length) : 0;
    const int hi = s < segments ? SegmentStart(s + 1, segments, length) : length;
    for (int a = -1; a < waves; ++a)
      for (int b = -1; b < waves; ++b)
        for (int conj = 0; conj < 2; ++conj) {
          const double* re1 = a < 0 ? nullptr : phases[a].re.data();
          const double* im1 = a < 0 ? nullptr : phases[a].im.data();
          const double* re2 = b < 0 ? nullptr : phases[b].re.data();
          const double* im2 = b < 0 ? nullptr : phases[b].im.data();
          // The power n is the innermost index, so the three sums land in consecutive entries.
          SegmentSums(coord, re1, im1, re2, im2, conj != 0, lo, hi,
                      &sums[PairSumIndex(s, waves, a, b, conj, 0)]);
        }
  }
}

}  // namespace

void FillCoordinates(WaveWorkspace& ws, int width, int height) {
  // A width of 4 gives -0.375, -0.125, 0.125, 0.375: symmetric about zero, so each wave's phase is
  // zero at the plane's centre.
  for (int x = 0; x < width; ++x) ws.columnCoord[x] = (x - 0.5 * (width - 1)) / width;
  for (int y = 0; y < height; ++y) ws.rowCoord[y] = (y - 0.5 * (height - 1)) / height;
}

void FillPhases(WaveWorkspace& ws, int k, const WaveFrequency& f, int width, int height) {
  AxisPhases& c = ws.columns[k];
  for (int x = 0; x < width; ++x) {
    const double a = kTwoPi * f.cyclesX * ws.columnCoord[x];
    c.re[x] = std::cos(a);
    c.im[x] = std::sin(a);
    c.xre[x] = ws.columnCoord[x] * c.re[x];
    c.xim[x] = ws.columnCoord[x] * c.im[x];
  }
  AxisPhases& r = ws.rows[k];
  for (int y = 0; y < height; ++y) {
    const double a = kTwoPi * f.cyclesY * ws.rowCoord[y];
    r.re[y] = std::cos(a);
    r.im[y] = std::sin(a);
  }
}

void FillPairSums(WaveWorkspace& ws, int waves, int width, int height, int tilesX, int tilesY) {
  FillAxisSums(ws.columnSums, ws.columnCoord.data(), ws.columns, waves, width, tilesX);
  FillAxisSums(ws.rowSums, ws.rowCoord.data(), ws.rows, waves, height, tilesY);
}

}  // namespace zelkor
