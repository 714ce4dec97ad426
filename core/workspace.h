// The FFT arrays and plans of one filter instance, and the averaged power spectrum from
// which peaks are found and the display is drawn.
#pragma once

#include <fftw3.h>

#include "core/plane_view.h"
#include "core/settings.h"

namespace zelkor {

// The planner measures only for plain filtering; display and report modes estimate.
unsigned PlannerFlag(const FilterSettings& settings);

class SpectrumWorkspace {
 public:
  SpectrumWorkspace() = default;
  ~SpectrumWorkspace();
  SpectrumWorkspace(const SpectrumWorkspace&) = delete;
  SpectrumWorkspace& operator=(const SpectrumWorkspace&) = delete;

  // Acquires the arrays, then the plans, then clears the average. On failure it returns
  // the message to raise and holds nothing.
  const char* Build(const PlaneGeometry& geometry, unsigned plannerFlag);
  bool IsBuilt() const { return forwardPlan != nullptr; }

  void LoadSamples(const PlaneView& view, int offset, int step, int count);
  void ForwardTransform();
  void UpdateAverage(int show);
  void InverseTransform();
  void StoreSamples(const PlaneView& view, int offset, int step, int count);

  // Row stride nx floats.
  float* realBuffer = nullptr;
  // Row stride nxc complex values, real part first.
  fftwf_complex* spectrum = nullptr;
  fftwf_plan forwardPlan = nullptr;
  fftwf_plan inversePlan = nullptr;
  int nx = 0;
  int ny = 0;
  int nxc = 0;
  // Row stride nxc floats.
  float* power = nullptr;
  int averageCount = 0;

 private:
  void Release();
};

// trunc toward zero, then clamp to 0..255 (NaN gives 0). Clamping before the cut gives
// the same byte and keeps the loops that call it free of branches.
inline unsigned char TruncateToSample(double v) {
  v = v > 0.0 ? v : 0.0;
  v = v < 255.0 ? v : 255.0;
  return static_cast<unsigned char>(static_cast<int>(v));
}

}  // namespace zelkor
