// A plane's transform as the wave search keeps it between frames: two bytes a cell, its
// power on a log scale in eighths of an octave and its phase in 128ths of a turn. That is
// all the search reads of a spectrum once it is made (the power of the span's average and
// around its peaks, the phase of a peak and of every cell for the picture's motion), and a
// quarter of the transform's own eight bytes.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>

namespace zelkor {

using SpectrumCell16 = uint16_t;

// The cells of a transform of `samples` samples (`cells` complex values, re, im pairs).
// Powers are taken per sample, so that a plane's noise codes alike at any size.
void EncodeSpectrum(const float* coefficients, size_t cells, size_t samples, SpectrumCell16* out);

// Codes of no power (below the scale, or a zero coefficient) carry no phase.
constexpr int kPhaseSteps = 128;
inline int PowerCode(SpectrumCell16 cell) { return cell >> 7; }
inline int PhaseCode(SpectrumCell16 cell) { return cell & (kPhaseSteps - 1); }

// What a cell holds, for a plane of `samples` samples: the power at the middle of its
// step (0 for a code of no power), and the phase at the middle of its step in radians.
class SpectrumCellScale {
 public:
  explicit SpectrumCellScale(size_t samples);
  double Power(SpectrumCell16 cell) const { return power_[PowerCode(cell)]; }
  static double Phase(SpectrumCell16 cell);
  // The value, with the magnitude the power gives.
  std::complex<double> Value(SpectrumCell16 cell) const;

 private:
  double power_[512];
};

// The normalised cross-power of a phase correlation from `before` to `after`, `cells` re,
// im pairs into `cross`: the unit value of the turn of each cell's phase (0 where either
// has no power).
void CrossPower(const SpectrumCell16* before, const SpectrumCell16* after, size_t cells, float* cross);

// Adds each cell's power to `sums`.
void AddPowers(const SpectrumCell16* cells, size_t count, const SpectrumCellScale& scale, double* sums);

}  // namespace zelkor
