#include "analysis/peak_measurement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zelkor {

namespace {

// Window half-widths tried for every peak, in cells; the widest usable one is the probe
// that tells the frames showing the peak apart.
constexpr int kTrialRadii[] = {1, 2, 3, 4, 6};
// A frame shows the peak, and a window separates it, when its sharpness is at least this
// factor above the highest sharpness found beside it.
constexpr float kSeparation = 2.0f;
// For a window that has no room beside it: about what a patch of noise reaches.
constexpr float kFallbackBackground = 10.0f;

template <class Visit>
void ForEachWindowCell(const PeakSpec& spec, const PlaneGeometry& g, Visit visit) {
  const SpectrumGeometry sg(g);
  const SearchWindow w = sg.Window(spec, BoundPrecision::Single);
  sg.ForEachWindowRow(w, [&](int row) {
    for (int col = w.colLo; col <= w.colHi; ++col) visit(SpectrumCell{row, col});
  });
}

bool RadiusFits(int radius, const PlaneGeometry& g) {
  const SpectrumGeometry sg(g);
  return sg.ColumnsInPercent(radius) <= 50.0 && sg.RowsInPercent(radius) <= 50.0;
}

// Free of the low frequencies and of every candidate and its immediate neighbours.
bool WindowIsClear(const PeakSpec& spec, const PlaneGeometry& g, const std::vector<PeakCandidate>& candidates,
                   int except) {
  const LowFrequencyBox low(g);
  bool clear = true;
  ForEachWindowCell(spec, g, [&](SpectrumCell cell) {
    if (low.Holds(SpectrumGeometry(g).CyclesOfRow(cell.row), cell.col, 0)) clear = false;
    for (size_t j = 0; j < candidates.size(); ++j)
      if (static_cast<int>(j) != except && CellDistance(cell, candidates[j].cell, g.ny) <= 1) clear = false;
  });
  return clear;
}

// Windows of the same size at two distances in eight directions, where there is room.
std::vector<PeakSpec> BesideWindows(SpectrumCell cell, int radius, const PlaneGeometry& g,
                                    const std::vector<PeakCandidate>& candidates) {
  std::vector<PeakSpec> windows;
  const SpectrumGeometry sg(g);
  const int v = sg.CyclesOfRow(cell.row);
  const int vMin = -(g.ny - (g.ny + 1) / 2), vMax = (g.ny + 1) / 2 - 1;
  for (int step : {2 * radius + 2, 4 * radius + 4}) {
    for (int dv = -1; dv <= 1; ++dv) {
      for (int dc = -1; dc <= 1; ++dc) {
        if (dv == 0 && dc == 0) continue;
        const int v2 = v + dv * step, c2 = cell.col + dc * step;
        if (v2 < vMin || v2 > vMax || c2 < 0 || c2 > g.nxc - 1) continue;
        const PeakSpec spec = SpecForCell(SpectrumCell{sg.RowOfCycles(v2), c2}, radius, g);
        if (WindowIsClear(spec, g, candidates, -1)) windows.push_back(spec);
      }
    }
  }
  return windows;
}

// A median, so that a window beside that catches some other structure does not count.
template <class Trial>
float BackgroundOf(const Trial& t) {
  if (t.besideMax.empty()) return kFallbackBackground;
  std::vector<float> highest = t.besideMax;
  auto middle = highest.begin() + static_cast<std::ptrdiff_t>(highest.size() / 2);
  std::nth_element(highest.begin(), middle, highest.end());
  return std::max(*middle, 1.0f);
}

// How far (in cells, or row offsets) a search result lies from the peak's cell.
int ResultDistance(const PeakResult& r, int col, int offset, const PlaneGeometry& g) {
  const SpectrumGeometry sg(g);
  const long foundCol = sg.NearestColumn(r.x);
  const long foundOffset = sg.NearestOffset(r.y);
  return static_cast<int>(std::max(std::labs(foundCol - col), std::labs(foundOffset - offset)));
}

}  // namespace

