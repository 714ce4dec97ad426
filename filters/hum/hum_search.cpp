#include "filters/hum/hum_search.h"

#include <algorithm>
#include <cmath>

#include "core/normal_equations.h"

namespace zelkor {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
// A frame's strip profiles jump by more than this many times the window's median change
// (and by more than kCutLevels8 levels of an 8-bit picture): a scene cut.
constexpr double kCutFactor = 6.0;
constexpr double kCutLevels8 = 4.0;
// A shot's rows keep a polynomial of this order in time: a long shot bends, a short one
// only drifts, a shot of a few frames keeps its level.
int ShotOrder(int frames) { return frames >= 36 ? 2 : frames >= 6 ? 1 : 0; }
// Given cycles are searched this far around; a given rate this far.
constexpr double kGivenCyclesReach = 0.3;
constexpr double kGivenRateReach = 0.0075;
// The gain terms must add this share of what the fit explains, and no gain hum goes
// beyond this modulation depth.
constexpr double kGainShare = 0.02;
// Grid steps of cycles between two peaks that are two bands, not one.
constexpr int kHumApartCycles = 3;
constexpr double kMaxGain = 0.5;
// A quick look fits no hum that explains less than this share of what moves on its own.
constexpr double kHumQuickShare = 0.25;
// Times a refinement step may be taken again while its peak lies at its edge.
constexpr int kHumRefineRepeats = 4;
// A strip's phase is as sure as its hum stands above what else moves in it: the phase
// allowed grows by this many radians per unit of the strip's residual over its hum
// (square roots of energies). A gain hum over a test card's bars measured residuals up to
// 1.5 in a clip's first windows; light at an angle, where the bands fit each strip
// closely, 0.1 to 0.5.
constexpr double kStripPhaseNoise = 0.3;

double RateAt(int j) { return -kHumMaxRate + j * kHumRateStep; }

// The vertex of the parabola through (-1, a), (0, b), (1, c), within [-1, 1].
double Vertex(double a, double b, double c) {
  const double curve = a - 2.0 * b + c;
  if (!(curve < 0.0)) return a > c ? (a > b ? -1.0 : 0.0) : (c > b ? 1.0 : 0.0);
  return std::clamp(0.5 * (a - c) / curve, -1.0, 1.0);
}

}  // namespace

HumEstimator::HumEstimator()
    : poly_(kHumWindow * 3),
      change_(kHumWindow),
      sorted_(kHumWindow),
      phasor_(kHumWindow),
      z_(kHumWindow),
      ztrend_(kHumWindow),
      rateNorm_(kHumRateGrid),
      ratePhasor_(kHumRateGrid * kHumWindow),
      scores_(kHumCycleGrid * kHumRateGrid),
      scoreSort_(kHumCycleGrid * kHumRateGrid),
      terms_(kTerms * kHumWindow * kHumMaxBins),
      data_(kHumWindow * kHumMaxBins),
      column_(kHumMaxBins),
      weights_(kHumMaxBins),
      shape_(kHumMaxBins),
      moved_(kHumWindow * kHumMaxBins),
      centres_(kHumMaxBins) {
  shotStart_.reserve(kHumWindow + 1);
  shotOrder_.reserve(kHumWindow);
}

