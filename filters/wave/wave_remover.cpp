#include "filters/wave/wave_remover.h"

#include <algorithm>
#include <cmath>

#include "filters/wave/wave_estimate.h"
#include "filters/wave/wave_fit.h"
#include "filters/wave/wave_tables.h"

namespace zelkor {

namespace {

// The cells of the local gain: 256 samples measured in each, so that grain moves the
// gain of a wave of amplitude 10 by about 0.05.
constexpr int kGainCellWidth = 64;
constexpr int kGainCellHeight = 16;
// Every 4th row of a cell is enough to measure it, at a quarter of the envelope's cost.
constexpr int kGainRowStep = 4;
constexpr double kGainCellCycles = 2.0;
constexpr double kGainFaintWave = 0.25;  // squared samples
constexpr double kGainMost = 1.25;

}  // namespace

namespace {

// Two waves refined this close together have found the same peak: both go back to the
// clip's frequencies for this frame.
constexpr double kMinSeparation = 0.5;
// Joint steps for close waves: from a cell, and per frame from the clip's estimate.
constexpr int kCoarseJointSteps = 8;
constexpr int kFrameJointSteps = 2;

bool Close(const WaveFrequency& a, const WaveFrequency& b, double cycles) {
  return std::fabs(a.cyclesX - b.cyclesX) < cycles && std::fabs(a.cyclesY - b.cyclesY) < cycles;
}

}  // namespace

void RefinePlaneWaves(WaveWorkspace& ws, const WavePlane& plane, const WaveFrequency* starts, int count,
                      bool coarse, WaveFrequency* refined) {
  if (count <= 0) return;
  // Beyond what can be fitted together a wave keeps its start.
  for (int k = kMaxWaves; k < count; ++k) refined[k] = starts[k];
  count = std::min(count, kMaxWaves);
  bool close[kMaxWaves] = {};
  bool anyClose = false;
  for (int a = 0; a < count; ++a)
    for (int b = a + 1; b < count; ++b)
      if (Close(starts[a], starts[b], kCloseCycles)) close[a] = close[b] = anyClose = true;
  const int steps = ws.options.frameRefineSteps;
  for (int k = 0; k < count; ++k) {
    if (close[k])
      refined[k] = starts[k];
    else if (coarse)
      refined[k] = RefineCoarseFrequency(ws, plane, starts[k]);
    else if (steps > 0)
      refined[k] = RefineCoarseFrequency(ws, plane, starts[k], steps);
    else
      refined[k] = starts[k];
  }
  if (anyClose && (coarse || steps > 0) && ws.Fits(plane, count))
    if (!RefineTogether(ws, plane, refined, count, close, coarse ? kCoarseJointSteps : kFrameJointSteps))
      for (int k = 0; k < count; ++k)
        if (close[k]) refined[k] = starts[k];
  // Two waves that ended on the same peak would make the fit singular.
  for (int a = 0; a < count; ++a)
    for (int b = a + 1; b < count; ++b)
      if (Close(refined[a], refined[b], kMinSeparation)) {
        refined[a] = starts[a];
        refined[b] = starts[b];
      }
  // Nothing moves farther than the search radius from its start.
  const double radius = ws.options.searchRadius;
  for (int k = 0; k < count; ++k)
    if (!(std::fabs(refined[k].cyclesX - starts[k].cyclesX) <= radius &&
          std::fabs(refined[k].cyclesY - starts[k].cyclesY) <= radius))
      refined[k] = starts[k];
}

bool WaveRemover::Build(int maxWidth, int maxHeight, int maxWaves, const WaveOptions& options) {
  if (!workspace_.Build(maxWidth, maxHeight, maxWaves, options)) return false;
  support_.Build(maxWidth, maxHeight);
  if (options.regions) {
    regionMap_.Build(maxWidth, maxHeight);
    envelope_.Build(maxWidth, maxHeight);
    taper_.Build(maxWidth,
                 std::max(WaveRegionMap::AxisX(maxWidth).Count(), WaveRegionMap::AxisY(maxHeight).Count()));
    waveRow_.assign(maxWidth, 0.0);
    taperRow_.assign(maxWidth, 0.0);
    const size_t cells =
        static_cast<size_t>(maxWidth / kGainCellWidth + 2) * (maxHeight / kGainCellHeight + 2);
    cells_.assign(cells, GainCell{});
    gains_.assign(cells, 1.0);
    gainRow_.assign(maxWidth / kGainCellWidth + 2, 1.0);
  }
  return true;
}

namespace {
constexpr double kTwoPi = 6.283185307179586476925286766559;
// Near a clip the fit leaves out blocks this many wavelengths a side (at most this many
// samples): which samples clip hangs on the wave's phase, which blocks do hardly at all.
constexpr double kHeldBlockWavelengths = 2.0;
constexpr double kMostHeldBlock = 64.0;
// The picture's detail must be seen to turn at least this much (radians, at the wave's
// frequency, to the farthest neighbour) for a wave that stays put to be told from it.
constexpr double kMinTextureTurn = 0.3;
// A wave whose phase turns less than this (mean over the neighbours) stays on the screen.
constexpr double kScreenLocked = 0.15;
// A region whose phase follows the picture's this closely (mean over the neighbours) is
// the picture's own detail.
constexpr double kFollowsPicture = 0.3;
// The ring's transforms must match this well between the frames (0..1) to show the motion.
constexpr double kSameDetail = 0.5;
}  // namespace

WaveRemover::RegionMotion WaveRemover::CheckMotion(const WavePlane& plane, int k, const RegionFinding& f,
                                                   const WaveNeighbours& neighbours) {
  const int n = std::min(neighbours.count, kMaxNeighbours);
  if (n <= 0 || !neighbours.planes || !neighbours.offsets) return RegionMotion::NoNeighbours;
  if (neighbours.prepare && !neighboursReady_) neighbours.prepare(neighbours.context);
  neighboursReady_ = true;
  const int tiles = regionMap_.X().Count() * regionMap_.Y().Count();
  constexpr int kProbes = WaveRegionMap::kNearProbes;
  Complex there[kProbes * kMaxRegionTiles];
  // The turn of probe p's transforms over the region from this frame to the other, if
  // the detail there is the same in both.
  auto turn = [&](int probe, int near, Complex& z) {
    double a = 0.0, b = 0.0;
    z = Complex();
    for (int t = 0; t < tiles; ++t) {
      if (!((f.tiles >> t) & 1u)) continue;
      const Complex here = regionMap_.Transform(probe, t), other = there[near * tiles + t];
      z += other * std::conj(here);
      a += std::norm(here);
      b += std::norm(other);
    }
    return std::abs(z) >= kSameDetail * std::sqrt(a * b);
  };
  double farthest = 0.0, error = 0.0, waveTurn = 0.0;
  int used = 0;
  for (int i = 0; i < n; ++i) {
    const WavePlane& other = neighbours.planes[i];
    if (other.width != plane.width || other.height != plane.height || other.bits != plane.bits) continue;
    regionMap_.MeasureNear(other, frame_[k], workspace_.columnCoord.data(), workspace_.rowCoord.data(),
                           f.tiles, there);
    Complex wave, a, b;
    turn(0, 0, wave);
    // Detail that moved turns each frequency by a share of the motion that grows with
    // it, so the detail's turn at the wave is the mean of two opposite ring probes'
    // (known up to half a turn: compared doubled). The wave's own leakage into the ring
    // pulls that towards no turn at all, never away from it.
    if (!turn(1, 1, a) || !turn(3, 2, b)) continue;
    const double detail2 = std::arg(a * b);
    farthest = std::max(farthest, 0.5 * std::fabs(detail2));
    error += 0.5 * std::fabs(std::remainder(2.0 * std::arg(wave) - detail2, kTwoPi));
    waveTurn += std::fabs(std::arg(wave));
    ++used;
  }
  if (used == 0) return RegionMotion::Still;
  // A wave that stays on the screen while the picture's detail turns is not the
  // picture's; one that turns with the detail is.
  if (waveTurn / used <= kScreenLocked)
    return farthest >= kMinTextureTurn ? RegionMotion::StaysWhilePictureMoves : RegionMotion::Still;
  return error / used <= kFollowsPicture ? RegionMotion::MovesWithPicture : RegionMotion::MovesOnItsOwn;
}

int WaveRemover::FindRegions(const WavePlane& plane, int count, WaveReport* reports,
                             const WaveNeighbours& neighbours) {
  if (!workspace_.options.regions || !WaveRegionMap::Usable(plane)) return 0;
  const int checkTiles = workspace_.options.tilesX * workspace_.options.tilesY;
  int found = 0;
  for (int k = 0; k < count; ++k) {
    WaveReport& r = reports[k];
    // A wave every tile of the check agrees with holds across the picture: the map is
    // not needed. One some tiles do not see may be strong in part of the picture only.
    const bool global = r.verdict == WaveVerdict::Removed;
    const bool partial = global && (r.tiles < checkTiles || r.agreeingShare < 1.0);
    const bool rejected = r.verdict == WaveVerdict::NotAcrossPicture || r.verdict == WaveVerdict::TooWeak;
    if (!partial && !rejected) continue;
    if (rejected && !WaveRegionMap::Resolves(plane, frame_[k])) continue;
    FillCoordinates(workspace_, plane.width, plane.height);
    regionMap_.Measure(plane, frame_[k], workspace_.columnCoord.data(), workspace_.rowCoord.data());
    const RegionFinding& f = regions_[k] = regionMap_.Find(plane, frame_[k]);
    const int mapTiles = regionMap_.X().Count() * regionMap_.Y().Count();
    r.region.tilesX = regionMap_.X().Count();
    r.region.tilesY = regionMap_.Y().Count();
    r.region.tiles = f.tiles;
    r.region.count = f.count;
    r.region.phaseRms = f.phaseRms;
    const bool holds = RegionHolds(f, mapTiles);
    r.region.holds = holds;
    if (global) {
      if (!holds || !RegionClearlySmaller(f, mapTiles)) continue;
    } else {
      // A wave that stays on the screen while the picture moves has shown what it is: its
      // phase may stray more. Otherwise the test of one frame, stricter in a still shot.
      if (!holds && !RegionHoldsLoosely(f, mapTiles)) continue;
      const RegionMotion m = CheckMotion(plane, k, f, neighbours);
      if (m == RegionMotion::NoNeighbours || m == RegionMotion::MovesWithPicture) continue;
      if (m == RegionMotion::Still && !RegionHoldsStill(f, mapTiles)) continue;
      if (m == RegionMotion::MovesOnItsOwn && !holds) continue;
    }
    r.region.removed = true;
    r.verdict = WaveVerdict::Removed;
    ++found;
  }
  return found > 0 ? found - LeaveObjects(plane, count, reports) : 0;
}

namespace {

// Frequencies this close (cycles, on both axes) are taken as the same: a regional
// wave's frequency, refined on the whole plane, strays by about a cycle.
constexpr double kObjectCycles = 1.5;
// The other peak over a regional wave's tiles at least this share of its amplitude: a
// checkerboard's mirrored peak stands as strong, sharp bars' third harmonic at about 0.3.
constexpr double kObjectPartnerShare = 0.2;
constexpr int kObjectHarmonics = 3;

// Whether two peaks over one part of the picture are one pattern that is not a sine wave:
// each axis of one a whole multiple of the other's (up to the third, either sign), as a
// checkerboard, a screen or a weave has them (the product of two sets of stripes: its
// peaks mirrored about an axis and their odd harmonics) and bars with sharp edges (their
// harmonics).
bool MultipleOf(const WaveFrequency& a, const WaveFrequency& b) {
  for (int m = -kObjectHarmonics; m <= kObjectHarmonics; ++m)
    for (int n = -kObjectHarmonics; n <= kObjectHarmonics; ++n) {
      if (m == 0 || n == 0 || (m == n && (m == 1 || m == -1))) continue;
      if (std::fabs(m * a.cyclesX - b.cyclesX) < kObjectCycles &&
          std::fabs(n * a.cyclesY - b.cyclesY) < kObjectCycles)
        return true;
    }
  return false;
}

bool OnePattern(const WaveFrequency& a, const WaveFrequency& b) {
  return MultipleOf(a, b) || MultipleOf(b, a);
}

}  // namespace

int WaveRemover::LeaveObjects(const WavePlane& plane, int count, WaveReport* reports) {
  // Interference is a sine wave: where another of the plane's peaks stands over a regional
  // wave's tiles and makes one pattern with it, the pattern is an object's (a grille, a
  // screen, a test card's checkerboard), and neither is taken in a region.
  bool object[kMaxWaves] = {};
  for (int k = 0; k < count; ++k) {
    if (!reports[k].region.removed) continue;
    for (int j = 0; j < count; ++j) {
      if (j == k || (reports[j].verdict == WaveVerdict::Removed && !reports[j].region.removed) ||
          !OnePattern(frame_[k], frame_[j]))
        continue;
      regionMap_.Measure(plane, frame_[j], workspace_.columnCoord.data(), workspace_.rowCoord.data());
      if (regionMap_.MeanAmplitude(regions_[k].tiles) >= kObjectPartnerShare * regions_[k].insideAmplitude)
        object[k] = object[j] = true;
    }
  }
  int left = 0;
  for (int k = 0; k < count; ++k) {
    WaveReport& r = reports[k];
    if (!object[k]) continue;
    if (r.region.removed) ++left;
    r.region.removed = false;
    r.verdict = WaveVerdict::PictureObject;
  }
  return left;
}

void WaveRemover::LocalGains(const WavePlane& plane, const WaveFrequency& wave) {
  const int width = taper_.x1 - taper_.x0, height = taper_.y1 - taper_.y0;
  cellsX_ = (width + kGainCellWidth - 1) / kGainCellWidth;
  cellsY_ = (height + kGainCellHeight - 1) / kGainCellHeight;
  const size_t count = static_cast<size_t>(cellsX_) * cellsY_;
  std::fill(gains_.begin(), gains_.begin() + count, 1.0);
  // A cell must hold a few of the wave's cycles, or the picture's own level and slope
  // would pass for the wave.
  const double cyclesInCell = std::fabs(wave.cyclesX) * kGainCellWidth / plane.width +
                              std::fabs(wave.cyclesY) * kGainCellHeight / plane.height;
  if (cyclesInCell < kGainCellCycles) return;
  std::fill(cells_.begin(), cells_.begin() + count, GainCell{});
  double* w = waveRow_.data();
  double* weight = taperRow_.data();
  const WaveWorkspace::Carrying& carrying = workspace_.carrying;
  for (int y = taper_.y0 + kGainRowStep / 2; y < taper_.y1; y += kGainRowStep) {
    if (!carrying.Row(y) || !taper_.Row(y, weight)) continue;
    envelope_.Row(y, taper_.x0, taper_.x1, w);
    const uint16_t* row = plane.base + y * plane.pitch;
    GainCell* line = cells_.data() + static_cast<size_t>((y - taper_.y0) / kGainCellHeight) * cellsX_;
    for (int x = taper_.x0; x < taper_.x1; ++x) {
      if (weight[x] == 0.0 || !carrying.Sample(row[x])) continue;
      GainCell& c = line[(x - taper_.x0) / kGainCellWidth];
      const double v = weight[x] * w[x], d = row[x];
      c.n += 1.0;
      c.w += v;
      c.d += d;
      c.ww += v * v;
      c.dw += d * v;
    }
  }
  for (size_t i = 0; i < count; ++i) {
    const GainCell& c = cells_[i];
    if (c.n < 0.5 * kGainCellWidth * kGainCellHeight / kGainRowStep) continue;
    const double ww = c.ww - c.w * c.w / c.n, dw = c.dw - c.d * c.w / c.n;
    // Where the fitted wave is faint the cell says nothing of it: the envelope stands.
    if (ww <= kGainFaintWave * c.n) continue;
    gains_[i] = std::clamp(dw / ww, 0.0, kGainMost);
  }
}

void WaveRemover::GainRow(int y, double* weight) {
  // Bilinear between the cells' centres, held at the outer ones: first down the rows for
  // each column of cells, then along the row.
  const double gy = std::clamp((y - taper_.y0 + 0.5) / kGainCellHeight - 0.5, 0.0, cellsY_ - 1.0);
  const int iy = std::min(static_cast<int>(gy), std::max(cellsY_ - 2, 0));
  const int jy = std::min(iy + 1, cellsY_ - 1);
  const double fy = gy - iy;
  double* column = gainRow_.data();
  for (int cx = 0; cx < cellsX_; ++cx)
    column[cx] = gains_[iy * cellsX_ + cx] * (1 - fy) + gains_[jy * cellsX_ + cx] * fy;
  for (int x = taper_.x0; x < taper_.x1; ++x) {
    const double gx = std::clamp((x - taper_.x0 + 0.5) / kGainCellWidth - 0.5, 0.0, cellsX_ - 1.0);
    const int ix = std::min(static_cast<int>(gx), std::max(cellsX_ - 2, 0));
    const int jx = std::min(ix + 1, cellsX_ - 1);
    const double fx = gx - ix;
    weight[x] *= column[ix] * (1 - fx) + column[jx] * fx;
  }
}

void WaveRemover::SubtractRegion(const WavePlane& plane, int k, WaveReport& report) {
  const RegionFinding& f = regions_[k];
  // The envelope is fitted where the taper reaches: elsewhere it would be multiplied by
  // nothing.
  if (!taper_.Set(DilateTiles(f.tiles, regionMap_.X().Count(), regionMap_.Y().Count()), regionMap_.X(),
                  regionMap_.Y()) ||
      !envelope_.Fit(plane, f.frequency, taper_.x0, taper_.x1, taper_.y0, taper_.y1)) {
    report.region.removed = false;
    report.verdict = WaveVerdict::Singular;
    return;
  }
  report.frequency = f.frequency;
  report.amplitude = f.insideAmplitude;
  report.region.x0 = taper_.x0;
  report.region.x1 = taper_.x1;
  report.region.y0 = taper_.y0;
  report.region.y1 = taper_.y1;
  LocalGains(plane, f.frequency);
  const WaveWorkspace::Carrying& carrying = workspace_.carrying;
  // Within the clip levels, as SubtractWaves.
  const double top = carrying.on ? carrying.high + 0.5 : MaxSample(plane.bits) + 0.5;
  const double bottom = carrying.on ? carrying.low : 0.0;
  double* wave = waveRow_.data();
  double* weight = taperRow_.data();
  for (int y = taper_.y0; y < taper_.y1; ++y) {
    if (!carrying.Row(y) || !taper_.Row(y, weight)) continue;
    envelope_.Row(y, taper_.x0, taper_.x1, wave);
    GainRow(y, weight);
    uint16_t* dst = plane.base + y * plane.pitch;
    // Where the taper is zero the sample keeps its value, whatever the envelope says.
    for (int x = taper_.x0; x < taper_.x1; ++x) {
      double v = dst[x] - weight[x] * wave[x] + 0.5;
      v = v > bottom ? v : bottom;
      v = v < top ? v : top;
      const uint16_t out = static_cast<uint16_t>(static_cast<int>(v));
      dst[x] = weight[x] == 0.0 || !carrying.Sample(dst[x]) ? dst[x] : out;
    }
  }
}

WaveFrequency FieldFrequency(const WaveFrequency& frame, int frameHeight, int fieldHeight) {
  // Row r of the field is row 2r + parity of the frame: its phase advances twice as fast
  // per row, over fieldHeight rows.
  return WaveFrequency{frame.cyclesX, frame.cyclesY * 2.0 * fieldHeight / frameHeight};
}

bool WaveRemover::ProcessView(const WavePlane& plane, const WaveFrequency* clip, int count,
                              WaveReport* reports, const WaveNeighbours& neighbours) {
  neighboursReady_ = false;
  return ProcessOne(plane, clip, count, reports, neighbours, WaveGate(), 0);
}

bool WaveRemover::ProcessOne(const WavePlane& plane, const WaveFrequency* clip, int count,
                             WaveReport* reports, const WaveNeighbours& neighbours, const WaveGate& gate,
                             int view) {
  if (!IsBuilt() || count <= 0) return false;
  if (count > workspace_.maxWaves) {
    for (int k = 0; k < count; ++k)
      reports[k] = WaveReport{clip[k], 0.0, 0.0, 0.0, 0, WaveVerdict::PlaneTooSmall};
    return false;
  }
  RefinePlaneWaves(workspace_, plane, clip, count, false, frame_);
  int accepted = FitWaves(workspace_, plane, frame_, count, reports);
  int regional = FindRegions(plane, count, reports, neighbours);
  if (accepted == 0 && regional == 0) return false;
  if (gate.admit) {
    if (!gate.admit(gate.context, view, reports, count)) return false;
    accepted = regional = 0;
    for (int k = 0; k < count; ++k) {
      if (reports[k].verdict != WaveVerdict::Removed) reports[k].region.removed = false;
      if (reports[k].verdict == WaveVerdict::Removed) ++(reports[k].region.removed ? regional : accepted);
    }
    if (accepted == 0 && regional == 0) return false;
  }
  if (regional == 0) {
    SubtractWaves(workspace_, plane, count, reports);
    return true;
  }
  // The waves across the plane first, from the joint fit; then each regional wave, its
  // envelope fitted to what they left.
  WaveReport across[kMaxWaves];
  bool anyAcross = false;
  for (int k = 0; k < count; ++k) {
    across[k] = reports[k];
    if (reports[k].region.removed) across[k].verdict = WaveVerdict::NotAcrossPicture;
    anyAcross = anyAcross || across[k].verdict == WaveVerdict::Removed;
  }
  if (anyAcross) SubtractWaves(workspace_, plane, count, across);
  bool written = anyAcross;
  for (int k = 0; k < count; ++k)
    if (reports[k].region.removed) {
      SubtractRegion(plane, k, reports[k]);
      written = written || reports[k].region.removed;
    }
  return written;
}

bool WaveRemover::Process(const WavePlane& whole, const WaveFrequency* clip, int count, bool fields,
                          WaveReport* reports, const WaveNeighbours& neighbours, const WaveGate& gate) {
  neighboursReady_ = false;
  if (!IsBuilt() || count <= 0) return false;
  const int views = fields ? 2 : 1;
  if (!workspace_.Fits(whole, 0)) {
    for (int k = 0; k < views * count; ++k)
      reports[k] = WaveReport{clip[k % count], 0.0, 0.0, 0.0, 0, WaveVerdict::PlaneTooSmall};
    return false;
  }
  const WaveSupport s = support_.Find(whole, fields);
  const int width = s.x1 - s.x0, height = s.y1 - s.y0;
  if (width < kMinWavePlaneSize || height < kMinWavePlaneSize || !(s.share > 0.0)) {
    for (int k = 0; k < views * count; ++k) {
      reports[k] = WaveReport{clip[k % count], 0.0, 0.0, 0.0, 0, WaveVerdict::NoSupport};
      reports[k].support = s;
    }
    return false;
  }
  if (count > kMaxWaves) return fields ? false : ProcessOne(whole, clip, count, reports, neighbours, gate, 0);
  // The fit and the writing on the active picture alone, its frequencies in its own cycles.
  const WavePlane plane{whole.base + s.y0 * whole.pitch + s.x0, width, height, whole.pitch, whole.bits};
  const double sx = double(width) / whole.width, sy = double(height) / whole.height;
  WaveFrequency inner[kMaxWaves];
  for (int k = 0; k < count; ++k) inner[k] = WaveFrequency{clip[k].cyclesX * sx, clip[k].cyclesY * sy};
  WaveNeighbours near = neighbours;
  near.count = std::min(neighbours.count, kMaxNeighbours);
  for (int i = 0; i < near.count; ++i) {
    const WavePlane& n = neighbours.planes[i];
    supportNeighbours_[i] = n.width == whole.width && n.height == whole.height
                                ? WavePlane{n.base + s.y0 * n.pitch + s.x0, width, height, n.pitch, n.bits}
                                : n;
  }
  near.planes = supportNeighbours_;
  const bool written = ProcessSupported(plane, s, inner, count, fields, reports, near, gate);
  workspace_.carrying = WaveWorkspace::Carrying();
  // Back in the whole plane's terms (a field's rows, with fields).
  for (int v = 0; v < views; ++v)
    for (int k = 0; k < count; ++k) {
      WaveReport& r = reports[v * count + k];
      const double rows = fields ? double((whole.height - v + 1) / 2) / ((height - v + 1) / 2) : 1.0 / sy;
      r.frequency = WaveFrequency{r.frequency.cyclesX / sx, r.frequency.cyclesY * rows};
      if (r.region.removed) {
        const int top = fields ? s.y0 / 2 : s.y0;
        r.region.x0 += s.x0;
        r.region.x1 += s.x0;
        r.region.y0 += top;
        r.region.y1 += top;
      }
      r.support = s;
    }
  return written;
}

bool WaveRemover::ProcessSupported(const WavePlane& plane, const WaveSupport& s, const WaveFrequency* clip,
                                   int count, bool fields, WaveReport* reports,
                                   const WaveNeighbours& neighbours, const WaveGate& gate) {
  WaveWorkspace::Carrying& carrying = workspace_.carrying;
  carrying = WaveWorkspace::Carrying();
  carrying.on = s.Masks();
  carrying.low = s.low;
  carrying.high = s.high;
  carrying.deadRows = support_.DeadRows() + s.y0;
  if (s.clips) {
    // Blocks of two of the longest wave's wavelengths hold crests and troughs alike.
    double longest = 0.0;
    for (int k = 0; k < count; ++k)
      longest = std::max(longest, 1.0 / std::hypot(clip[k].cyclesX / plane.width, clip[k].cyclesY / plane.height));
    const int size = static_cast<int>(
        std::clamp(std::ceil(kHeldBlockWavelengths * longest), double(WaveSupportFinder::kMinBlock), kMostHeldBlock));
    carrying.blocksX = support_.HoldBlocks(plane, s, size);
    carrying.heldBlocks = support_.HeldBlocks();
    carrying.blockSize = size;
  }
  if (!fields) return ProcessOne(plane, clip, count, reports, neighbours, gate, 0);
  if (count > kMaxWaves) return false;
  bool written = false;
  WaveFrequency fieldClip[kMaxWaves];
  for (int parity = 0; parity < 2; ++parity) {
    const WavePlane field = FieldOf(plane, parity);
    for (int k = 0; k < count; ++k) fieldClip[k] = FieldFrequency(clip[k], plane.height, field.height);
    WaveNeighbours fieldNeighbours = neighbours;
    fieldNeighbours.count = std::min(neighbours.count, kMaxNeighbours);
    for (int i = 0; i < fieldNeighbours.count; ++i)
      fieldNeighbours_[i] = FieldOf(neighbours.planes[i], parity);
    fieldNeighbours.planes = fieldNeighbours_;
    carrying.rowStep = 2;
    carrying.rowOffset = parity;
    if (ProcessOne(field, fieldClip, count, reports + parity * count, fieldNeighbours, gate, parity))
      written = true;
  }
  return written;
}

}  // namespace zelkor
