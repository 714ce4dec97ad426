// A wave whose amplitude and phase vary smoothly over the picture: Re(E(x, y) exp(i theta))
// with E a complex tensor-product cubic B-spline on a coarse grid of control points,
// fitted by least squares with a mild penalty on second differences of the control
// points. The Gram matrix is exact: the products of two basis functions, with and without
// the wave's doubled phase, separate into sums along the columns and along the rows.
#pragma once

#include "filters/wave/wave_aligned.h"
#include "filters/wave/wave_model.h"
#include "filters/wave/wave_workspace.h"

namespace zelkor {

constexpr int kEnvelopeControls = 10;  // per axis

class WaveEnvelope {
 public:
  // Room for planes up to maxWidth x maxHeight. Allocates.
  void Build(int maxWidth, int maxHeight);

  // Fits the envelope of `wave` to the samples of columns [x0, x1) and rows [y0, y1) of
  // the plane (the control points over the rest follow from the penalty). Returns false
  // when the system cannot be solved (nothing is then to be subtracted).
  bool Fit(const WavePlane& plane, const WaveFrequency& wave, int x0, int x1, int y0, int y1);

  // The fitted wave along columns [x0, x1) of row y, in samples, into out[x0 .. x1).
  void Row(int y, int x0, int x1, double* out) const;

  // RMS of the envelope's magnitude over the control points, in samples.
  double Amplitude() const;

 private:
  struct Axis {
    AlignedVector<int> first;                        // first of the four control points over each sample
    AlignedVector<double> basis;                     // their four weights per sample
    AlignedVector<double> cosBasis[4], sinBasis[4];  // weight q times cos and sin of the phase
    int intervalStart[kEnvelopeControls - 2] =
        {};                                 // first sample of each knot interval; the last ends at length
    AlignedVector<double> re, im;           // exp(i theta) along the axis
    AlignedVector<float> tableRe, tableIm;  // per control point: its weight times the phase
    int length = 0;
  };
  void FillAxis(Axis& a, int length, double cycles);
  // Sums over [lo, hi) of the axis of two basis functions times 1 (h) and times
  // exp(2 i theta) (k).
  void AxisGram(const Axis& a, int lo, int hi, double* h, Complex* k) const;

  Axis x_, y_;
  AlignedVector<float> row_;
  AlignedVector<Complex> rhs_;  // per control point
  AlignedVector<double> gram_, right_, solution_, scratch_;
  Complex coefficients_[kEnvelopeControls * kEnvelopeControls];
};

}  // namespace zelkor