void HumEstimator::FindShots(const HumViewSummary* const* frames, int count, int bits) {
  const int bins = usedBins_;
  for (int t = 1; t < count; ++t) {
    double sum = 0.0;
    for (int s = 0; s < kHumStrips; ++s)
      for (int b = 0; b < bins; ++b) sum += std::fabs(frames[t]->strips[s][b] - frames[t - 1]->strips[s][b]);
    change_[t] = sum;
  }
  std::copy(change_.begin() + 1, change_.begin() + count, sorted_.begin());
  const int n = count - 1;
  std::nth_element(sorted_.begin(), sorted_.begin() + n / 2, sorted_.begin() + n);
  const double median = sorted_[n / 2];
  const double floor = kCutLevels8 * (1 << (bits - 8)) * kHumStrips * usedBins_;
  const double threshold = std::max(floor, kCutFactor * median);
  shotStart_.clear();
  shotOrder_.clear();
  shotStart_.push_back(0);
  for (int t = 1; t < count; ++t)
    if (change_[t] > threshold) shotStart_.push_back(t);
  shotStart_.push_back(count);
  for (size_t s = 0; s + 1 < shotStart_.size(); ++s) {
    const int first = shotStart_[s], len = shotStart_[s + 1] - first;
    const int order = ShotOrder(len);
    shotOrder_.push_back(order);
    // Orthonormal polynomials on the shot's frames by Gram-Schmidt on 1, u, u^2.
    const double mid = first + 0.5 * (len - 1), scale = len > 1 ? 2.0 / (len - 1) : 1.0;
    for (int j = 0; j < 3; ++j) {
      for (int t = first; t < first + len; ++t) {
        const double u = (t - mid) * scale;
        poly_[t * 3 + j] = j > order ? 0.0 : j == 0 ? 1.0 : j == 1 ? u : u * u;
      }
      if (j > order) continue;
      for (int i = 0; i < j; ++i) {
        double dot = 0.0;
        for (int t = first; t < first + len; ++t) dot += poly_[t * 3 + i] * poly_[t * 3 + j];
        for (int t = first; t < first + len; ++t) poly_[t * 3 + j] -= dot * poly_[t * 3 + i];
      }
      double norm = 0.0;
      for (int t = first; t < first + len; ++t) norm += poly_[t * 3 + j] * poly_[t * 3 + j];
      norm = norm > 0.0 ? 1.0 / std::sqrt(norm) : 0.0;
      for (int t = first; t < first + len; ++t) poly_[t * 3 + j] *= norm;
    }
  }
}

template <typename T>
void HumEstimator::Detrend(T* v) const {
  for (size_t s = 0; s < shotOrder_.size(); ++s) {
    const int first = shotStart_[s], last = shotStart_[s + 1];
    for (int j = 0; j <= shotOrder_[s]; ++j) {
      T dot = T();
      for (int t = first; t < last; ++t) dot += poly_[t * 3 + j] * v[t];
      for (int t = first; t < last; ++t) v[t] -= poly_[t * 3 + j] * dot;
    }
  }
}

double HumEstimator::ExplainedAt(const HumViewGeometry& g, const HumViewSummary* const* frames, double cycles,
                                 double rate) {
  if (!BuildRowBasis(g.bins, cycles, basis_)) return 0.0;
  rate_ = rate;
  BuildTerms(g, frames, -1, 2, false);
  const int bins = g.bins.count;
  const size_t plane = static_cast<size_t>(count_) * bins;
  double g00 = 0, g01 = 0, g11 = 0, r0 = 0, r1 = 0;
  for (size_t i = 0; i < plane; ++i) {
    const double w = weights_[i % bins];
    const double a = terms_[i], b = terms_[plane + i], d = data_[i];
    g00 += w * a * a;
    g01 += w * a * b;
    g11 += w * b * b;
    r0 += w * a * d;
    r1 += w * b * d;
  }
  const double det = g00 * g11 - g01 * g01;
  if (!(det > 1e-12 * g00 * g11)) return 0.0;
  return (g11 * r0 * r0 - 2.0 * g01 * r0 * r1 + g00 * r1 * r1) / det;
}