PeakMeasurement::PeakMeasurement(const std::vector<PeakCandidate>& candidates, const PlaneGeometry& g)
    : geometry_(g) {
  for (size_t i = 0; i < candidates.size(); ++i) {
    Track track{candidates[i], SpectrumGeometry(g).OffsetOfRow(candidates[i].cell.row), {}};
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
  const SpectrumGeometry g(geometry_);
  for (Track& track : tracks_) {
    for (Trial& trial : track.trials) {
      PeakResult r{};
      FindPeak(power, g, trial.spec, r);
      trial.results.push_back(r);
      for (size_t b = 0; b < trial.beside.size(); ++b) {
        PeakResult beside{};
        FindPeak(power, g, trial.beside[b], beside);
        trial.besideMax[b] = std::max(trial.besideMax[b], beside.sharpness);
      }
    }
  }
  ++frames_;
}

PeakSighting PeakMeasurement::Sighting(int candidate) const {
  PeakSighting sighting;
  const Track& track = tracks_[static_cast<size_t>(candidate)];
  if (track.trials.empty() || frames_ == 0) return sighting;
  // The widest window decides which frames show the peak and how far it wanders.
  const Trial& probe = track.trials.back();
  sighting.background = BackgroundOf(probe);
  for (int f = 0; f < frames_; ++f) {
    if (probe.results[f].sharpness >= kSeparation * sighting.background) {
      sighting.frames.push_back(f);
      sighting.spread = std::max(sighting.spread, ResultDistance(probe.results[f], track.candidate.cell.col,
                                                                 track.offset, geometry_));
    }
  }
  return sighting;
}

std::optional<SuggestedPeak> PeakMeasurement::SuggestWindow(int candidate,
                                                            const PeakSighting& sighting) const {
  const Track& track = tracks_[static_cast<size_t>(candidate)];
  if (track.trials.empty() || sighting.frames.empty()) return std::nullopt;
  const int col = track.candidate.cell.col;
  const int spread = sighting.spread;
  // The smallest window with a cell to spare around the wandering and the leakage that
  // holds the peak on every frame showing it and still separates it from its background.
  // Any wider would only expose more of the picture to the suppression.
  const int needed = std::min(std::max(spread, track.candidate.extent) + 1, track.trials.back().radius);
  for (const Trial& trial : track.trials) {
    if (trial.radius < needed) continue;
    std::vector<float> sharpness;
    bool holds = true;
    for (int f : sighting.frames) {
      holds = holds && ResultDistance(trial.results[f], col, track.offset, geometry_) <= spread;
      sharpness.push_back(trial.results[f].sharpness);
    }
    std::sort(sharpness.begin(), sharpness.end());
    const float bg = BackgroundOf(trial);
    if (!holds || !(sharpness.front() >= kSeparation * bg)) continue;
    // Such a window would let the filter remove the picture's mean brightness.
    if (SpectrumGeometry(geometry_).TakesInZeroFrequency(trial.spec)) continue;

    SuggestedPeak peak;
    peak.candidate = track.candidate;
    peak.spec = trial.spec;
    // Midway, on a log scale, between the background and the weakest frame with the peak.
    const double threshold = std::sqrt(static_cast<double>(bg) * sharpness.front());
    peak.spec.sharp = static_cast<float>(std::round(threshold * 10.0) / 10.0);
    peak.windowRadius = trial.radius;
    peak.framesWithPeak = static_cast<int>(sighting.frames.size());
    peak.frames = frames_;
    peak.withPeak = SharpnessRange{sharpness[sharpness.size() / 2], sharpness.front(), sharpness.back()};
    peak.background = bg;
    return peak;
  }
  return std::nullopt;
}

std::vector<SuggestedPeak> PeakMeasurement::Suggest() const {
  std::vector<SuggestedPeak> suggested;
  for (int i = 0; i < Candidates(); ++i) {
    if (std::optional<SuggestedPeak> peak = SuggestWindow(i, Sighting(i))) suggested.push_back(*peak);
    if (static_cast<int>(suggested.size()) == kPeakCount) break;
  }
  return suggested;
}

}  // namespace zelkor
