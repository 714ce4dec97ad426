// The hum where the rows move as one through the window (credits, a tilt over lines of
// text): each frame set against one some frames before it, moved with the rows, leaves what
// the text does not: the hum's change, which is fitted again there.
#include <algorithm>
#include <cmath>

#include "filters/hum/hum_search.h"
#include "core/normal_equations.h"

namespace zelkor {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
// Speeds tried, in rows a frame: in coarse steps, then fine ones around the best. The rows
// move as one when each frame, set against the one kRowMotionLag before it moved by the best
// speed, leaves at most kMovedShare of what it leaves unmoved; a hum that moves within
// kOwnSpeedRows of them is theirs. The hum's change is measured over at most kMaxRowLag
// frames.
constexpr double kMaxRowSpeed = 4.0;
constexpr double kRowSpeedStep = 0.05;
constexpr double kCoarseRowSpeedStep = 0.5;
constexpr double kMovedShare = 0.4;
constexpr double kOwnSpeedRows = 0.5;
constexpr int kRowMotionLag = 4;
constexpr int kMaxRowLag = 16;

}  // namespace

void HumEstimator::RawTerms(const HumViewSummary* const* frames, int t, int b, double* f) const {
  const HumComplex u = basis_.basis[b] * phasor_[t];
  const double tau = static_cast<double>(t - centre_) / kHumDriftFrames;
  const double re = u.real(), im = -u.imag(), gain = frames[t]->whole[b] - mean_;
  f[0] = re;
  f[1] = im;
  f[2] = tau * re;
  f[3] = tau * im;
  f[4] = gain * re;
  f[5] = gain * im;
  f[6] = tau * gain * re;
  f[7] = tau * gain * im;
}