void HumEstimator::BuildTerms(const HumViewGeometry& g, const HumViewSummary* const* frames, int strip,
                              int terms, bool withData) {
  const int bins = g.bins.count;
  const size_t plane = static_cast<size_t>(count_) * bins;
  for (int t = 0; t < count_; ++t) {
    const float* p = strip < 0 ? frames[t]->whole : frames[t]->strips[strip];
    const HumComplex rot = std::polar(1.0, -kTwoPi * rate_ * (t - centre_));
    const double tau = static_cast<double>(t - centre_) / kHumDriftFrames;
    double* at = terms_.data() + static_cast<size_t>(t) * bins;
    for (int b = 0; b < bins; ++b) {
      const HumComplex u = basis_.basis[b] * rot;
      at[0 * plane + b] = u.real();
      at[1 * plane + b] = -u.imag();
    }
    if (terms > 2)
      for (int b = 0; b < bins; ++b) {
        const double re = at[b], im = at[plane + b];
        const double gain = p[b] - mean_;
        at[2 * plane + b] = tau * re;
        at[3 * plane + b] = tau * im;
        at[4 * plane + b] = gain * re;
        at[5 * plane + b] = gain * im;
        at[6 * plane + b] = tau * gain * re;
        at[7 * plane + b] = tau * gain * im;
      }
    if (withData)
      for (int b = 0; b < bins; ++b) data_[static_cast<size_t>(t) * bins + b] = p[b];
  }
  // Each frame's level and contrast against its shot's mean profile go (a fade, a flicker,
  // an exposure change), then each bin's slow change within its shot, from the data and
  // from every term alike.
  const double* weight = weights_.data();
  for (size_t s = 0; s < shotOrder_.size(); ++s) {
    const int first = shotStart_[s], last = shotStart_[s + 1];
    double level = 0.0, rows = 0.0;
    for (int b = 0; b < bins; ++b) shape_[b] = 0.0;
    for (int t = first; t < last; ++t) {
      const float* p = strip < 0 ? frames[t]->whole : frames[t]->strips[strip];
      for (int b = 0; b < bins; ++b) shape_[b] += p[b];
    }
    for (int b = 0; b < bins; ++b) {
      shape_[b] /= last - first;
      level += weight[b] * shape_[b];
      rows += weight[b];
    }
    level /= rows;
    double norm = 0.0;
    for (int b = 0; b < bins; ++b) {
      shape_[b] -= level;
      norm += weight[b] * shape_[b] * shape_[b];
    }
    for (int k = 0; k < terms + (withData ? 1 : 0); ++k) {
      double* base = k < terms ? terms_.data() + k * plane : data_.data();
      for (int t = first; t < last; ++t) {
        double* v = base + static_cast<size_t>(t) * bins;
        double mean = 0.0, along = 0.0;
        for (int b = 0; b < bins; ++b) {
          mean += weight[b] * v[b];
          along += weight[b] * v[b] * shape_[b];
        }
        mean /= rows;
        along = norm > 0.0 ? along / norm : 0.0;
        for (int b = 0; b < bins; ++b) v[b] -= mean + along * shape_[b];
      }
    }
  }
  for (int k = 0; k < terms + (withData ? 1 : 0); ++k) {
    DetrendRows(k < terms ? terms_.data() + k * plane : data_.data(), bins);
  }
}

void HumEstimator::DetrendRows(double* base, int bins) {
  // Every bin at once: the rows of one frame lie side by side.
  double* dot = column_.data();
  for (size_t s = 0; s < shotOrder_.size(); ++s) {
    const int first = shotStart_[s], last = shotStart_[s + 1];
    for (int j = 0; j <= shotOrder_[s]; ++j) {
      for (int b = 0; b < bins; ++b) dot[b] = 0.0;
      for (int t = first; t < last; ++t) {
        const double q = poly_[t * 3 + j];
        const double* v = base + static_cast<size_t>(t) * bins;
        for (int b = 0; b < bins; ++b) dot[b] += q * v[b];
      }
      for (int t = first; t < last; ++t) {
        const double q = poly_[t * 3 + j];
        double* v = base + static_cast<size_t>(t) * bins;
        for (int b = 0; b < bins; ++b) v[b] -= q * dot[b];
      }
    }
  }
}

