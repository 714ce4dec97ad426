#include "spectrum/peak_candidates.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace zelkor {

namespace {

// The ring whose median is the local background of a candidate (Chebyshev distances).
constexpr int kRingInner = 3;
constexpr int kRingOuter = 5;
// The frame's edges make streaks of power along both axes; a candidate this close to an
// axis must also stand above the streak, sampled along its row or column out to kLineReach.
constexpr int kAxisBand = 2;
constexpr int kLineReach = 8;
// How far a peak must stand above its background in the average (about 15 dB).
constexpr double kMinProminence = 30.0;
// A cosine weaker than this (in grey levels) is below what 8-bit samples resolve: the
// harmonics that rounding leaves of a real interference on a flat picture are of that size.
constexpr double kMinAmplitude = 0.5;
// Share of each axis's frequency range, from zero, where the picture itself dominates.
constexpr double kLowFrequencyShare = 0.04;
constexpr int kMinLowFrequencyCells = 2;
// A ring of cells around a peak belongs to it while some cell of the ring stands this far
// above the background and within kLeakageDepth of the peak's own power.
constexpr double kLeakageFactor = 10.0;
constexpr double kLeakageDepth = 1e-4;
constexpr int kMaxExtent = 8;

// The averaged power at any signed frequency, through the symmetry of a real picture's
// spectrum (power(-v, -c) = power(v, c)) and the periodicity of the transform.
class SymmetricPower {
 public:
  SymmetricPower(const double* power, const PlaneGeometry& g) : power_(power), g_(g) {}
  double At(int v, int c) const {
    int row = SpectrumGeometry(g_).RowOfCycles(v);
    int col = ((c % g_.nx) + g_.nx) % g_.nx;
    if (col > g_.nx / 2) {
      row = (g_.ny - row) % g_.ny;
      col = g_.nx - col;
    }
    return power_[static_cast<size_t>(row) * g_.nxc + col];
  }