double HumEstimator::MovingRowsExplained(const HumViewGeometry& g, const HumViewSummary* const* frames,
                                         double* c) {
  const int bins = g.bins.count;
  const double rowsPerBin = static_cast<double>(g.bins.rows) / bins;
  for (int t = 0; t < count_; ++t) phasor_[t] = std::polar(1.0, -kTwoPi * rate_ * (t - centre_));
  for (int b = 0; b < bins; ++b) centres_[b] = 0.5 * (g.bins.start[b] + g.bins.start[b + 1] - 1);
  // The rows as they came less the hum `c`, in frame order.
  auto lessHum = [&](const double* hum) {
    for (int t = 0; t < count_; ++t) {
      double* q = moved_.data() + static_cast<size_t>(t) * bins;
      for (int b = 0; b < bins; ++b) {
        double f[kTerms];
        RawTerms(frames, t, b, f);
        double h = 0.0;
        for (int k = 0; k < kTerms; ++k) h += hum[k] * f[k];
        q[b] = frames[t]->whole[b] - h;
      }
    }
  };
  lessHum(c);
  // Where row y_b - moved of the frame before falls between two bins' centres (the bins
  // may differ by a row), as the nearer's index and the share of the next.
  auto locate = [&](int b, double moved, int& i, double& f) {
    const double y = centres_[b] - moved;
    i = std::clamp(static_cast<int>(y / rowsPerBin), 0, bins - 2);
    while (i > 0 && centres_[i] > y) --i;
    while (i + 2 < bins && centres_[i + 1] <= y) ++i;
    if (y < centres_[i] || y > centres_[i + 1]) return false;
    f = (y - centres_[i]) / (centres_[i + 1] - centres_[i]);
    return true;
  };
  // What each frame leaves against the one `lag` frames before it, moved by `speed` rows a
  // frame (within a shot, where both hold the row): of the rows less the hum, or of the
  // rows as they came.
  auto left = [&](double speed, int lag, bool asTheyCame, int every = 1) {
    int from[kHumMaxBins];
    double share[kHumMaxBins];
    for (int b = 0; b < bins; ++b)
      if (!locate(b, lag * speed, from[b], share[b])) from[b] = -1;
    double sum = 0.0;
    size_t shot = 1;
    for (int t = lag; t < count_; t += every) {
      while (shot < shotStart_.size() && shotStart_[shot] <= t) ++shot;
      if (shotStart_[shot - 1] > t - lag) continue;  // the frame before is of another shot
      const double* now = moved_.data() + static_cast<size_t>(t) * bins;
      const double* before = moved_.data() + static_cast<size_t>(t - lag) * bins;
      const float *rawNow = frames[t]->whole, *rawBefore = frames[t - lag]->whole;
      for (int b = 0; b < bins; ++b) {
        const int i = from[b];
        if (i < 0) continue;
        const double f = share[b];
        const double d = asTheyCame ? rawNow[b] - (rawBefore[i] * (1.0 - f) + rawBefore[i + 1] * f)
                                    : now[b] - (before[i] * (1.0 - f) + before[i + 1] * f);
        sum += weights_[b] * d * d;
      }
    }
    return sum;
  };
  // The motion is measured over a few frames, where a slow crawl moves the rows by about a
  // bin (from one frame to the next it would be lost in the interpolation).
  const int motionLag = std::min(kRowMotionLag, count_ / 2);
  // Coarse steps over every other frame first, then fine ones around the best.
  const double still = left(0.0, motionLag, false, 2);
  double best = still, rowSpeed = 0.0;
  for (double speed = -kMaxRowSpeed; speed <= kMaxRowSpeed + 1e-9; speed += kCoarseRowSpeedStep) {
    const double v = left(speed, motionLag, false, 2);
    if (v < best) {
      best = v;
      rowSpeed = speed;
    }
  }
  const double around = rowSpeed;
  for (double speed = around - kCoarseRowSpeedStep; speed <= around + kCoarseRowSpeedStep + 1e-9;
       speed += kRowSpeedStep) {
    if (std::fabs(speed) > kMaxRowSpeed + 1e-9) continue;
    const double v = left(speed, motionLag, false, 2);
    if (v < best) {
      best = v;
      rowSpeed = speed;
    }
  }
  // The hum's own speed down the rows; a band that moves with the rows is theirs.
  const double humSpeed = basis_.cycles > 0.0 ? rate_ * g.bins.rows / basis_.cycles : 0.0;
  if (!(best <= kMovedShare * still) || std::fabs(rowSpeed) < kRowSpeedStep ||
      std::fabs(rowSpeed) > kMaxRowSpeed - kRowSpeedStep ||
      std::fabs(humSpeed - rowSpeed) <= kOwnSpeedRows)
    return 0.0;
  // Frames far enough apart that the hum has turned by about half a cycle against the
  // rows (next to each other it would nearly cancel), and the share of what the motion
  // leaves of the rows as they came that the hum takes away: a band of the picture that
  // moves with it leaves nothing for the hum to take.
  const double apart = std::fabs(humSpeed - rowSpeed) * basis_.cycles / g.bins.rows;
  const int most = std::min(kMaxRowLag, count_ / 2);
  const int aim = std::clamp(static_cast<int>(std::lround(0.5 / apart)), 1, most);
  // Near that, the lag that moves the rows by the nearest to a whole number of rows: sharp
  // edges of text are then moved without blur between two rows.
  int lag = aim;
  double offRow = 1.0;
  for (int l = std::max(1, aim * 2 / 3); l <= std::min(most, aim * 4 / 3 + 1); ++l) {
    const double moved = l * std::fabs(rowSpeed), off = std::fabs(moved - std::round(moved));
    if (off < offRow - 1e-9) {
      offRow = off;
      lag = l;
    }
  }
  // The hum fitted again on those differences, where the text has gone: each term less
  // itself `lag` frames before, moved with the rows.
  const int terms = c[4] == 0.0 && c[5] == 0.0 && c[6] == 0.0 && c[7] == 0.0 ? 4 : kTerms;
  double gram[kTerms * kTerms] = {}, rhs[kTerms] = {};
  size_t shot = 1;
  for (int t = lag; t < count_; ++t) {
    while (shot < shotStart_.size() && shotStart_[shot] <= t) ++shot;
    if (shotStart_[shot - 1] > t - lag) continue;
    const float *rawNow = frames[t]->whole, *rawBefore = frames[t - lag]->whole;
    for (int b = 0; b < bins; ++b) {
      int i;
      double f;
      if (!locate(b, lag * rowSpeed, i, f)) continue;
      double d[kTerms], at0[kTerms], at1[kTerms];
      RawTerms(frames, t, b, d);
      RawTerms(frames, t - lag, i, at0);
      RawTerms(frames, t - lag, i + 1, at1);
      for (int k = 0; k < terms; ++k) d[k] -= at0[k] * (1.0 - f) + at1[k] * f;
      const double data = rawNow[b] - (rawBefore[i] * (1.0 - f) + rawBefore[i + 1] * f);
      const double w = weights_[b];
      for (int k = 0; k < terms; ++k) {
        rhs[k] += w * d[k] * data;
        for (int l = 0; l < terms; ++l) gram[k * terms + l] += w * d[k] * d[l];
      }
    }
  }
  double refit[kTerms] = {}, scratch[kTerms * kTerms + kTerms];
  if (SolveNormalEquations(gram, rhs, terms, refit, scratch)) {
    lessHum(refit);
    std::copy(refit, refit + kTerms, c);
  } else {
    return 0.0;
  }
  const double withoutHum = left(rowSpeed, lag, false), withHum = left(rowSpeed, lag, true);
  return withHum > 0.0 ? 1.0 - withoutHum / withHum : 0.0;
}

}  // namespace zelkor