bool HumEstimator::FitStrips(const HumViewGeometry& g, const HumViewSummary* const* frames, double* c,
                             double& explained, double* shares, HumComplex* stripHum, double* stripNoise) {
  // The strips are fitted together: one additive hum for all, the gain on each strip's own
  // level, so the strips' different levels tell a gain from an additive hum where the rows
  // alone cannot.
  const int bins = g.bins.count;
  const size_t plane = static_cast<size_t>(count_) * bins;
  double gram[kHumStrips][kTerms * kTerms] = {}, rhs[kHumStrips][kTerms] = {}, energy = 0.0;
  double stripEnergy[kHumStrips] = {};
  for (int s = 0; s < kHumStrips; ++s) {
    BuildTerms(g, frames, s, kTerms, true);
    for (size_t i = 0; i < plane; ++i) {
      const double w = g.bins.start[i % bins + 1] - g.bins.start[i % bins];
      double f[kTerms];
      for (int k = 0; k < kTerms; ++k) f[k] = terms_[k * plane + i];
      const double d = data_[i];
      energy += w * d * d;
      stripEnergy[s] += w * d * d;
      for (int k = 0; k < kTerms; ++k) {
        const double wf = w * f[k];
        rhs[s][k] += wf * d;
        for (int l = 0; l <= k; ++l) gram[s][k * kTerms + l] += wf * f[l];
      }
    }
  }
  double joint[kTerms * kTerms] = {}, jointRhs[kTerms] = {};
  for (int s = 0; s < kHumStrips; ++s) {
    for (int k = 0; k < kTerms; ++k) {
      jointRhs[k] += rhs[s][k];
      for (int l = 0; l <= k; ++l) {
        joint[k * kTerms + l] += gram[s][k * kTerms + l];
        gram[s][l * kTerms + k] = gram[s][k * kTerms + l];
      }
    }
  }
  // The additive hum alone, then with the gain terms, which stay only where they explain
  // clearly more: a gain fitted to the picture's motion would spoil every sample far from
  // the mean level.
  double scratch[kTerms * kTerms + kTerms];
  double small[4 * 4];
  for (int k = 0; k < 4; ++k)
    for (int l = 0; l < 4; ++l) small[k * 4 + l] = joint[k * kTerms + l];
  std::fill(c, c + kTerms, 0.0);
  if (!SolveNormalEquations(small, jointRhs, 4, c, scratch)) return false;
  double removed = 0.0;
  for (int k = 0; k < 4; ++k) removed += c[k] * jointRhs[k];
  double both[kTerms];
  if (SolveNormalEquations(joint, jointRhs, kTerms, both, scratch)) {
    double removedBoth = 0.0;
    for (int k = 0; k < kTerms; ++k) removedBoth += both[k] * jointRhs[k];
    if (removedBoth - removed >= kGainShare * removedBoth &&
        std::abs(HumComplex(both[4], both[5])) <= kMaxGain) {
      std::copy(both, both + kTerms, c);
      removed = removedBoth;
    }
  }
  (void)energy;
  (void)removed;
  // What it takes out of the whole width's profile, where the picture's own motion averages
  // out more than in any strip: 2 c.r - c.G.c of the whole width's terms.
  BuildTerms(g, frames, -1, kTerms, true);
  double wholeEnergy = 0.0, reduction = 0.0;
  for (size_t i = 0; i < plane; ++i) {
    const double w = g.bins.start[i % bins + 1] - g.bins.start[i % bins];
    double h = 0.0;
    for (int k = 0; k < kTerms; ++k) h += c[k] * terms_[k * plane + i];
    const double d = data_[i];
    wholeEnergy += w * d * d;
    reduction += w * (2.0 * h * d - h * h);
  }
  explained = wholeEnergy > 0.0 ? reduction / wholeEnergy : 0.0;
  // The share of the fitted hum each strip holds: its projection on the strip's data.
  // And the hum each strip shows as a complex multiple of the fitted one, from the fitted
  // hum and its quadrature (every complex term turned by a quarter cycle): a band at an
  // angle reaches each strip at another phase, light on part of the picture with another
  // strength.
  double quadrature[kTerms];
  for (int k = 0; k < kTerms; k += 2) {
    quadrature[k] = -c[k + 1];
    quadrature[k + 1] = c[k];
  }
  for (int s = 0; s < kHumStrips; ++s) {
    double dot = 0.0, norm = 0.0, qdot = 0.0, qnorm = 0.0, cross = 0.0;
    for (int k = 0; k < kTerms; ++k) {
      dot += c[k] * rhs[s][k];
      qdot += quadrature[k] * rhs[s][k];
      for (int l = 0; l < kTerms; ++l) {
        const double gkl = gram[s][k * kTerms + l];
        norm += c[k] * gkl * c[l];
        qnorm += quadrature[k] * gkl * quadrature[l];
        cross += c[k] * gkl * quadrature[l];
      }
    }
    shares[s] = norm > 0.0 ? dot / norm : 0.0;
    const double det = norm * qnorm - cross * cross;
    if (det > 1e-12 * norm * qnorm) {
      const double along = (qnorm * dot - cross * qdot) / det, across = (norm * qdot - cross * dot) / det;
      stripHum[s] = HumComplex(along, across);
      const double fitted = along * dot + across * qdot;
      stripNoise[s] = fitted > 0.0 ? std::sqrt(std::max(0.0, stripEnergy[s] - fitted) / fitted) : 1e9;
    } else {
      stripHum[s] = 0.0;
      stripNoise[s] = 1e9;
    }
  }
  return std::isfinite(explained);
}

