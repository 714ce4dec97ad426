#include "filters/wave/wave_tracks.h"

#include <algorithm>
#include <cmath>

#include "analysis/peak_candidates.h"
#include "filters/wave/wave_estimate.h"

namespace zelkor {

namespace {

// Cells around a candidate where each spectrum's own peak is looked for: a drift of up to
// a quarter cycle a frame stays inside over the span.
constexpr int kFollowCells = 2;
// A spectrum counts for the line when its peak holds this share of the strongest one's
// power: a wave that comes or goes inside the span is lined up on the frames it is in.
constexpr double kPresentShare = 0.25;
// The fastest drift a track is given, in cycles a frame.
constexpr double kMaxSlope = 0.25;
// Two tracks this close at the block's centre are one wave.
constexpr double kSameWaveCycles = 0.75;

// The power at signed frequency (v, c), through the symmetry of a real plane's spectrum.
double PowerAt(const float* power, int width, int height, int v, int c) {
  const int nxc = width / 2 + 1;
  if (c < 0) {
    c = -c;
    v = -v;
  }
  if (c >= nxc) return 0.0;
  const int row = ((v % height) + height) % height;
  return power[static_cast<size_t>(row) * nxc + c];
}

// Offset of a parabola's vertex through three log powers, within half a cell.
double VertexOffset(double left, double centre, double right) {
  const double l = std::log(left + 1e-30), m = std::log(centre + 1e-30), r = std::log(right + 1e-30);
  const double curvature = l - 2.0 * m + r;
  if (!(curvature < 0.0)) return 0.0;
  return std::clamp(0.5 * (l - r) / curvature, -0.5, 0.5);
}

struct PeakPoint {
  double frame, cyclesX, cyclesY, power;
};

// The strongest cell within kFollowCells of (v, c), refined to a fraction of a cell.
PeakPoint FollowPeak(const TimedSpectrum& s, int width, int height, int v, int c) {
  int bestV = v, bestC = c;
  double best = -1.0;
  for (int dv = -kFollowCells; dv <= kFollowCells; ++dv)
    for (int dc = -kFollowCells; dc <= kFollowCells; ++dc) {
      const double p = PowerAt(s.power, width, height, v + dv, c + dc);
      if (p > best) {
        best = p;
        bestV = v + dv;
        bestC = c + dc;
      }
    }
  const double dx = VertexOffset(PowerAt(s.power, width, height, bestV, bestC - 1), best,
                                 PowerAt(s.power, width, height, bestV, bestC + 1));
  const double dy = VertexOffset(PowerAt(s.power, width, height, bestV - 1, bestC), best,
                                 PowerAt(s.power, width, height, bestV + 1, bestC));
  return PeakPoint{static_cast<double>(s.frame), bestC + dx, bestV + dy, best};
}

// A least-squares line through the points present enough.
WaveTrack LineThrough(const std::vector<PeakPoint>& points) {
  double strongest = 0.0;
  for (const PeakPoint& p : points) strongest = std::max(strongest, p.power);
  double n = 0, st = 0, sx = 0, sy = 0;
  for (const PeakPoint& p : points)
    if (p.power >= kPresentShare * strongest) {
      n += 1;
      st += p.frame;
      sx += p.cyclesX;
      sy += p.cyclesY;
    }
  WaveTrack track;
  track.spectra = static_cast<int>(n);
  track.centreFrame = st / n;
  track.centre = WaveFrequency{sx / n, sy / n};
  double stt = 0, stx = 0, sty = 0;
  for (const PeakPoint& p : points)
    if (p.power >= kPresentShare * strongest) {
      const double dt = p.frame - track.centreFrame;
      stt += dt * dt;
      stx += dt * (p.cyclesX - track.centre.cyclesX);
      sty += dt * (p.cyclesY - track.centre.cyclesY);
    }
  if (stt > 0.0)
    track.slope = WaveFrequency{std::clamp(stx / stt, -kMaxSlope, kMaxSlope),
                                std::clamp(sty / stt, -kMaxSlope, kMaxSlope)};
  else
    track.slope = WaveFrequency{0.0, 0.0};
  return track;
}

}  // namespace

bool WaveFittable(WaveFrequency f, int width, int height, bool fields) {
  const double rows = fields ? height / 4.0 : height / 2.0;
  return !(f.cyclesX == 0.0 && f.cyclesY == 0.0) && std::fabs(f.cyclesX) < width / 2.0 - 1.0 &&
         std::fabs(f.cyclesY) < rows - 1.0;
}

std::vector<WaveTrack> FindWaveTracks(const std::vector<TimedSpectrum>& spectra, int width, int height,
                                      bool fields, int maxWaves, std::vector<double>& average) {
  std::vector<WaveTrack> tracks;
  if (spectra.empty() || width < kMinAnalyzedPlaneSize || height < kMinAnalyzedPlaneSize) return tracks;
  const PlaneGeometry g{width, height, width / 2 + 1};
  const size_t cells = static_cast<size_t>(g.ny) * g.nxc;
  average.assign(cells, 0.0);
  for (const TimedSpectrum& s : spectra)
    for (size_t i = 0; i < cells; ++i) average[i] += s.power[i];
  const double scale = 1.0 / static_cast<double>(spectra.size());
  for (double& a : average) a *= scale;

  std::vector<PeakPoint> points;
  for (const PeakCandidate& c : FindPeakCandidates(average.data(), g, maxWaves)) {
    const WaveFrequency cell = CyclesOfCell(c.cell.row, c.cell.col, height);
    points.clear();
    for (const TimedSpectrum& s : spectra)
      points.push_back(FollowPeak(s, width, height, static_cast<int>(cell.cyclesY),
                                  static_cast<int>(cell.cyclesX)));
    const WaveTrack track = LineThrough(points);
    if (!WaveFittable(track.centre, width, height, fields)) continue;
    const bool duplicate = std::any_of(tracks.begin(), tracks.end(), [&](const WaveTrack& o) {
      return std::fabs(o.centre.cyclesX - track.centre.cyclesX) < kSameWaveCycles &&
             std::fabs(o.centre.cyclesY - track.centre.cyclesY) < kSameWaveCycles;
    });
    if (!duplicate) tracks.push_back(track);
  }
  return tracks;
}

}  // namespace zelkor
