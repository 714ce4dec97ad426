#include "filters/wave/search/wave_tracks.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "spectrum/peak_candidates.h"
#include "spectrum/workspace.h"
#include "filters/wave/wave_estimate.h"
#include "filters/wave/search/wave_window.h"
#include "filters/wave/search/wave_shape.h"

namespace zelkor {

namespace {

// Cells around a candidate where each spectrum's own peak is looked for: a drift of up to
// a quarter cycle a frame stays inside over the span.
constexpr int kFollowCells = 2;
// Candidates this many cells apart are two waves; the spectral filter's own search keeps
// them three apart.
constexpr int kPairSpacing = 2;
constexpr int kSpectralSpacing = 3;
// The low frequencies those later candidates leave out, in cells of either axis whatever the
// plane's size (the spectral filter's share of each axis grows with it): with a cell of margin,
// a wave of 3.5 cycles or more is a candidate.
constexpr int kLowCells = 2;
// A spectrum counts for the line when its peak holds this share of the strongest one's
// power: a wave that comes or goes inside the span is lined up on the frames it is in.
constexpr double kPresentShare = 0.25;
// The fastest drift a track is given, in cycles a frame.
constexpr double kMaxSlope = 0.25;
// Two tracks this close at the block's centre are one wave.
constexpr double kSameWaveCycles = 0.75;

// The cell at signed frequency (v, c), through the symmetry of a real plane's spectrum:
// the value at (-v, -c) is the conjugate of the one at (v, c). A cell beyond the plane's
// columns is none.
struct SignedCell {
  SpectrumCell16 cell;
  bool mirrored;
};

SignedCell CellAt(const SpectrumCell16* cells, int width, int height, int v, int c) {
  const int nxc = width / 2 + 1;
  bool mirrored = false;
  if (c < 0) {
    c = -c;
    v = -v;
    mirrored = true;
  }
  if (c >= nxc) return SignedCell{0, false};
  const int row = ((v % height) + height) % height;
  return SignedCell{cells[static_cast<size_t>(row) * nxc + c], mirrored};
}

// What FindWaveTracks reads of one plane's spectra.
struct PlaneCells {
  int width, height;
  const SpectrumCellScale& scale;
  double PowerAt(const TimedSpectrum& s, int v, int c) const {
    return scale.Power(CellAt(s.cells, width, height, v, c).cell);
  }
  // The phase at (v, c), in radians; 0 for a cell of no power.
  double PhaseAt(const TimedSpectrum& s, int v, int c) const {
    const SignedCell at = CellAt(s.cells, width, height, v, c);
    if (PowerCode(at.cell) == 0) return 0.0;
    const double phase = SpectrumCellScale::Phase(at.cell);
    return at.mirrored ? -phase : phase;
  }
};

// The motion test: the picture's own turn at a frequency must be this large for a static
// wave to be told from it, and the peak's turn this close to it to count as the picture's.
constexpr double kMinPictureTurn = 0.6;
constexpr double kSameTurn = 0.4;
// Pairs of spectra that must tell, three in four of them that it turns with the picture.
constexpr int kMinDecidedTurns = 2;
// The most a peak of picture content drifts, in cycles a frame (a slow zoom).
constexpr double kMaxContentDrift = 0.04;
constexpr int kSteadyDriftSpectra = 4;
constexpr double kSteadyDriftScatter = 0.25;
// A phase correlation whose peak holds less than this share is no single motion (a cut).
constexpr double kMinCorrelation = 0.1;
constexpr double kPi = 3.14159265358979323846;

double Wrapped(double radians) { return std::remainder(radians, 2.0 * kPi); }

enum class Turn { Undecided, WithPicture, OnItsOwn };

// Between spectra a and b, at the cell (v, c), once the picture has moved (dx, dy) between them.
Turn PhaseTurn(const TimedSpectrum& a, const TimedSpectrum& b, const PlaneCells& plane, int v, int c,
               double dx, double dy) {
  const int width = plane.width, height = plane.height;
  const double pictureTurn = Wrapped(-2.0 * kPi * (c * dx / width + v * dy / height));
  const double peakTurn = Wrapped(plane.PhaseAt(b, v, c) - plane.PhaseAt(a, v, c));
  return std::fabs(Wrapped(peakTurn - pictureTurn)) < kSameTurn ? Turn::WithPicture : Turn::OnItsOwn;
}

// The offset of a parabola's vertex through three values, within half a step.
double PeakOffset(double left, double centre, double right) {
  const double curvature = left - 2.0 * centre + right;
  if (!(curvature < 0.0)) return 0.0;
  return std::clamp(0.5 * (left - right) / curvature, -0.5, 0.5);
}

// Stretch by stretch a peak may turn as the picture does and still be a wave: Departs, its
// phase keeps a straight line in time and leaves the picture's path on the way; LikeAWave,
// its phase keeps the line and its peak has a pure wave's shape. Either is taken for a wave
// unless the picture's other peaks that turn make it one of theirs (a harmonic, a lattice's sum).
enum class Motion { WithPicture, Untold, Still, Departs, LikeAWave };

// The phase path test. A codec's motion compensation, a slow pan or a roll near the
// picture's own turn can make a wave turn, stretch by stretch, nearly as the picture does;
// what none of them imitates over the span is both at once: a phase that keeps a straight
// line in time (the interference's own roll, locked to the frame's grid) while it leaves the
// picture's path by more than the picture's own peaks ever do. A lattice's peaks, the
// content most like a wave, stay within the phase code's step and a share of the turn
// (the motion's own error) of the picture's path.
constexpr double kPathSlack = 0.15;
constexpr double kPathShare = 0.01;
// The roll's line: the farthest point off it, in radians, and the fastest roll, in cycles a
// frame (interference rolls by a few hundredths; a peak turning faster is left to the picture).
constexpr double kRollStraightness = 0.1;
constexpr double kMaxRoll = 0.06;
// Points on the path (spectra in a row, the peak present in each, the motion told at each).
constexpr int kMinPathPoints = 4;

// What a peak's phase did over the span, in the cell (v, c): its line in time, over the
// longest run of consecutive spectra it is present in (its own roll: no motion is needed for
// it), and how far it left the picture's path, over runs where the motion is told at each step.
struct PhasePath {
  int points = 0;             // spectra on the line
  double straightness = 0.0;  // the farthest of them from the line, in radians
  double roll = 0.0;          // the line's slope, in cycles a frame
  double pictureTurn = 0.0;   // the most the picture turned from the start of a told run
  bool departs = false;       // on some told run the phase left the picture's path clearly
  double departure = 0.0;     // the most it left it, less the motion's share
};

// The farthest of n points from their least-squares line, and the line's slope.
double OffTheLine(const double* frames, const double* values, int n, double& slope) {
  double mt = 0.0, mv = 0.0;
  for (int k = 0; k < n; ++k) {
    mt += frames[k] / n;
    mv += values[k] / n;
  }
  double stt = 0.0, stv = 0.0;
  for (int k = 0; k < n; ++k) {
    stt += (frames[k] - mt) * (frames[k] - mt);
    stv += (frames[k] - mt) * (values[k] - mv);
  }
  slope = stt > 0.0 ? stv / stt : 0.0;
  double farthest = 0.0;
  for (int k = 0; k < n; ++k) farthest = std::max(farthest, std::fabs(values[k] - mv - slope * (frames[k] - mt)));
  return farthest;
}

PhasePath PathOf(const std::vector<TimedSpectrum>& spectra, const PlaneCells& plane, int v, int c,
                 double strongest) {
  const int width = plane.width, height = plane.height;
  PhasePath path;
  auto present = [&](const TimedSpectrum& s) { return plane.PowerAt(s, v, c) >= kPresentShare * strongest; };
  double frames[kWaveSpan], phases[kWaveSpan];
  for (size_t i = 0; i < spectra.size();) {
    if (!present(spectra[i])) {
      ++i;
      continue;
    }
    // A run of the peak: consecutive spectra, each a stride after the one before.
    int n = 1;
    frames[0] = static_cast<double>(spectra[i].frame);
    phases[0] = 0.0;
    double picture = 0.0, departure = 0.0, turned = 0.0;
    size_t j = i;
    for (; j + 1 < spectra.size() && n < kWaveSpan; ++j) {
      const TimedSpectrum &a = spectra[j], &b = spectra[j + 1];
      if (b.frame - a.frame != kWaveStride || !present(b)) break;
      const double peakStep = Wrapped(plane.PhaseAt(b, v, c) - plane.PhaseAt(a, v, c));
      frames[n] = static_cast<double>(b.frame);
      phases[n] = phases[n - 1] + peakStep;
      if (!b.moved) {
        // The picture's path is lost here: a told run ends.
        picture = departure = turned = 0.0;
        ++n;
        continue;
      }
      const double pictureStep = -2.0 * kPi * (c * b.dx / width + v * b.dy / height);
      picture += pictureStep;
      ++n;
      departure += Wrapped(peakStep - pictureStep);
      turned = std::max(turned, std::fabs(picture));
      path.pictureTurn = std::max(path.pictureTurn, turned);
      if (turned >= kMinPictureTurn)
        path.departure = std::max(path.departure, std::fabs(departure) - kPathShare * std::fabs(picture));
    }
    if (n > path.points) {
      path.points = n;
      double slope = 0.0;
      path.straightness = OffTheLine(frames, phases, n, slope);
      path.roll = slope / (2.0 * kPi);
    }
    i = j + 1;
  }
  path.departs = path.departure > kPathSlack;
  return path;
}

// Whether the peak's phase keeps to a line in time, at a rate interference rolls at.
bool Rolls(const PhasePath& path) {
  return path.points >= kMinPathPoints && path.straightness <= kRollStraightness &&
         std::fabs(path.roll) <= kMaxRoll;
}
// And leaves the picture's path clearly on the way.
bool RollsOnItsOwn(const PhasePath& path) { return Rolls(path) && path.departs; }

// Whether the track's peak turns with the picture in three in four of the stretches of
// consecutive spectra (one from each spectrum) that can tell, for a peak that keeps its frequency: the
// picture moves as one through it, far enough that its turn at the peak's cell could not be a static wave's,
// and the peak is present at both ends in one cell. Untold when too few stretches can tell: the
// picture stands still, or moves along the peak's crests.
Motion MotionOf(const std::vector<TimedSpectrum>& spectra, const WaveTrack& track, const PlaneCells& plane,
               PictureShifts* shifts, bool pureShape) {
  const int width = plane.width, height = plane.height;
  // Picture content keeps its frequency as it pans; a peak that drifts steadily through
  // most of the span (on a line, not hopping between the picture's peaks) turns with its
  // drift, which says nothing of the picture.
  if (track.spectra >= kSteadyDriftSpectra && track.scatter <= kSteadyDriftScatter &&
      std::max(std::fabs(track.slope.cyclesX), std::fabs(track.slope.cyclesY)) > kMaxContentDrift)
    return Motion::Still;
  // What is left is looked at in one cell: the line through a peak that comes and goes
  // in the span may slope, the picture's frequencies do not.
  auto cellOf = [&](const TimedSpectrum&, int& v, int& c) {
    v = static_cast<int>(std::lround(track.centre.cyclesY));
    c = static_cast<int>(std::lround(track.centre.cyclesX));
  };
  double strongest = 0.0;
  for (const TimedSpectrum& s : spectra) {
    int v, c;
    cellOf(s, v, c);
    strongest = std::max(strongest, plane.PowerAt(s, v, c));
  }
  int with = 0, decided = 0;
  for (size_t i = 0; i + 1 < spectra.size();) {
    int v, c;
    cellOf(spectra[i], v, c);
    double dx = 0.0, dy = 0.0;
    size_t j = i + 1;
    bool told = false;
    for (; j < spectra.size(); ++j) {
      const TimedSpectrum& s = spectra[j];
      if (s.frame - spectra[j - 1].frame != kWaveStride) break;
      double sx = s.dx, sy = s.dy;
      if (!(shifts ? shifts->Shift(j, sx, sy) : s.moved)) break;
      dx += sx;
      dy += sy;
      if (std::fabs(Wrapped(2.0 * kPi * (c * dx / width + v * dy / height))) >= kMinPictureTurn) {
        told = true;
        break;
      }
    }
    if (!told) {
      ++i;
      continue;
    }
    int vj, cj;
    cellOf(spectra[j], vj, cj);
    if (vj == v && cj == c && plane.PowerAt(spectra[i], v, c) >= kPresentShare * strongest &&
        plane.PowerAt(spectra[j], v, c) >= kPresentShare * strongest) {
      ++decided;
      if (PhaseTurn(spectra[i], spectra[j], plane, v, c, dx, dy) == Turn::WithPicture) ++with;
    }
    ++i;
  }
  if (decided < kMinDecidedTurns) return Motion::Untold;
  if (4 * with < 3 * decided) return Motion::Still;
  // Stretch by stretch it turns as the picture does; over the whole run a wave that keeps
  // to the grid shows.
  const int v = static_cast<int>(std::lround(track.centre.cyclesY));
  const int c = static_cast<int>(std::lround(track.centre.cyclesX));
  const PhasePath path = PathOf(spectra, plane, v, c, strongest);
  if (RollsOnItsOwn(path)) return Motion::Departs;
  return Rolls(path) && pureShape ? Motion::LikeAWave : Motion::WithPicture;
}

// Whether f is the sum or difference of two of the picture's moving peaks (one peak twice
// included): a lattice in the picture has peaks at its two steps and at their sums, and a
// pan along the crests of one of them leaves that one standing while the others turn.
bool Near(WaveFrequency a, WaveFrequency b) {
  for (const double sign : {1.0, -1.0})
    if (std::fabs(sign * a.cyclesX - b.cyclesX) < kSameWaveCycles &&
        std::fabs(sign * a.cyclesY - b.cyclesY) < kSameWaveCycles)
      return true;
  return false;
}

// Whether f is a harmonic of another peak, or another peak a harmonic of f: the picture's
// stripes with sharp edges (a lattice on the grid has the shape of a pure wave) come with them.
bool OfAHarmonic(WaveFrequency f, const std::vector<WaveFrequency>& others) {
  for (const WaveFrequency& o : others)
    for (const double m : {2.0, 3.0})
      if (Near(WaveFrequency{f.cyclesX * m, f.cyclesY * m}, o) ||
          Near(WaveFrequency{o.cyclesX * m, o.cyclesY * m}, f))
        return true;
  return false;
}

bool OfALattice(WaveFrequency f, const std::vector<WaveFrequency>& moving) {
  for (const WaveFrequency& a : moving)
    for (const WaveFrequency& b : moving)
      for (const double sign : {1.0, -1.0})
        for (const double whole : {1.0, -1.0}) {
          const double x = whole * (a.cyclesX + sign * b.cyclesX), y = whole * (a.cyclesY + sign * b.cyclesY);
          if (std::fabs(x - f.cyclesX) < kSameWaveCycles && std::fabs(y - f.cyclesY) < kSameWaveCycles)
            return true;
        }
  return false;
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

// The strongest cell within `reach` cells of (v, c), refined to a fraction of a cell.
PeakPoint FollowPeak(const TimedSpectrum& s, const PlaneCells& plane, int v, int c, int reach) {
  int bestV = v, bestC = c;
  double best = -1.0;
  for (int dv = -reach; dv <= reach; ++dv)
    for (int dc = -reach; dc <= reach; ++dc) {
      const double p = plane.PowerAt(s, v + dv, c + dc);
      if (p > best) {
        best = p;
        bestV = v + dv;
        bestC = c + dc;
      }
    }
  const double dx =
      VertexOffset(plane.PowerAt(s, bestV, bestC - 1), best, plane.PowerAt(s, bestV, bestC + 1));
  const double dy =
      VertexOffset(plane.PowerAt(s, bestV - 1, bestC), best, plane.PowerAt(s, bestV + 1, bestC));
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
  double squares = 0.0;
  for (const PeakPoint& p : points)
    if (p.power >= kPresentShare * strongest) {
      const WaveFrequency f = track.At(static_cast<int64_t>(p.frame));
      squares += (p.cyclesX - f.cyclesX) * (p.cyclesX - f.cyclesX) +
                 (p.cyclesY - f.cyclesY) * (p.cyclesY - f.cyclesY);
    }
  track.scatter = std::sqrt(squares / n);
  return track;
}

}  // namespace

bool PictureShift(const SpectrumCell16* before, const SpectrumCell16* after, int width, int height,
                  SpectrumWorkspace& scratch, double& dx, double& dy) {
  const size_t cells = static_cast<size_t>(height) * (width / 2 + 1);
  CrossPower(before, after, cells, scratch.Coefficients());
  scratch.InverseTransform();
  const float* surface = scratch.Samples();
  size_t best = 0;
  const size_t samples = static_cast<size_t>(width) * height;
  for (size_t i = 1; i < samples; ++i)
    if (surface[i] > surface[best]) best = i;
  if (!(surface[best] >= kMinCorrelation * static_cast<double>(samples))) return false;
  const int bx = static_cast<int>(best % width), by = static_cast<int>(best / width);
  auto at = [&](int x, int y) {
    return static_cast<double>(
        surface[static_cast<size_t>((y + height) % height) * width + (x + width) % width]);
  };
  const double ox = PeakOffset(at(bx - 1, by), at(bx, by), at(bx + 1, by));
  const double oy = PeakOffset(at(bx, by - 1), at(bx, by), at(bx, by + 1));
  dx = (bx > width / 2 ? bx - width : bx) + ox;
  dy = (by > height / 2 ? by - height : by) + oy;
  return true;
}

bool WaveFittable(WaveFrequency f, int width, int height, bool fields) {
  const double rows = fields ? height / 4.0 : height / 2.0;
  return !(f.cyclesX == 0.0 && f.cyclesY == 0.0) && std::fabs(f.cyclesX) < width / 2.0 - 1.0 &&
         std::fabs(f.cyclesY) < rows - 1.0;
}

std::vector<WaveTrack> FindWaveTracks(const std::vector<TimedSpectrum>& spectra, int width, int height,
                                      bool fields, int maxWaves, const SpectrumCellScale& scale,
                                      std::vector<double>& average, PictureShifts* shifts,
                                      std::vector<LeftPeak>* left) {
  std::vector<WaveTrack> tracks;
  if (left) left->clear();
  auto leave = [&](const WaveTrack& track, const char* reason) {
    if (left) left->push_back(LeftPeak{track, reason});
  };
  if (spectra.empty() || width < kMinAnalyzedPlaneSize || height < kMinAnalyzedPlaneSize) return tracks;
  const PlaneGeometry g{width, height, width / 2 + 1};
  const size_t cells = static_cast<size_t>(g.ny) * g.nxc;
  average.assign(cells, 0.0);
  for (const TimedSpectrum& s : spectra) AddPowers(s.cells, cells, scale, average.data());
  const double share = 1.0 / static_cast<double>(spectra.size());
  for (double& a : average) a *= share;

  const PlaneCells plane{width, height, scale};
  std::vector<PeakPoint> points;
  struct Peak {
    WaveTrack track;
    Motion motion;
    bool close;  // within the spectral filter's spacing of a stronger candidate
  };
  std::vector<Peak> peaks;
  // Two waves two cells apart are two peaks (the fit takes them together); a peak that close
  // to another is followed within a cell of its own, so that it does not climb onto the other.
  // The spectral filter's candidates first, then those only the closer spacing or the smaller
  // low-frequency box admits, while there is room.
  std::vector<PeakCandidate> candidates = FindPeakCandidates(average.data(), g, maxWaves);
  const size_t spaced = candidates.size();
  for (const PeakCandidate& c : FindPeakCandidates(average.data(), g, maxWaves, kPairSpacing, kLowCells)) {
    if (candidates.size() >= static_cast<size_t>(maxWaves)) break;
    if (std::none_of(candidates.begin(), candidates.end(), [&](const PeakCandidate& o) {
          return o.cell.row == c.cell.row && o.cell.col == c.cell.col;
        }))
      candidates.push_back(c);
  }
  for (size_t k = 0; k < candidates.size(); ++k) {
    const PeakCandidate& c = candidates[k];
    const WaveFrequency cell = CyclesOfCell(c.cell.row, c.cell.col, height);
    int reach = kFollowCells;
    bool beside = false;  // within the spectral filter's spacing of a stronger candidate
    for (size_t o = 0; o < candidates.size(); ++o)
      if (o != k && CellDistance(candidates[o].cell, c.cell, height) < kSpectralSpacing) {
        reach = 1;
        beside = beside || o < k;
      }
    const bool close = k >= spaced && beside;
    points.clear();
    for (const TimedSpectrum& s : spectra)
      points.push_back(
          FollowPeak(s, plane, static_cast<int>(cell.cyclesY), static_cast<int>(cell.cyclesX), reach));
    const WaveTrack track = LineThrough(points);
    const bool pure = PureWaveShape(average.data(), g, static_cast<int>(cell.cyclesY),
                                    static_cast<int>(cell.cyclesX), c.background);
    peaks.push_back(Peak{track, MotionOf(spectra, track, plane, shifts, pure), close});
  }
  std::vector<WaveFrequency> moving, turning;
  for (const Peak& p : peaks) {
    if (p.motion == Motion::WithPicture) moving.push_back(p.track.centre);
    if (p.motion == Motion::WithPicture || p.motion == Motion::Departs || p.motion == Motion::LikeAWave)
      turning.push_back(p.track.centre);
  }
  for (const Peak& p : peaks) {
    const WaveTrack& track = p.track;
    if (!WaveFittable(track.centre, width, height, fields)) {
      leave(track, "beyond the frequencies the fit reaches");
      continue;
    }
    if (p.motion == Motion::WithPicture) {
      leave(track, "turns with the picture");
      continue;
    }
    if (p.motion == Motion::Departs || p.motion == Motion::LikeAWave) {
      std::vector<WaveFrequency> others;
      for (const WaveFrequency& o : turning)
        if (o.cyclesX != track.centre.cyclesX || o.cyclesY != track.centre.cyclesY) others.push_back(o);
      if (OfAHarmonic(track.centre, others) || OfALattice(track.centre, others)) {
        leave(track, "a harmonic or a lattice's sum of peaks that turn with the picture");
        continue;
      }
    }
    // A peak beside a stronger one may be the picture's texture around it: it is offered to
    // the fit only when its motion says it is a wave.
    if (p.motion == Motion::Untold && p.close) {
      leave(track, "beside a stronger peak, and the motion does not tell");
      continue;
    }
    if (p.motion == Motion::Untold && OfALattice(track.centre, moving)) {
      leave(track, "a lattice's sum of peaks that turn with the picture");
      continue;
    }
    const bool duplicate = std::any_of(tracks.begin(), tracks.end(), [&](const WaveTrack& o) {
      return std::fabs(o.centre.cyclesX - track.centre.cyclesX) < kSameWaveCycles &&
             std::fabs(o.centre.cyclesY - track.centre.cyclesY) < kSameWaveCycles;
    });
    if (!duplicate) tracks.push_back(track);
  }
  return tracks;
}

}  // namespace zelkor
