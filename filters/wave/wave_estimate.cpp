/*
 * Sharpens a wave's frequency, in cycles across the width and the height, by climbing to a peak in
 * the power of the plane's windowed Fourier transform. One entry point climbs straight from its
 * start; the other first measures a grid of offsets around it and climbs from the strongest. Both
 * fill the coordinates and windows in the workspace first, because the transform reads them from
 * there. Every call overwrites these shared buffers, so a workspace serves one call at a time.
 * Separate helpers turn a spectrum cell into a frequency and merge several estimates into one.
 */
#include "filters/wave/wave_estimate.h"

#include <algorithm>
#include <cmath>

#include "spectrum/peak_candidates.h"
#include "filters/wave/wave_tables.h"

namespace zelkor {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// Coarse grid spacing: half a cycle keeps the best grid point inside the window's main
// lobe, where the magnitude is concave and Newton steps converge.
constexpr double kGridSpacing = 0.5;
// Longest Newton step, in cycles per axis.
constexpr double kMaxStep = 0.5;
// In cycles; the moves on both axes must be below it to end the climb.
constexpr double kConverged = 1e-4;

// The windowed transform and its first and second derivatives in cycles.
struct Probe {
  // u stands for cyclesX and v for cyclesY. Evaluate fills the fields by position, so their order
  // matters.
  Complex d, du, dv, duu, duv, dvv;
  double Power() const { return std::norm(d); }
};

// A Hann window over the samples' centres, so no sample has weight zero.
void FillWindows(WaveWorkspace& ws, int width, int height) {
  // Four samples get the weights 0.15, 0.85, 0.85, 0.15. Fading toward the edges lowers the side
  // lobes that strong picture content would otherwise spread over the wave's peak.
  for (int x = 0; x < width; ++x) {
    const double s = std::sin(kPi * (x + 0.5) / width);
    ws.windowX[x] = s * s;
  }
  for (int y = 0; y < height; ++y) {
    const double s = std::sin(kPi * (y + 0.5) / height);
    ws.windowY[y] = s * s;
  }
}

void LoadRow(WaveWorkspace& ws, const WavePlane& plane, int y) {
  // The pitch counts samples, not bytes, since it is added to a pointer to 16-bit samples.
  const uint16_t* src = plane.base + y * plane.pitch;
  float* row = ws.rowFloat.data();
  for (int x = 0; x < plane.width; ++x) row[x] = src[x];
}

// The phase factor splits into a column part and a row part, so sines and cosines are computed per
// column and per row, not per sample. The column tables hold window times phase, multiplied by 1,
// X and X squared; three sums per row, weighted again by powers of Y, then give the value and all
// five derivatives in one pass over the plane.
Probe Evaluate(WaveWorkspace& ws, const WavePlane& plane, const WaveFrequency& f) {
  const int W = plane.width;
  float *r0 = ws.probe[0].data(), *i0 = ws.probe[1].data(), *r1 = ws.probe[2].data(),
        *i1 = ws.probe[3].data(), *r2 = ws.probe[4].data(), *i2 = ws.probe[5].data();
  for (int x = 0; x < W; ++x) {
    const double X = ws.columnCoord[x], a = -kTwoPi * f.cyclesX * X, w = ws.windowX[x];
    const double re = w * std::cos(a), im = w * std::sin(a);
    r0[x] = static_cast<float>(re);
    i0[x] = static_cast<float>(im);
    r1[x] = static_cast<float>(X * re);
    i1[x] = static_cast<float>(X * im);
    r2[x] = static_cast<float>(X * X * re);
    i2[x] = static_cast<float>(X * X * im);
  }
  Complex s0sum, s0y, s0yy, s1sum, s1y, s2sum;
  const float* row = ws.rowFloat.data();
  for (int y = 0; y < plane.height; ++y) {
    LoadRow(ws, plane, y);
    // Starting afresh on each row keeps float rounding from building up over the height.
    float a0 = 0, b0 = 0, a1 = 0, b1 = 0, a2 = 0, b2 = 0;
    for (int x = 0; x < W; ++x) {
      a0 += r0[x] * row[x];
      b0 += i0[x] * row[x];
      a1 += r1[x] * row[x];
      b1 += i1[x] * row[x];
      a2 += r2[x] * row[x];
      b2 += i2[x] * row[x];
    }
    const double Y = ws.rowCoord[y], a = -kTwoPi * f.cyclesY * Y;
    const Complex e = ws.windowY[y] * Complex(std::cos(a), std::sin(a));
    const Complex s0 = e * Complex(a0, b0), s1 = e * Complex(a1, b1);
    s0sum += s0;
    s0y += Y * s0;
    s0yy += Y * Y * s0;
    s1sum += s1;
    s1y += Y * s1;
    s2sum += e * Complex(a2, b2);
  }
  const Complex j(0.0, -kTwoPi);  // d/du of exp(-i 2 pi u X) brings -i 2 pi X
  // Each derivative brings one factor j and one coordinate: duv takes j twice, with X and Y once
  // each, which is s1y.
  return Probe{s0sum, j * s1sum, j * s0y, j * j * s2sum, j * j * s1y, j * j * s0yy};
}

// The Newton step toward the maximum of |D|^2, or a short climb along the gradient where
// the magnitude is not concave; each axis limited to kMaxStep.
WaveFrequency Step(const Probe& p) {
  // The power is D times its conjugate, so the product rule gives this gradient and the second
  // derivatives below.
  const double gu = 2.0 * std::real(p.du * std::conj(p.d));
  const double gv = 2.0 * std::real(p.dv * std::conj(p.d));
  const double huu = 2.0 * std::real(p.duu * std::conj(p.d)) + 2.0 * std::norm(p.du);
  const double hvv = 2.0 * std::real(p.dvv * std::conj(p.d)) + 2.0 * std::norm(p.dv);
  const double huv = 2.0 * std::real(p.duv * std::conj(p.d)) + 2.0 * std::real(p.du * std::conj(p.dv));
  const double det = huu * hvv - huv * huv;
  double su, sv;
  // Negative curvature along u and a positive determinant together mean concave in every
  // direction, so the solved point is a maximum and not a saddle. With gu = 0.2, gv = 0, huu = hvv
  // = -2 and huv = 0, det is 4 and su is 0.1.
  if (huu < 0.0 && det > 0.0) {
    su = -(hvv * gu - huv * gv) / det;
    sv = -(huu * gv - huv * gu) / det;
  } else {
    // Only the direction of the gradient is used: (3, 4) moves by (0.15, 0.2). A zero gradient
    // gives no move.
    const double g = std::hypot(gu, gv);
    su = g > 0.0 ? 0.25 * gu / g : 0.0;
    sv = g > 0.0 ? 0.25 * gv / g : 0.0;
  }
  // clamp would let a NaN through. A zero step instead reads as converged and ends the climb.
  if (!std::isfinite(su) || !std::isfinite(sv)) return WaveFrequency{0.0, 0.0};
  return WaveFrequency{std::clamp(su, -kMaxStep, kMaxStep), std::clamp(sv, -kMaxStep, kMaxStep)};
}

// Both entry points ask this before writing to the workspace and hand back their start unchanged
// when it fails.
bool Usable(const WaveWorkspace& ws, const WavePlane& plane, const WaveFrequency& f) {
  return plane.width >= kMinWavePlaneSize && plane.height >= kMinWavePlaneSize && ws.Fits(plane, 1) &&
         std::isfinite(f.cyclesX) && std::isfinite(f.cyclesY);
}

// Every point tried stays within searchRadius of origin on each axis, while the climb begins at
// start. The two differ after a grid search: the limit stays around the caller's frequency, not
// around the grid's winner.
WaveFrequency NewtonFrom(WaveWorkspace& ws, const WavePlane& plane, WaveFrequency origin, WaveFrequency start,
                         int steps) {
  const double radius = ws.options.searchRadius;
  auto within = [&](WaveFrequency f) {
    f.cyclesX = std::clamp(f.cyclesX, origin.cyclesX - radius, origin.cyclesX + radius);
    f.cyclesY = std::clamp(f.cyclesY, origin.cyclesY - radius, origin.cyclesY + radius);
    return f;
  };
  WaveFrequency best = within(start), current = best;
  // Below any real power, so the first probe is accepted even on an all-zero plane.
  double bestPower = -1.0;
  // The last move, when it is a short Newton step from the best point so far, is taken
  // without a pass to check it: that is where the magnitude is concave.
  bool trusted = false;
  for (int i = 0; i < steps; ++i) {
    const Probe p = Evaluate(ws, plane, current);
    // The negated comparison also sends a NaN power this way. Each halving uses up one step: with
    // best at 10 and current at 10.4, the next tries are 10.2 and 10.1.
    if (!(p.Power() >= bestPower)) {
      // Overshot: back halfway toward the best point so far.
      current = WaveFrequency{0.5 * (best.cyclesX + current.cyclesX), 0.5 * (best.cyclesY + current.cyclesY)};
      trusted = false;
      continue;
    }
    best = current;
    bestPower = p.Power();
    const WaveFrequency step = Step(p);
    current = within(WaveFrequency{best.cyclesX + step.cyclesX, best.cyclesY + step.cyclesY});
    trusted = std::fabs(step.cyclesX) <= 0.25 && std::fabs(step.cyclesY) <= 0.25;
    if (std::fabs(step.cyclesX) < kConverged && std::fabs(step.cyclesY) < kConverged) break;
  }
  // After an overshoot, current has not been measured, so the best measured point is returned.
  // With no steps at all, this is the start held within the radius.
  return trusted ? current : best;
}

}  // namespace

