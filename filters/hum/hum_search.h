// The hum of one view at one frame, from the summaries of the frames around it: the
// window split at scene cuts, each row bin's slow change within a shot (a polynomial in
// time) projected out, a periodogram over cycles and rolling rate for a band whose phase
// advances steadily, refined, then fitted by least squares as an additive and a gain
// term, each with a linear drift through the window, and accepted only when it stands
// out, explains most of what moves and every column strip shows the same hum.
//
// The result depends on the window's summaries alone, so every frame's estimate is the
// same however the clip is cut or shared among workers. Allocates only when made.
#pragma once

#include <vector>

#include "filters/hum/hum_model.h"
#include "filters/hum/hum_profile.h"

namespace zelkor {

class HumEstimator {
 public:
  HumEstimator();

  // frames[0 .. count - 1]: consecutive frames of the clip; the fit is made around frame
  // `centre` of them (which may lie beyond them, at a clip's end).
  // `setting` is in the view's cycles. `bits` of the samples. `quick`: a look that runs on
  // every block of a clean clip (the window's last frames): a window too short for a cycle
  // of roll refines only its strongest peak, and none is fitted where an additive hum
  // explains less than kHumQuickShare of what moves.
  HumEstimate Estimate(const HumViewGeometry& geometry, const HumViewSummary* const* frames, int count,
                       int centre, int bits, const HumSetting& setting, const HumOptions& options,
                       bool quick = false);
  // Right after an Estimate that fitted a hum: fills fit.borne for the block whose first
  // frame is frames[first], from the frames within kHumLocalReach of each.
  void BorneShares(HumEstimate& fit, int first);

 private:
  static constexpr int kTerms = 8;  // additive and gain, each complex, each with a drift

  void FindShots(const HumViewSummary* const* frames, int count, int bits);
  template <typename T>
  void Detrend(T* values) const;
  // Fits the model to the column strips' profiles of every frame at once; `shares`: the
  // part of the fitted hum each strip holds (1: all of it). False when the additive terms
  // are not independent.
  // `stripHum`: the hum each strip shows, as a complex multiple of the fitted one (1: the
  // same strength and phase); `stripNoise`: the root of what the strip leaves over what
  // that hum takes out of it.
  bool FitStrips(const HumViewGeometry& g, const HumViewSummary* const* frames, double* c, double& explained,
                 double* shares, HumComplex* stripHum, double* stripNoise);
  // The first `terms` model terms and the data, for the profile `strip` (-1: the whole
  // width), with the picture's model projected out of each.
  // `withData`: the data too (otherwise data_ is left as it is).
  void BuildTerms(const HumViewGeometry& g, const HumViewSummary* const* frames, int strip, int terms,
                  bool withData);
  // Each bin's shot polynomials out of [frame][bin] values.
  void DetrendRows(double* base, int bins);
  // Where the rows move as one through the window (credits), the share of what the motion
  // leaves that the hum explains; 0 when they do not move, or move with the hum.
  // `c` is then the hum fitted again where the rows' motion has been taken out.
  double MovingRowsExplained(const HumViewGeometry& g, const HumViewSummary* const* frames, double* c);
  // The model's terms at frame t, bin b of the rows as they came (the gain on the frame's
  // own level), into f[kTerms].
  void RawTerms(const HumViewSummary* const* frames, int t, int b, double* f) const;
  // The energy an additive hum of these cycles and rate explains through the window.
  double ExplainedAt(const HumViewGeometry& g, const HumViewSummary* const* frames, double cycles,
                     double rate);

  int count_ = 0, centre_ = 0, usedBins_ = 0;
  double mean_ = 0.0;  // mean level of the whole profile through the window
  double rate_ = 0.0;  // of the model being fitted
  HumRowBasis basis_;  // of the model being fitted
  // Shots: first frame and polynomial order; per frame the orthonormal polynomials of its
  // shot (up to three), zero beyond the shot's order.
  std::vector<int> shotStart_, shotOrder_;
  std::vector<double> poly_;  // [frame][3]
  std::vector<double> change_, sorted_;
  std::vector<HumComplex> phasor_, z_, ztrend_;
  std::vector<double> rateNorm_;
  std::vector<HumComplex> ratePhasor_;  // [rate][frame]
  std::vector<double> scores_, scoreSort_;
  std::vector<double> terms_;    // [term][frame][bin]
  std::vector<double> data_;     // [frame][bin]
  std::vector<double> column_;   // per bin: a sum over the frames
  std::vector<double> weights_;  // rows of each bin
  std::vector<double> shape_;    // a shot's mean profile, its level apart
  std::vector<double> moved_;    // [frame][bin]: the rows less the fitted hum
  std::vector<double> centres_;  // per bin: its middle row
};

}  // namespace zelkor
