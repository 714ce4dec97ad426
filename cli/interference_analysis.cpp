#include "cli/interference_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace zelkor {

namespace {

// Window half-widths tried for every peak, in cells; the widest usable one is the probe
// that tells the frames showing the peak apart.
constexpr int kTrialRadii[] = {1, 2, 3, 4, 6};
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
// Candidates closer than this are one peak (leakage into neighbouring cells).
constexpr int kMinSpacing = 3;
// A ring of cells around a peak belongs to it while some cell of the ring stands this far
// above the background and within kLeakageDepth of the peak's own power.
constexpr double kLeakageFactor = 10.0;
constexpr double kLeakageDepth = 1e-4;
constexpr int kMaxExtent = 8;
// A frame shows the peak, and a window separates it, when its sharpness is at least this
// factor above the highest sharpness found beside it.
constexpr float kSeparation = 2.0f;
// For a window that has no room beside it: about what a patch of noise reaches.
constexpr float kFallbackBackground = 10.0f;

int SignedRow(int row, int ny) { return row < (ny + 1) / 2 ? row : row - ny; }
int RowOfSigned(int v, int ny) { return ((v % ny) + ny) % ny; }
// The filter's row offset: k >= 0 is row k, k <= 0 is row ny - 1 + k.
int OffsetOfRow(int row, int ny) { return row < ny / 2 ? row : row - ny + 1; }

// The averaged power at any signed frequency, through the symmetry of a real picture's
// spectrum (power(-v, -c) = power(v, c)) and the periodicity of the transform.
class SymmetricPower {
 public:
  SymmetricPower(const double* power, const PlaneGeometry& g) : power_(power), g_(g) {}
  double At(int v, int c) const {
    int row = RowOfSigned(v, g_.ny);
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

struct LowFrequencyBox {
  int cols;
  int rows;
  LowFrequencyBox(const PlaneGeometry& g)
      : cols(std::max(kMinLowFrequencyCells, static_cast<int>(kLowFrequencyShare * (g.nxc - 1)))),
        rows(std::max(kMinLowFrequencyCells, static_cast<int>(kLowFrequencyShare * (g.ny / 2)))) {}
  bool Holds(int v, int c, int margin) const {
    return c <= cols + margin && std::abs(v) <= rows + margin;
  }
};

int CellDistance(SpectrumCell a, SpectrumCell b, int ny) {
  int dv = std::abs(SignedRow(a.row, ny) - SignedRow(b.row, ny)) % ny;
  dv = std::min(dv, ny - dv);
  return std::max(dv, std::abs(a.col - b.col));
}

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

template <class Visit>
void ForEachWindowCell(const PeakSpec& spec, const PlaneGeometry& g, Visit visit) {
  const SearchWindow w = MakeSearchWindow(spec, g.nxc, g.ny, BoundPrecision::Single);
  ForEachWindowRow(w, g.ny, [&](int row) {
    for (int col = w.colLo; col <= w.colHi; ++col) visit(SpectrumCell{row, col});
  });
}

bool WindowContains(const PeakSpec& spec, SpectrumCell cell, const PlaneGeometry& g,
                    BoundPrecision precision) {
  const SearchWindow w = MakeSearchWindow(spec, g.nxc, g.ny, precision);
  if (cell.col < w.colLo || cell.col > w.colHi) return false;
  bool found = false;
  ForEachWindowRow(w, g.ny, [&](int row) { found = found || row == cell.row; });
  return found;
}

bool RadiusFits(int radius, const PlaneGeometry& g) {
  return 100.0 * radius / g.nxc <= 50.0 && 200.0 * radius / g.ny <= 50.0;
}

// Free of the low frequencies and of every candidate and its immediate neighbours.
bool WindowIsClear(const PeakSpec& spec, const PlaneGeometry& g,
                   const std::vector<PeakCandidate>& candidates, int except) {
  const LowFrequencyBox low(g);
  bool clear = true;
  ForEachWindowCell(spec, g, [&](SpectrumCell cell) {
    if (low.Holds(SignedRow(cell.row, g.ny), cell.col, 0)) clear = false;
    for (size_t j = 0; j < candidates.size(); ++j)
      if (static_cast<int>(j) != except && CellDistance(cell, candidates[j].cell, g.ny) <= 1)
        clear = false;
  });
  return clear;
}

// Windows of the same size at two distances in eight directions, where there is room.
std::vector<PeakSpec> BesideWindows(SpectrumCell cell, int radius, const PlaneGeometry& g,
                                    const std::vector<PeakCandidate>& candidates) {
  std::vector<PeakSpec> windows;
  const int v = SignedRow(cell.row, g.ny);
  const int vMin = -(g.ny - (g.ny + 1) / 2), vMax = (g.ny + 1) / 2 - 1;
  for (int step : {2 * radius + 2, 4 * radius + 4}) {
    for (int dv = -1; dv <= 1; ++dv) {
      for (int dc = -1; dc <= 1; ++dc) {
        if (dv == 0 && dc == 0) continue;
        const int v2 = v + dv * step, c2 = cell.col + dc * step;
        if (v2 < vMin || v2 > vMax || c2 < 0 || c2 > g.nxc - 1) continue;
        const PeakSpec spec = SpecForCell(SpectrumCell{RowOfSigned(v2, g.ny), c2}, radius, g);
        if (WindowIsClear(spec, g, candidates, -1)) windows.push_back(spec);
      }
    }
  }
  return windows;
}

// How far (in cells, or row offsets) a search result lies from the peak's cell.
int ResultDistance(const PeakResult& r, int col, int offset, const PlaneGeometry& g) {
  const long foundCol = std::lround(static_cast<double>(r.x) * g.nxc / 100.0);
  const long foundOffset = std::lround(static_cast<double>(r.y) * g.ny / 200.0);
  return static_cast<int>(std::max(std::labs(foundCol - col), std::labs(foundOffset - offset)));
}

}  // namespace

int CyclesX(SpectrumCell cell) { return cell.col; }
int CyclesY(SpectrumCell cell, int ny) { return SignedRow(cell.row, ny); }

PercentPosition ReportedPosition(SpectrumCell cell, const PlaneGeometry& g) {
  return PercentPosition{static_cast<float>(cell.col * 100.0 / g.nxc),
                         static_cast<float>(OffsetOfRow(cell.row, g.ny) * 200.0 / g.ny)};
}

std::vector<PeakCandidate> FindPeakCandidates(const double* averagePower, const PlaneGeometry& g,
                                              int maxCount) {
  std::vector<PeakCandidate> found;
  if (g.nx < kMinAnalyzedPlaneSize || g.ny < kMinAnalyzedPlaneSize || maxCount <= 0) return found;
  const SymmetricPower p(averagePower, g);
  const LowFrequencyBox low(g);
  const double samples = static_cast<double>(g.nx) * g.ny;
  const double minPower = std::pow(kMinAmplitude * samples / 2.0, 2.0);
  std::vector<double> scratch;
  for (int row = 0; row < g.ny; ++row) {
    const int v = SignedRow(row, g.ny);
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
    for (const PeakCandidate& k : kept) apart = apart && CellDistance(c.cell, k.cell, g.ny) >= kMinSpacing;
    if (!apart) continue;
    kept.push_back(c);
    if (static_cast<int>(kept.size()) == maxCount) break;
  }
  return kept;
}

PeakSpec SpecForCell(SpectrumCell cell, int radius, const PlaneGeometry& g) {
  const int k = OffsetOfRow(cell.row, g.ny);
  // Column c covers [100 c, 100 c + 100) / nxc; offset k covers [200 k, 200 k + 200) / ny
  // above zero and (200 k - 200, 200 k] / ny below, since the divisions truncate toward zero.
  const double fx = (100.0 * cell.col + 50.0) / g.nxc;
  const double fy = k > 0 ? (200.0 * k + 100.0) / g.ny : k < 0 ? (200.0 * k - 100.0) / g.ny : 0.0;
  PeakSpec spec{RoundToFourDecimals(fx), RoundToFourDecimals(fy),
                RoundToFourDecimals(100.0 * radius / g.nxc), RoundToFourDecimals(200.0 * radius / g.ny),
                0.0f};
  PeakSpec centre = spec;
  centre.dx = centre.dy = 0.0f;
  const bool valid = spec.dx <= 50.0f && spec.dy <= 50.0f && spec.fx <= 100.0f &&
                     std::abs(spec.fy) <= 100.0f;
  if (!valid || !WindowContains(spec, cell, g, BoundPrecision::Single) ||
      !WindowContains(spec, cell, g, BoundPrecision::Double) ||
      !WindowContains(centre, cell, g, BoundPrecision::Single))
    throw std::logic_error("no search window holds row " + std::to_string(cell.row) + ", column " +
                           std::to_string(cell.col));
  return spec;
}

PeakMeasurement::PeakMeasurement(const std::vector<PeakCandidate>& candidates,
                                 const PlaneGeometry& g)
    : geometry_(g) {
  for (size_t i = 0; i < candidates.size(); ++i) {
    Track track{candidates[i], OffsetOfRow(candidates[i].cell.row, g.ny), {}};
    for (int radius : kTrialRadii) {
      if (!RadiusFits(radius, g)) break;
      Trial trial;
      trial.radius = radius;
      trial.spec = SpecForCell(candidates[i].cell, radius, g);
      // A wider window would only take in more of what made this one unclear.
      if (!WindowIsClear(trial.spec, g, candidates, static_cast<int>(i))) break;
      trial.beside = BesideWindows(candidates[i].cell, radius, g, candidates);
      trial.besideMax.assign(trial.beside.size(), 0.0f);
      track.trials.push_back(std::move(trial));
    }
    tracks_.push_back(std::move(track));
  }
}

void PeakMeasurement::AddFrame(const float* power) {
  const PlaneGeometry& g = geometry_;
  for (Track& track : tracks_) {
    for (Trial& trial : track.trials) {
      PeakResult r{};
      FindPeak(power, g.nxc, g.ny, trial.spec, r);
      trial.results.push_back(r);
      for (size_t b = 0; b < trial.beside.size(); ++b) {
        PeakResult beside{};
        FindPeak(power, g.nxc, g.ny, trial.beside[b], beside);
        trial.besideMax[b] = std::max(trial.besideMax[b], beside.sharpness);
      }
    }
  }
  ++frames_;
}

std::vector<SuggestedPeak> PeakMeasurement::Suggest() const {
  const PlaneGeometry& g = geometry_;
  // A median, so that a window beside that catches some other structure does not count.
  auto background = [](const Trial& t) {
    if (t.besideMax.empty()) return kFallbackBackground;
    std::vector<float> highest = t.besideMax;
    auto middle = highest.begin() + static_cast<std::ptrdiff_t>(highest.size() / 2);
    std::nth_element(highest.begin(), middle, highest.end());
    return std::max(*middle, 1.0f);
  };
  std::vector<SuggestedPeak> suggested;
  for (const Track& track : tracks_) {
    if (track.trials.empty() || frames_ == 0) continue;
    const int col = track.candidate.cell.col;

    // The widest window decides which frames show the peak and how far it wanders.
    const Trial& probe = track.trials.back();
    const float probeBackground = background(probe);
    std::vector<int> shown;
    int spread = 0;
    for (int f = 0; f < frames_; ++f) {
      if (probe.results[f].sharpness >= kSeparation * probeBackground) {
        shown.push_back(f);
        spread = std::max(spread, ResultDistance(probe.results[f], col, track.offset, g));
      }
    }
    if (shown.empty()) continue;

    // The smallest window with a cell to spare around the wandering and the leakage that
    // holds the peak on every frame showing it and still separates it from its background.
    // Any wider would only expose more of the picture to the suppression.
    const int needed = std::min(std::max(spread, track.candidate.extent) + 1, probe.radius);
    for (const Trial& trial : track.trials) {
      if (trial.radius < needed) continue;
      std::vector<float> sharpness;
      bool holds = true;
      for (int f : shown) {
        holds = holds && ResultDistance(trial.results[f], col, track.offset, g) <= spread;
        sharpness.push_back(trial.results[f].sharpness);
      }
      std::sort(sharpness.begin(), sharpness.end());
      const float bg = background(trial);
      if (!holds || !(sharpness.front() >= kSeparation * bg)) continue;

      SuggestedPeak peak;
      peak.candidate = track.candidate;
      peak.spec = trial.spec;
      // Midway, on a log scale, between the background and the weakest frame with the peak.
      const double threshold = std::sqrt(static_cast<double>(bg) * sharpness.front());
      peak.spec.sharp = static_cast<float>(std::round(threshold * 10.0) / 10.0);
      peak.windowRadius = trial.radius;
      peak.framesWithPeak = static_cast<int>(shown.size());
      peak.frames = frames_;
      peak.withPeak = SharpnessRange{sharpness[sharpness.size() / 2], sharpness.front(), sharpness.back()};
      peak.background = bg;
      suggested.push_back(peak);
      break;
    }
    if (static_cast<int>(suggested.size()) == kPeakCount) break;
  }
  return suggested;
}

}  // namespace zelkor