 private:
  const double* power_;
  PlaneGeometry g_;
};

bool IsLocalMaximum(const SymmetricPower& p, int v, int c, double value) {
  for (int dv = -1; dv <= 1; ++dv)
    for (int dc = -1; dc <= 1; ++dc)
      if ((dv != 0 || dc != 0) && p.At(v + dv, c + dc) > value) return false;
  return true;
}

double Median(std::vector<double>& values) {
  if (values.empty()) return 0.0;
  auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

double LocalBackground(const SymmetricPower& p, int v, int c, std::vector<double>& scratch) {
  scratch.clear();
  for (int dv = -kRingOuter; dv <= kRingOuter; ++dv)
    for (int dc = -kRingOuter; dc <= kRingOuter; ++dc)
      if (std::max(std::abs(dv), std::abs(dc)) >= kRingInner) scratch.push_back(p.At(v + dv, c + dc));
  double background = Median(scratch);
  if (std::abs(v) <= kAxisBand) {
    scratch.clear();
    for (int j = kRingInner; j <= kLineReach; ++j) {
      scratch.push_back(p.At(v, c - j));
      scratch.push_back(p.At(v, c + j));
    }
    background = std::max(background, Median(scratch));
  }
  if (c <= kAxisBand) {
    scratch.clear();
    for (int j = kRingInner; j <= kLineReach; ++j) {
      scratch.push_back(p.At(v - j, c));
      scratch.push_back(p.At(v + j, c));
    }
    background = std::max(background, Median(scratch));
  }
  return background;
}

int LeakageExtent(const SymmetricPower& p, int v, int c, double value, double background) {
  int extent = 0;
  for (int d = 1; d <= kMaxExtent; ++d) {
    double ringMax = 0.0;
    for (int dv = -d; dv <= d; ++dv)
      for (int dc = -d; dc <= d; ++dc)
        if (std::max(std::abs(dv), std::abs(dc)) == d) ringMax = std::max(ringMax, p.At(v + dv, c + dc));
    if (!(ringMax > kLeakageFactor * background && ringMax >= kLeakageDepth * value)) break;
    extent = d;
  }
  return extent;
}

float RoundToFourDecimals(double v) { return static_cast<float>(std::round(v * 1e4) / 1e4); }

bool WindowContains(const PeakSpec& spec, SpectrumCell cell, const PlaneGeometry& g,
                    BoundPrecision precision) {
  const SpectrumGeometry sg(g);
  return sg.Contains(sg.Window(spec, precision), cell);
}

}  // namespace

LowFrequencyBox::LowFrequencyBox(const PlaneGeometry& g)
    : cols(std::max(kMinLowFrequencyCells, static_cast<int>(kLowFrequencyShare * (g.nxc - 1)))),
      rows(std::max(kMinLowFrequencyCells, static_cast<int>(kLowFrequencyShare * (g.ny / 2)))) {}

bool LowFrequencyBox::Holds(int cyclesY, int col, int margin) const {
  return col <= cols + margin && std::abs(cyclesY) <= rows + margin;
}

int CellDistance(SpectrumCell a, SpectrumCell b, int ny) {
  const SpectrumGeometry g(1, ny);
  int dv = std::abs(g.CyclesOfRow(a.row) - g.CyclesOfRow(b.row)) % ny;
  dv = std::min(dv, ny - dv);
  return std::max(dv, std::abs(a.col - b.col));
}

int CyclesX(SpectrumCell cell) { return cell.col; }
int CyclesY(SpectrumCell cell, int ny) { return SpectrumGeometry(1, ny).CyclesOfRow(cell.row); }

PercentPosition ReportedPosition(SpectrumCell cell, const PlaneGeometry& g) {
  const SpectrumGeometry sg(g);
  return PercentPosition{sg.ReportedX(cell.col), sg.ReportedY(cell.row)};
}

std::vector<PeakCandidate> FindPeakCandidates(const double* averagePower, const PlaneGeometry& g,
                                              int maxCount, int spacing, int lowCells) {
  std::vector<PeakCandidate> found;
  if (g.nx < kMinAnalyzedPlaneSize || g.ny < kMinAnalyzedPlaneSize || maxCount <= 0) return found;
  const SymmetricPower p(averagePower, g);
  const LowFrequencyBox low = lowCells < 0 ? LowFrequencyBox(g) : LowFrequencyBox(lowCells, lowCells);
  const double samples = static_cast<double>(g.nx) * g.ny;
  const double minPower = std::pow(kMinAmplitude * samples / 2.0, 2.0);
  std::vector<double> scratch;
  const SpectrumGeometry sg(g);
  for (int row = 0; row < g.ny; ++row) {
    const int v = sg.CyclesOfRow(row);
    for (int col = 0; col < g.nxc; ++col) {
      // One cell of margin, so that the narrowest window stays clear of the box.
      if (low.Holds(v, col, 1)) continue;
      const double value = averagePower[static_cast<size_t>(row) * g.nxc + col];
      if (!(value >= minPower) || !IsLocalMaximum(p, v, col, value)) continue;
      const double background = LocalBackground(p, v, col, scratch);
      if (value >= kMinProminence * background)
        found.push_back({{row, col}, value, background, LeakageExtent(p, v, col, value, background)});
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const PeakCandidate& a, const PeakCandidate& b) {
    return a.power - a.background > b.power - b.background;
  });
  std::vector<PeakCandidate> kept;
  for (const PeakCandidate& c : found) {
    bool apart = true;
    for (const PeakCandidate& k : kept) apart = apart && CellDistance(c.cell, k.cell, g.ny) >= spacing;
    if (!apart) continue;
    kept.push_back(c);
    if (static_cast<int>(kept.size()) == maxCount) break;
  }
  return kept;
}

PeakSpec SpecForCell(SpectrumCell cell, int radius, const PlaneGeometry& g) {
  const SpectrumGeometry sg(g);
  const double fx = sg.ColumnCentre(cell.col);
  const double fy = sg.OffsetCentre(sg.OffsetOfRow(cell.row));
  PeakSpec spec{RoundToFourDecimals(fx), RoundToFourDecimals(fy),
                RoundToFourDecimals(sg.ColumnsInPercent(radius)),
                RoundToFourDecimals(sg.RowsInPercent(radius)), 0.0f};
  PeakSpec centre = spec;
  centre.dx = centre.dy = 0.0f;
  const bool valid = spec.dx <= 50.0f && spec.dy <= 50.0f && spec.fx <= 100.0f && std::abs(spec.fy) <= 100.0f;
  if (!valid || !WindowContains(spec, cell, g, BoundPrecision::Single) ||
      !WindowContains(spec, cell, g, BoundPrecision::Double) ||
      !WindowContains(centre, cell, g, BoundPrecision::Single))
    throw std::logic_error("no search window holds row " + std::to_string(cell.row) + ", column " +
                           std::to_string(cell.col));
  return spec;
}

}  // namespace zelkor
