#include "filters/wave/wave_region.h"

#include <algorithm>
#include <cmath>

namespace zelkor {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr int kMaxTilesX = 8, kMaxTilesY = 6;
// Columns between exact phases in the map's tables.
constexpr int kPhaseAnchor = 32;
// Samples per tile along an axis at least, so that a tile still holds a few cycles.
constexpr int kMinTileSpacing = 32;
// The ring: this many frequencies this many tile bins (cycles per tile) from the wave.
constexpr int kRingProbes = 4;
// And the wave's second harmonic, last: picture texture with sharp edges (rulers, bricks,
// stripes) has one locked to it, a sine wave has none.
constexpr int kHarmonicProbe = 1 + kRingProbes;
// And one as far out along the wave's own direction: the edges of picture detail (bars,
// stripes, lines) spread their power along that line, a sine wave does not.
constexpr int kRadialProbe = 2 + kRingProbes;
constexpr int kProbes = 3 + kRingProbes;
constexpr double kRingBins = 2.5;
// Seeds stand this far (power) above the ring's median, growth needs this much.
const double kSeedProminence = std::pow(10.0, 1.2);
const double kGrowProminence = std::pow(10.0, 0.6);
// A seed's amplitude at least, in 8-bit grey levels.
constexpr double kSeedAmplitude8 = 1.0;
// How far a tile's phase may stray from the plane and still join the region.
constexpr double kGrowPhase = 0.5;
// Acceptance from one frame: tiles at least, the phase spread at most (radians), and the
// wave this much weaker outside the region than in it. Picture texture that looks like a
// wave (test cards, stripes that move with the picture) measured 0.104 rad on 10 tiles,
// 0.118 on 11, or stood as strong outside its region as in it; interference regions
// 0.03 to 0.08 rad with an outside share under 0.1.
constexpr int kMinRegionTiles = 9;
constexpr double kMaxPhaseRms = 0.09;
// Where the frames show that the wave stays on the screen while the picture moves.
constexpr double kMaxLoosePhaseRms = 0.15;
constexpr double kMaxOutsideShare = 0.3;
constexpr double kMaxHarmonicLock = 0.5;
// Where the frames cannot show that the wave does not move with the picture (a still
// shot), the region must be larger, or its phase purer.
constexpr int kMinStillRegionTiles = 12;
constexpr double kMaxStillPhaseRms = 0.05;
// A wave that holds across the picture is taken as regional only when its region is
// smaller than this share of the map and the wave is this much weaker outside it.
constexpr double kPartialShare = 0.8;
constexpr double kOutsideRatio = 0.3;

// A tile's phase is as sure as its amplitude stands above the noise: weights go with power.
double Weight(double amplitude) { return amplitude * amplitude; }

double WrapPhase(double a) { return std::remainder(a, kTwoPi); }

WaveFrequency Probe(const WaveFrequency& wave, const TileAxis& x, const TileAxis& y, int p) {
  if (p == 0) return wave;
  if (p == kHarmonicProbe) return WaveFrequency{2.0 * wave.cyclesX, 2.0 * wave.cyclesY};
  // A tile bin: one cycle per tile, (count + 1) / 2 cycles of the plane.
  const double binX = (x.Count() + 1) / 2.0, binY = (y.Count() + 1) / 2.0;
  if (p == kRadialProbe) {
    const double bu = wave.cyclesX / binX, bv = wave.cyclesY / binY, n = std::hypot(bu, bv);
    if (!(n > 0.0)) return wave;
    return WaveFrequency{wave.cyclesX + kRingBins * binX * bu / n, wave.cyclesY + kRingBins * binY * bv / n};
  }
  // Between the axes, where neither the wave nor a picture edge along an axis lies.
  const double angle = (p - 0.5) * kTwoPi / kRingProbes;
  return WaveFrequency{wave.cyclesX + kRingBins * binX * std::cos(angle),
                       wave.cyclesY + kRingBins * binY * std::sin(angle)};
}

}  // namespace

TileAxis WaveRegionMap::AxisX(int width) {
  return TileAxis(std::clamp(width / kMinTileSpacing, 2, kMaxTilesX), width);
}
TileAxis WaveRegionMap::AxisY(int height) {
  return TileAxis(std::clamp(height / kMinTileSpacing, 2, kMaxTilesY), height);
}

bool WaveRegionMap::Usable(const WavePlane& plane) {
  return plane.width >= 4 * kMinTileSpacing && plane.height >= 4 * kMinTileSpacing;
}