HumEstimate HumEstimator::Estimate(const HumViewGeometry& g, const HumViewSummary* const* frames, int count,
                                   int centre, int bits, const HumSetting& setting, const HumOptions& options,
                                   bool quick) {
  HumEstimate e;
  if (!setting.enabled) return e;
  if (count < kHumMinFrames || count > kHumWindow) {
    e.verdict = HumVerdict::TooFewFrames;
    return e;
  }
  count_ = count;
  centre_ = centre;
  usedBins_ = g.bins.count;
  for (int b = 0; b < g.bins.count; ++b) weights_[b] = g.bins.start[b + 1] - g.bins.start[b];
  FindShots(frames, count, bits);

  // The periodogram on the grid: every frame's band at each grid cycle count is in its
  // summary already.
  const double minRate = HumMinRate(count);
  bool rateUsable[kHumRateGrid], cyclesUsable[kHumCycleGrid];
  for (int j = 0; j < kHumRateGrid; ++j) {
    const double r = RateAt(j);
    rateUsable[j] =
        setting.rateGiven ? std::fabs(r - setting.rate) <= kGivenRateReach : std::fabs(r) >= minRate - 1e-12;
    if (!rateUsable[j]) continue;
    HumComplex* ph = ratePhasor_.data() + j * kHumWindow;
    for (int t = 0; t < count; ++t) ph[t] = ztrend_[t] = std::polar(1.0, -kTwoPi * r * (t - centre));
    Detrend(ztrend_.data());
    double norm = 0.0;
    for (int t = 0; t < count; ++t) norm += std::norm(ztrend_[t]);
    rateNorm_[j] = norm;
    if (!(norm > 1e-6)) rateUsable[j] = false;
  }
  for (int k = 0; k < kHumCycleGrid; ++k)
    cyclesUsable[k] =
        !setting.cyclesGiven || std::fabs(HumGridCycles(k) - setting.cycles) <= kGivenCyclesReach;
  int used = 0, bestK = -1, bestJ = -1;
  double best = 0.0;
  for (int k = 0; k < kHumCycleGrid; ++k) {
    if (!cyclesUsable[k]) continue;
    for (int t = 0; t < count; ++t) z_[t] = frames[t]->grid[k];
    Detrend(z_.data());
    const double noise = g.grid[k].noise;
    for (int j = 0; j < kHumRateGrid; ++j) {
      if (!rateUsable[j]) continue;
      const HumComplex* ph = ratePhasor_.data() + j * kHumWindow;
      HumComplex dot = 0.0;
      for (int t = 0; t < count; ++t) dot += std::conj(ph[t]) * z_[t];
      const double s = std::norm(dot) / (rateNorm_[j] * noise);
      scores_[k * kHumRateGrid + j] = s;
      scoreSort_[used++] = s;
      if (s > best) {
        best = s;
        bestK = k;
        bestJ = j;
      }
    }
  }
  if (bestK < 0) return e;
  std::nth_element(scoreSort_.begin(), scoreSort_.begin() + used / 2, scoreSort_.begin() + used);
  const double median = scoreSort_[used / 2];
  e.prominence = median > 0.0 ? best / median : 1e9;
  if (!setting.cyclesGiven && e.prominence < options.minProminence) return e;

  // Between the grid points by parabolas, then on the summaries' profiles themselves.
  auto gridScore = [&](int k, int j) {
    return k >= 0 && k < kHumCycleGrid && j >= 0 && j < kHumRateGrid && cyclesUsable[k] && rateUsable[j]
               ? scores_[k * kHumRateGrid + j]
               : 0.0;
  };
  // The picture's model needs the shots and the mean level before any fit.
  double level = 0.0, rows = 0.0;
  for (int t = 0; t < count; ++t)
    for (int b = 0; b < g.bins.count; ++b) {
      const double w = g.bins.start[b + 1] - g.bins.start[b];
      level += w * frames[t]->whole[b];
      rows += w;
    }
  mean_ = level / rows;
  // The energy an additive hum explains peaks where it is; the grid's score only nearly.
  // The whole width's data, the picture's model out, stay in data_ through the steps.
  BuildTerms(g, frames, -1, 0, true);
  auto refine = [&](int k, int j, double& c, double& r) {
    const double at = scores_[k * kHumRateGrid + j];
    c = HumGridCycles(k) + kHumCycleStep * Vertex(gridScore(k - 1, j), at, gridScore(k + 1, j));
    r = RateAt(j) + kHumRateStep * Vertex(gridScore(k, j - 1), at, gridScore(k, j + 1));
    const double steps[3][2] = {{0.05, 0.0025}, {0.02, 0.001}, {0.008, 0.0004}};
    // A step whose parabola peaks at its edge is taken again (a few times): on a window
    // too short for a cycle of roll the grid's parabola may point away from the peak. Not
    // on a quick look, which runs on every block of a clean clip.
    const int repeats = quick ? 1 : kHumRefineRepeats;
    for (const auto& step : steps) {
      for (int again = 0; again < repeats; ++again) {
        const double c1 = ExplainedAt(g, frames, c, r);
        const double c0 = ExplainedAt(g, frames, c - step[0], r), c2 = ExplainedAt(g, frames, c + step[0], r);
        const double dc = Vertex(c0, c1, c2);
        c += step[0] * dc;
        const double r1 = ExplainedAt(g, frames, c, r);
        const double r0 = ExplainedAt(g, frames, c, r - step[1]), r2 = ExplainedAt(g, frames, c, r + step[1]);
        const double dr = Vertex(r0, r1, r2);
        r += step[1] * dr;
        if (std::fabs(dc) < 1.0 && std::fabs(dr) < 1.0) break;
      }
    }
  };
  double cycles = 0.0, rate = 0.0;
  refine(bestK, bestJ, cycles, rate);
  if (!quick && minRate < kHumMinRolledCycles / count) {
    // A window too short for a cycle of roll tells the rate only coarsely, and the
    // picture's own slow change can lead the periodogram at other cycles: the strongest
    // peak well apart from the first is refined too, and the one that explains more is kept.
    int otherK = -1, otherJ = -1;
    double other = 0.0;
    for (int k = 0; k < kHumCycleGrid; ++k)
      for (int j = 0; j < kHumRateGrid; ++j)
        if (std::abs(k - bestK) >= kHumApartCycles && gridScore(k, j) > other) {
          other = gridScore(k, j);
          otherK = k;
          otherJ = j;
        }
    double c = 0.0, r = 0.0;
    if (otherK >= 0 && (setting.cyclesGiven || other >= options.minProminence * median)) {
      const double first = ExplainedAt(g, frames, cycles, rate);
      refine(otherK, otherJ, c, r);
      if (ExplainedAt(g, frames, c, r) > first) {
        cycles = c;
        rate = r;
      }
    }
  }
  cycles = std::clamp(cycles, kHumMinCycles - kHumCycleStep, kHumMaxCycles + kHumCycleStep);
  e.cycles = cycles;
  e.rate = rate;
  if (!setting.rateGiven && std::fabs(rate) < minRate) return e;
  if (quick) {
    double energy = 0.0;
    const size_t values = static_cast<size_t>(count) * g.bins.count;
    for (size_t i = 0; i < values; ++i) energy += weights_[i % g.bins.count] * data_[i] * data_[i];
    if (!(ExplainedAt(g, frames, cycles, rate) >= kHumQuickShare * energy)) return e;
  }

  // The model: additive and gain terms with their drifts, fitted to the whole width.
  if (!BuildRowBasis(g.bins, cycles, basis_)) return e;
  rate_ = rate;
  double whole[kTerms];
  double shares[kHumStrips];
  HumComplex stripHum[kHumStrips];
  double stripNoise[kHumStrips];
  if (!FitStrips(g, frames, whole, e.explained, shares, stripHum, stripNoise)) return e;
  // The additive term holds the hum at the mean level: a = A - level m.
  e.additive = HumComplex(whole[0], whole[1]);
  e.additiveDrift = HumComplex(whole[2], whole[3]);
  e.gain = HumComplex(whole[4], whole[5]);
  e.gainDrift = HumComplex(whole[6], whole[7]);
  e.level = mean_;
  e.amplitude = std::abs(e.additive);
  e.verdict = HumVerdict::TooWeak;
  // Where the rows move as one (credits, a tilt) the picture's model cannot follow them and
  // the hum explains little of what moves; what each frame leaves against an earlier one
  // moved with the rows is the hum's to explain, and the hum is fitted again there, where
  // the text has gone. The fit that explains more of what it is set against is kept.
  {
    double moving[kTerms];
    std::copy(whole, whole + kTerms, moving);
    const double share = MovingRowsExplained(g, frames, moving);
    if (share >= options.minExplained && share > e.explained) {
      e.explained = share;
      e.additive = HumComplex(moving[0], moving[1]);
      e.additiveDrift = HumComplex(moving[2], moving[3]);
      e.gain = HumComplex(moving[4], moving[5]);
      e.gainDrift = HumComplex(moving[6], moving[7]);
      e.amplitude = std::abs(e.additive);
    }
  }
  if (e.explained < options.minExplained || e.amplitude < options.minAmplitude8 * (1 << (bits - 8))) return e;
  // The same hum in every column strip, or it is the picture: a hum bar is the same
  // along a row across the whole width, at one phase and one strength. Light that
  // crosses the picture at an angle reaches each strip at another phase; a shadow or a
  // light spot on part of the picture with another strength.
  for (int s = 0; s < kHumStrips; ++s) {
    e.stripDeviation = std::max(e.stripDeviation, std::fabs(shares[s] - 1.0));
    e.stripStrength = std::max(e.stripStrength, std::fabs(std::abs(stripHum[s]) - 1.0));
    e.stripPhase =
        std::max(e.stripPhase, std::fabs(std::arg(stripHum[s])) - kStripPhaseNoise * stripNoise[s]);
  }
  // A fit refined out of the bands a hum can be (0.5 to 4 cycles over the height) met the
  // edge of what it looked through: a slower change of light, the picture's, not a bar.
  const bool inBands = e.cycles >= kHumMinCycles && e.cycles <= kHumMaxCycles;
  e.verdict = inBands && e.stripDeviation <= options.maxStripDeviation &&
                      e.stripStrength <= options.maxStripStrength && e.stripPhase <= options.maxStripPhase
                  ? HumVerdict::Removed
                  : HumVerdict::NotAcross;
  return e;
}