WaveFrequency CyclesOfCell(int row, int col, int height) {
  // A column number is already its cycles across the width; a row needs the height to be
  // converted.
  return WaveFrequency{double(col), double(CyclesY(SpectrumCell{row, col}, height))};
}

WaveFrequency RefineFrequency(WaveWorkspace& ws, const WavePlane& plane, WaveFrequency start, int steps) {
  // No steps means no change here, whereas the coarse variant still runs its grid.
  if (steps <= 0 || !Usable(ws, plane, start)) return start;
  FillCoordinates(ws, plane.width, plane.height);
  FillWindows(ws, plane.width, plane.height);
  return NewtonFrom(ws, plane, start, start, steps);
}

WaveFrequency RefineCoarseFrequency(WaveWorkspace& ws, const WavePlane& plane, WaveFrequency start,
                                    int steps) {
  if (!Usable(ws, plane, start)) return start;
  FillCoordinates(ws, plane.width, plane.height);
  FillWindows(ws, plane.width, plane.height);
  const int W = plane.width, H = plane.height;
  // With an odd number of offsets the middle one is the start itself; five would run from -1 to 1
  // cycle.
  const int half = kGridOffsets / 2;
  for (int g = 0; g < kGridOffsets; ++g) {
    const double u = start.cyclesX + (g - half) * kGridSpacing;
    // Each offset takes two runs of W floats, cosines then sines. At W = 100, offset 1 has them at
    // 200 and 300; the loop over the rows must index them the same way.
    float* re = &ws.gridPhases[static_cast<size_t>(2 * g) * W];
    float* im = re + W;
    for (int x = 0; x < W; ++x) {
      const double a = -kTwoPi * u * ws.columnCoord[x];
      re[x] = static_cast<float>(ws.windowX[x] * std::cos(a));
      im[x] = static_cast<float>(ws.windowX[x] * std::sin(a));
    }
  }
  const float* row = ws.rowFloat.data();
  for (int y = 0; y < H; ++y) {
    LoadRow(ws, plane, y);
    // Reduces each row to one complex sum per column offset, so the samples are read once and the
    // grid search below works on these sums alone.
    for (int g = 0; g < kGridOffsets; ++g) {
      const float* re = &ws.gridPhases[static_cast<size_t>(2 * g) * W];
      const float* im = re + W;
      float a = 0, b = 0;
      for (int x = 0; x < W; ++x) {
        a += re[x] * row[x];
        b += im[x] * row[x];
      }
      // The row's window weight goes in here, so the search below applies only the phase.
      ws.gridRows[static_cast<size_t>(g) * H + y] = ws.windowY[y] * Complex(a, b);
    }
  }
  WaveFrequency best = start;
  double bestPower = -1.0;
  for (int h = 0; h < kGridOffsets; ++h) {
    const double v = start.cyclesY + (h - half) * kGridSpacing;
    for (int g = 0; g < kGridOffsets; ++g) {
      Complex d;
      for (int y = 0; y < H; ++y) {
        const double a = -kTwoPi * v * ws.rowCoord[y];
        d += Complex(std::cos(a), std::sin(a)) * ws.gridRows[static_cast<size_t>(g) * H + y];
      }
      // Strictly greater, so among equal powers the first grid point met stays.
      if (std::norm(d) > bestPower) {
        bestPower = std::norm(d);
        best = WaveFrequency{start.cyclesX + (g - half) * kGridSpacing, v};
      }
    }
  }
  // The caller's start remains the centre of the allowed range; the grid's best is only where the
  // climb begins.
  return NewtonFrom(ws, plane, start, best, steps);
}

// Takes the median of each axis by itself, so the result may pair values from two estimates: (1,
// 9), (2, 7) and (30, 8) give (2, 8), and the stray 30 has no pull. The caller's array is sorted
// in place and ends up ordered by cyclesY. The estimates must not be NaN, which would break the
// sort's ordering.
WaveFrequency MedianFrequency(WaveFrequency* estimates, int count) {
  if (count <= 0) return WaveFrequency{0.0, 0.0};
  auto median = [&](auto key) {
    std::sort(estimates, estimates + count,
              [&](const WaveFrequency& a, const WaveFrequency& b) { return key(a) < key(b); });
    // An even count averages the two middle values, at indices 1 and 2 for four estimates.
    return count % 2 ? key(estimates[count / 2])
                     : 0.5 * (key(estimates[count / 2 - 1]) + key(estimates[count / 2]));
  };
  const double x = median([](const WaveFrequency& f) { return f.cyclesX; });
  const double y = median([](const WaveFrequency& f) { return f.cyclesY; });
  return WaveFrequency{x, y};
}

}  // namespace zelkor