bool WaveRegionMap::Resolves(const WavePlane& plane, const WaveFrequency& wave) {
  // In tile bins (one cycle per tile): the ring around the wave must stay clear of the
  // picture's own shading and gradients near no frequency at all.
  const double binX = (AxisX(plane.width).Count() + 1) / 2.0, binY = (AxisY(plane.height).Count() + 1) / 2.0;
  return std::hypot(wave.cyclesX / binX, wave.cyclesY / binY) >= kRingBins + 1.0;
}

void WaveRegionMap::Build(int maxWidth, int maxHeight) {
  const TileAxis x = AxisX(maxWidth);
  spanStride_ = (x.Hi(0) - x.Lo(0) + 2 + 15) / 16 * 16;
  columnTables_.assign(static_cast<size_t>(kProbes) * kMaxTilesX * 2 * spanStride_, 0.0f);
  rowStride_ = AxisY(maxHeight).Hi(0) - AxisY(maxHeight).Lo(0) + 2;
  row_.assign(maxWidth, 0.0f);
  phase_.assign(maxWidth, Complex());
  windowX_.assign(static_cast<size_t>(kMaxTilesX) * spanStride_, 0.0);
  windowY_.assign(static_cast<size_t>(kMaxTilesY) * rowStride_, 0.0);
  transforms_.assign(static_cast<size_t>(kProbes) * kMaxRegionTiles, Complex());
  width_ = height_ = 0;
}

void WaveRegionMap::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  x_ = AxisX(width);
  y_ = AxisY(height);
  for (int i = 0; i < x_.Count(); ++i) {
    sumX_[i] = 0.0;
    for (int c = x_.Lo(i); c < std::min(x_.Hi(i), x_.Lo(i) + spanStride_); ++c)
      sumX_[i] += windowX_[static_cast<size_t>(i) * spanStride_ + c - x_.Lo(i)] = x_.Window(i, c);
  }
  for (int j = 0; j < y_.Count(); ++j) {
    sumY_[j] = 0.0;
    for (int y = y_.Lo(j); y < std::min(y_.Hi(j), y_.Lo(j) + rowStride_); ++y)
      sumY_[j] += windowY_[static_cast<size_t>(j) * rowStride_ + y - y_.Lo(j)] = y_.Window(j, y);
  }
}

void WaveRegionMap::Measure(const WavePlane& plane, const WaveFrequency& wave, const double* columnCoord,
                            const double* rowCoord) {
  SetSize(plane.width, plane.height);
  int all[kProbes];
  for (int p = 0; p < kProbes; ++p) all[p] = p;
  Transforms(plane, wave, columnCoord, rowCoord, all, kProbes, 0, plane.height, transforms_.data());
}

void WaveRegionMap::MeasureNear(const WavePlane& plane, const WaveFrequency& wave, const double* columnCoord,
                                const double* rowCoord, TileSet rows, Complex* tiles) {
  static_assert(kNearProbes == 3 && kRingProbes == 4, "the wave, then two opposite probes of the ring");
  int first = y_.Count(), last = -1;
  for (int j = 0; j < y_.Count(); ++j)
    for (int i = 0; i < x_.Count(); ++i)
      if (HasTile(rows, x_.Count(), i, j)) {
        first = std::min(first, j);
        last = std::max(last, j);
      }
  if (last < 0) return;
  const int near[kNearProbes] = {0, 1, 3};
  Transforms(plane, wave, columnCoord, rowCoord, near, kNearProbes, y_.Lo(first), y_.Hi(last), tiles);
}