void HumEstimator::BorneShares(HumEstimate& fit, int first) {
  // Each frame's share of the window's products for the hum's two constant terms (their
  // cycles and rate fixed, the picture's model out as in the fit), summed over the frames
  // around each frame of the block and solved for the amplitude those frames alone show.
  const int bins = usedBins_;
  const size_t plane = static_cast<size_t>(count_) * bins;
  const int lo = std::max(0, first - kHumLocalReach);
  const int hi = std::min(count_, first + kHumBlock + kHumLocalReach);
  double sums[kHumWindow][5];
  for (int t = lo; t < hi; ++t) {
    double g00 = 0, g01 = 0, g11 = 0, r0 = 0, r1 = 0;
    const size_t at = static_cast<size_t>(t) * bins;
    for (int b = 0; b < bins; ++b) {
      const double w = weights_[b];
      const double a = terms_[at + b], c = terms_[plane + at + b], d = data_[at + b];
      g00 += w * a * a;
      g01 += w * a * c;
      g11 += w * c * c;
      r0 += w * a * d;
      r1 += w * c * d;
    }
    sums[t][0] = g00, sums[t][1] = g01, sums[t][2] = g11, sums[t][3] = r0, sums[t][4] = r1;
  }
  for (int i = 0; i < kHumBlock; ++i) {
    const int f = first + i;
    fit.borne[i] = 1.0f;
    if (f < 0 || f >= count_) continue;
    double s[5] = {};
    for (int t = std::max(lo, f - kHumLocalReach); t <= std::min(hi - 1, f + kHumLocalReach); ++t)
      for (int k = 0; k < 5; ++k) s[k] += sums[t][k];
    const double det = s[0] * s[2] - s[1] * s[1];
    const HumComplex expected =
        fit.additive + static_cast<double>(f - centre_) / kHumDriftFrames * fit.additiveDrift;
    const double norm = std::norm(expected);
    if (!(det > 1e-12 * s[0] * s[2]) || !(norm > 0.0)) {
      fit.borne[i] = 0.0f;
      continue;
    }
    const HumComplex local((s[2] * s[3] - s[1] * s[4]) / det, (s[0] * s[4] - s[1] * s[3]) / det);
    fit.borne[i] = static_cast<float>((local * std::conj(expected)).real() / norm);
  }
}

double HumMinRate(int frames) { return std::min(kHumMinRolledCycles / frames, kHumShortMinRate); }

HumEstimate HumAtFrame(const HumEstimate& fit, int64_t middle, int64_t n, double minAmplitude) {
  HumEstimate e = fit;
  if (fit.verdict != HumVerdict::Removed) return e;
  const double tau = static_cast<double>(n - middle) / kHumDriftFrames;
  const HumComplex roll = std::polar(1.0, -kTwoPi * fit.rate * static_cast<double>(n - middle));
  const HumComplex a = (fit.additive + tau * fit.additiveDrift) * roll;
  const HumComplex m = (fit.gain + tau * fit.gainDrift) * roll;
  e.additive = a - fit.level * m;
  e.gain = m;
  e.additiveDrift = e.gainDrift = 0.0;
  e.amplitude = std::abs(a);
  const int64_t i = n - (middle - kHumBlock / 2);
  const bool borne = i < 0 || i >= kHumBlock || fit.borne[i] >= kHumMinBorne;
  if (e.amplitude < minAmplitude || !borne) e.verdict = HumVerdict::TooWeak;
  return e;
}

}  // namespace zelkor
