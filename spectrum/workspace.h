// The FFT arrays and plans of one filter instance, and the averaged power spectrum from
// which peaks are found and the display is drawn.
#pragma once

#include <fftw3.h>

#include <string>

#include "spectrum/frequency_cells.h"
#include "core/plane_view.h"
#include "spectrum/spectrum_terms.h"

namespace zelkor {

// Whether a message is one of Build's: memory or plans the system could not give.
bool IsWorkspaceFailure(const std::string& message);

// How much of the power spectrum a mode reads: all of it (the displays and their average),
// or only the search windows of the peaks (cleaning).
enum class PowerExtent { Whole, Windows };

class SpectrumWorkspace {
 public:
  SpectrumWorkspace() = default;
  ~SpectrumWorkspace();
  SpectrumWorkspace(const SpectrumWorkspace&) = delete;
  SpectrumWorkspace& operator=(const SpectrumWorkspace&) = delete;

  // Acquires the arrays, then the plans, then clears the average. On failure it returns
  // the message to raise and holds nothing. With PowerExtent::Windows the power array is
  // neither cleared nor kept whole: only the windows UpdateWindowPower fills hold values,
  // and the pages outside them are never touched.
  const char* Build(const PlaneGeometry& geometry, unsigned plannerFlag,
                    PowerExtent extent = PowerExtent::Whole);
  bool IsBuilt() const { return forwardPlan_ != nullptr; }

  // Step 1 (planar), 2 (YUY2 luma) or 4 (YUY2 chroma).
  void LoadSamples(const PlaneView& view, int offset, int step, int count);
  void ForwardTransform();
  // The power of this frame, or with ShowMode::AveragedSpectrum the running mean of the
  // frames since the build.
  void UpdateAverage(ShowMode show);
  // The power of this frame inside the given search windows only, the same values
  // UpdateAverage gives without an average; the count of averaged frames becomes 1.
  void UpdateWindowPower(const SpectrumGeometry& geometry, const SearchWindow* windows, int count);
  void InverseTransform();
  void StoreSamples(const PlaneView& view, int offset, int step, int count);

  int nx() const { return nx_; }
  int ny() const { return ny_; }
  int nxc() const { return nxc_; }
  SpectrumGeometry Spectrum() const { return SpectrumGeometry(nxc_, ny_); }

  // The samples: ny rows of nx floats, what the inverse transform leaves.
  float* Samples() { return realBuffer_; }
  const float* Samples() const { return realBuffer_; }
  // The spectrum: ny rows of nxc complex values, real part first.
  float* Coefficients() { return reinterpret_cast<float*>(spectrum_); }
  // ny rows of nxc powers, as UpdateAverage leaves them; the display draws its frames into it.
  float* Power() { return power_; }
  const float* Power() const { return power_; }
  int AverageCount() const { return averageCount_; }

 private:
  void Release();

  float* realBuffer_ = nullptr;
  fftwf_complex* spectrum_ = nullptr;
  fftwf_plan forwardPlan_ = nullptr;
  fftwf_plan inversePlan_ = nullptr;
  int nx_ = 0;
  int ny_ = 0;
  int nxc_ = 0;
  float* power_ = nullptr;
  int averageCount_ = 0;
};

// trunc toward zero, then clamp to 0..255 (NaN gives 0). Clamping before the cut gives
// the same byte and keeps the loops that call it free of branches.
inline unsigned char TruncateToSample(double v) {
  v = v > 0.0 ? v : 0.0;
  v = v < 255.0 ? v : 255.0;
  return static_cast<unsigned char>(static_cast<int>(v));
}

}  // namespace zelkor