void WaveRegionMap::Transforms(const WavePlane& plane, const WaveFrequency& wave, const double* columnCoord,
                               const double* rowCoord, const int* ids, int probes, int firstRow, int endRow,
                               Complex* out) {
  const int nx = x_.Count(), ny = y_.Count();
  // A plane narrower than the one the tables were sized for has shorter spans.
  const int stride = spanStride_;
  for (int p = 0; p < probes; ++p) {
    const WaveFrequency f = Probe(wave, x_, y_, ids[p]);
    // The phase along the row by steps of one column, taken afresh every kPhaseAnchor
    // columns so that the steps cannot drift (the map only measures; nothing is
    // subtracted with these tables).
    const Complex step = std::polar(1.0, -kTwoPi * f.cyclesX / plane.width);
    Complex e;
    for (int c = 0; c < plane.width; ++c) {
      e = c % kPhaseAnchor == 0 ? std::polar(1.0, -kTwoPi * f.cyclesX * columnCoord[c]) : e * step;
      phase_[c] = e;
    }
    for (int i = 0; i < nx; ++i) {
      float* re = &columnTables_[((static_cast<size_t>(p) * kMaxTilesX + i) * 2) * stride];
      float* im = re + stride;
      const int lo = x_.Lo(i), hi = std::min(x_.Hi(i), lo + stride);
      const double* w = &windowX_[static_cast<size_t>(i) * stride];
      for (int c = lo; c < hi; ++c) {
        re[c - lo] = static_cast<float>(w[c - lo] * phase_[c].real());
        im[c - lo] = static_cast<float>(w[c - lo] * phase_[c].imag());
      }
    }
  }
  std::fill(out, out + static_cast<size_t>(probes) * nx * ny, Complex());
  // Each probe's phase down the rows, by steps anchored like the columns'.
  Complex rowPhase[kProbes], rowStep[kProbes];
  double cyclesY[kProbes];
  for (int p = 0; p < probes; ++p) {
    cyclesY[p] = Probe(wave, x_, y_, ids[p]).cyclesY;
    rowStep[p] = std::polar(1.0, -kTwoPi * cyclesY[p] / plane.height);
  }
  float* row = row_.data();
  for (int y = firstRow; y < endRow; ++y) {
    for (int p = 0; p < probes; ++p)
      rowPhase[p] = (y - firstRow) % kPhaseAnchor == 0 ? std::polar(1.0, -kTwoPi * cyclesY[p] * rowCoord[y])
                                                       : rowPhase[p] * rowStep[p];
    int rowsHere[3], count = 0;
    double weights[3];
    for (int j = 0; j < ny && count < 3; ++j) {
      const double w =
          y >= y_.Lo(j) && y < y_.Hi(j) ? windowY_[static_cast<size_t>(j) * rowStride_ + y - y_.Lo(j)] : 0.0;
      if (w > 0.0) {
        rowsHere[count] = j;
        weights[count++] = w;
      }
    }
    if (count == 0) continue;
    const uint16_t* src = plane.base + y * plane.pitch;
    for (int c = 0; c < plane.width; ++c) row[c] = src[c];
    auto add = [&](int p, int i, float sr, float si) {
      const Complex rowSum = rowPhase[p] * Complex(sr, si);
      for (int k = 0; k < count; ++k)
        out[(static_cast<size_t>(p) * ny + rowsHere[k]) * nx + i] += weights[k] * rowSum;
    };
    for (int i = 0; i < nx; ++i) {
      const int lo = x_.Lo(i), n = std::min(x_.Hi(i), lo + stride) - lo;
      const float* s = row + lo;
      // Two probes a pass: each sample is loaded once for both.
      int p = 0;
      for (; p + 1 < probes; p += 2) {
        const float* re0 = &columnTables_[((static_cast<size_t>(p) * kMaxTilesX + i) * 2) * stride];
        const float* im0 = re0 + stride;
        const float* re1 = &columnTables_[((static_cast<size_t>(p + 1) * kMaxTilesX + i) * 2) * stride];
        const float* im1 = re1 + stride;
        float sr0 = 0.0f, si0 = 0.0f, sr1 = 0.0f, si1 = 0.0f;
        for (int c = 0; c < n; ++c) {
          sr0 += re0[c] * s[c];
          si0 += im0[c] * s[c];
          sr1 += re1[c] * s[c];
          si1 += im1[c] * s[c];
        }
        add(p, i, sr0, si0);
        add(p + 1, i, sr1, si1);
      }
      for (; p < probes; ++p) {
        const float* re = &columnTables_[((static_cast<size_t>(p) * kMaxTilesX + i) * 2) * stride];
        const float* im = re + stride;
        float sr = 0.0f, si = 0.0f;
        for (int c = 0; c < n; ++c) {
          sr += re[c] * s[c];
          si += im[c] * s[c];
        }
        add(p, i, sr, si);
      }
    }
  }
}

RegionFinding WaveRegionMap::Find(const WavePlane& plane, const WaveFrequency& wave) const {
  RegionFinding f;
  f.frequency = wave;
  const int nx = x_.Count(), ny = y_.Count(), tiles = nx * ny;
  double amplitude[kMaxRegionTiles], prominence[kMaxRegionTiles];
  double centreX[kMaxRegionTiles], centreY[kMaxRegionTiles], ringMedian[kMaxRegionTiles];
  for (int j = 0; j < ny; ++j) {
    const double sumY = sumY_[j];
    for (int i = 0; i < nx; ++i) {
      const double sumX = sumX_[i];
      const int t = j * nx + i;
      amplitude[t] = 2.0 * std::abs(transforms_[t]) / std::max(1e-9, sumX * sumY);
      double ring[kRingProbes];
      for (int p = 1; p <= kRingProbes; ++p)
        ring[p - 1] = std::norm(transforms_[(static_cast<size_t>(p) * ny + j) * nx + i]);
      std::sort(ring, ring + kRingProbes);
      const double median = std::max(0.5 * (ring[kRingProbes / 2 - 1] + ring[kRingProbes / 2]),
                                     std::norm(transforms_[static_cast<size_t>(kRadialProbe) * tiles + t]));
      ringMedian[t] = median;
      const double power = std::norm(transforms_[t]);
      prominence[t] = median > 0.0 ? power / median : (power > 0.0 ? 1e30 : 0.0);
      centreX[t] = (x_.Centre(i) - 0.5 * plane.width) / plane.width;
      centreY[t] = (y_.Centre(j) - 0.5 * plane.height) / plane.height;
    }
  }
  const double minAmplitude = kSeedAmplitude8 * std::ldexp(1.0, plane.bits - 8);
  TileSet seeds = 0;
  for (int t = 0; t < tiles; ++t)
    if (prominence[t] >= kSeedProminence && amplitude[t] >= minAmplitude) seeds |= TileSet{1} << t;
  if (seeds == 0) return f;

  // The largest 4-connected group of seeds (the strongest on a tie).
  auto grow = [&](TileSet from, auto admits) {
    TileSet set = from, frontier = from;
    while (frontier) {
      TileSet next = 0;
      for (int t = 0; t < tiles; ++t) {
        if (!((frontier >> t) & 1u)) continue;
        const int i = t % nx, j = t / nx;
        const int around[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
        for (const auto& n : around) {
          if (n[0] < 0 || n[0] >= nx || n[1] < 0 || n[1] >= ny) continue;
          const int u = n[1] * nx + n[0];
          if (!((set >> u) & 1u) && admits(u)) next |= TileSet{1} << u;
        }
      }
      set |= next;
      frontier = next;
    }
    return set;
  };
  TileSet best = 0, left = seeds;
  double bestWeight = -1.0;
  while (left) {
    const int first = __builtin_ctzll(left);
    const TileSet group = grow(TileSet{1} << first, [&](int u) { return ((seeds >> u) & 1u) != 0; });
    left &= ~group;
    double weight = 0.0;
    for (int t = 0; t < tiles; ++t)
      if ((group >> t) & 1u) weight += amplitude[t];
    if (TileCount(group) > TileCount(best) || (TileCount(group) == TileCount(best) && weight > bestWeight)) {
      best = group;
      bestWeight = weight;
    }
  }
  f.seeds = TileCount(best);

  // The phase plane of the group: its slopes from the phase steps between neighbours,
  // which stay small even where the whole plane turns by more than a cycle.
  Complex stepX, stepY;
  for (int t = 0; t < tiles; ++t) {
    if (!((best >> t) & 1u)) continue;
    const int i = t % nx, j = t / nx;
    if (i + 1 < nx && ((best >> (t + 1)) & 1u)) stepX += transforms_[t + 1] * std::conj(transforms_[t]);
    if (j + 1 < ny && ((best >> (t + nx)) & 1u)) stepY += transforms_[t + nx] * std::conj(transforms_[t]);
  }
  double slopeX = std::abs(stepX) > 0.0 ? std::arg(stepX) / (x_.Hop() / plane.width) : 0.0;
  double slopeY = std::abs(stepY) > 0.0 ? std::arg(stepY) / (y_.Hop() / plane.height) : 0.0;
  auto residual = [&](int t, double offset) {
    const double a = slopeX * centreX[t] + slopeY * centreY[t] + offset;
    return WrapPhase(std::arg(transforms_[t]) - a);
  };
  Complex mean;
  for (int t = 0; t < tiles; ++t)
    if ((best >> t) & 1u) mean += std::polar(std::abs(transforms_[t]), residual(t, 0.0));
  double offset = std::arg(mean);

  const TileSet region = grow(best, [&](int u) {
    return prominence[u] >= kGrowProminence && amplitude[u] >= 0.5 * minAmplitude &&
           std::fabs(residual(u, offset)) <= kGrowPhase;
  });

  // The plane refitted to the whole region, weighted by amplitude, and the spread around it.
  double m[3][3] = {}, v[3] = {};
  for (int t = 0; t < tiles; ++t) {
    if (!((region >> t) & 1u)) continue;
    const double b[3] = {1.0, centreX[t], centreY[t]}, r = residual(t, offset), w = Weight(amplitude[t]);
    for (int a = 0; a < 3; ++a) {
      v[a] += w * b[a] * r;
      for (int c = 0; c < 3; ++c) m[a][c] += w * b[a] * b[c];
    }
  }
  // Cramer's rule on the 3 x 3 system; a degenerate region (one row or column of tiles)
  // keeps the slopes it has along the missing axis.
  auto det3 = [](const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double d = det3(m);
  double fit[3] = {0.0, 0.0, 0.0};
  if (std::fabs(d) > 1e-12 * std::max(1.0, m[0][0] * m[0][0] * m[0][0])) {
    for (int k = 0; k < 3; ++k) {
      double mk[3][3];
      for (int a = 0; a < 3; ++a)
        for (int c = 0; c < 3; ++c) mk[a][c] = c == k ? v[a] : m[a][c];
      fit[k] = det3(mk) / d;
    }
  } else if (m[0][0] > 0.0) {
    fit[0] = v[0] / m[0][0];
  }
  double spread = 0.0, weights = 0.0, inside = 0.0, outside = 0.0;
  int outsideTiles = 0;
  for (int t = 0; t < tiles; ++t) {
    if (!((region >> t) & 1u)) {
      outside += amplitude[t];
      ++outsideTiles;
      continue;
    }
    const double r = WrapPhase(residual(t, offset) - fit[0] - fit[1] * centreX[t] - fit[2] * centreY[t]);
    spread += Weight(amplitude[t]) * r * r;
    weights += Weight(amplitude[t]);
    inside += amplitude[t];
  }
  slopeX += fit[1];
  slopeY += fit[2];
  f.tiles = region;
  f.count = TileCount(region);
  f.phaseRms = weights > 0.0 ? std::sqrt(spread / weights) : 0.0;
  f.insideAmplitude = f.count > 0 ? inside / f.count : 0.0;
  f.outsideAmplitude = outsideTiles > 0 ? outside / outsideTiles : 0.0;
  // A phase that turns by slope radians per plane is a frequency off by slope / 2 pi cycles.
  const double du = std::clamp(slopeX / kTwoPi, -1.0, 1.0), dv = std::clamp(slopeY / kTwoPi, -1.0, 1.0);
  f.frequency = WaveFrequency{wave.cyclesX + du, wave.cyclesY + dv};
  // The harmonic: where it stands out of the ring, its phase against twice the wave's.
  Complex locked;
  double harmonicSum = 0.0;
  int harmonicTiles = 0;
  for (int t = 0; t < tiles; ++t) {
    if (!((region >> t) & 1u)) continue;
    const Complex h = transforms_[static_cast<size_t>(kHarmonicProbe) * tiles + t];
    const Complex w = transforms_[t];
    if (std::norm(h) >= kSeedProminence * ringMedian[t]) ++harmonicTiles;
    if (std::abs(w) > 0.0) locked += h * std::conj(w * w) / std::norm(w);
    harmonicSum += std::abs(h);
  }
  f.harmonicTiles = harmonicTiles;
  f.harmonicLock = harmonicSum > 0.0 ? std::abs(locked) / harmonicSum : 0.0;
  return f;
}

double WaveRegionMap::MeanAmplitude(TileSet tiles) const {
  const int nx = x_.Count(), ny = y_.Count();
  double sum = 0.0;
  int count = 0;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int t = j * nx + i;
      if (!((tiles >> t) & 1u)) continue;
      sum += 2.0 * std::abs(transforms_[t]) / std::max(1e-9, sumX_[i] * sumY_[j]);
      ++count;
    }
  return count > 0 ? sum / count : 0.0;
}

bool RegionHolds(const RegionFinding& f, int mapTiles) {
  (void)mapTiles;
  const bool texture = f.harmonicTiles >= std::max(2, f.count / 4) && f.harmonicLock >= kMaxHarmonicLock;
  return f.count >= kMinRegionTiles && f.phaseRms <= kMaxPhaseRms &&
         f.outsideAmplitude <= kMaxOutsideShare * f.insideAmplitude && !texture;
}

bool RegionHoldsLoosely(const RegionFinding& f, int mapTiles) {
  RegionFinding looser = f;
  looser.phaseRms = f.phaseRms <= kMaxLoosePhaseRms ? 0.0 : f.phaseRms;
  return RegionHolds(looser, mapTiles);
}

bool RegionHoldsStill(const RegionFinding& f, int mapTiles) {
  return RegionHolds(f, mapTiles) && (f.count >= kMinStillRegionTiles || f.phaseRms <= kMaxStillPhaseRms);
}

bool RegionClearlySmaller(const RegionFinding& f, int mapTiles) {
  return f.count < kPartialShare * mapTiles && f.outsideAmplitude < kOutsideRatio * f.insideAmplitude;
}

}  // namespace zelkor
