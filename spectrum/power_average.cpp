/*
 * Keeps a running sum per cell and divides only a copy of it, so the mean can be taken between
 * frames and adding can go on.
 */
#include "spectrum/power_average.h"

#include <cstddef>

namespace zelkor {

SpectrumAccumulator::SpectrumAccumulator(const PlaneGeometry& geometry)
    : sum_(static_cast<size_t>(geometry.ny) * geometry.nxc, 0.0) {}

void SpectrumAccumulator::Add(const float* power) {
  for (size_t i = 0; i < sum_.size(); ++i) sum_[i] += power[i];
  ++frames_;
}

const float* SpectrumAccumulator::AddPlane(FramePower& power, const PlaneSamples& samples) {
  const float* frame = power.Of(samples);
  Add(frame);
  return frame;
}

std::vector<double> SpectrumAccumulator::Average() const {
  std::vector<double> average = sum_;
  // With no frame added, 0/0 would turn each cell into NaN.
  if (frames_ > 0)
    for (double& v : average) v /= static_cast<double>(frames_);
  return average;
}

}  // namespace zelkor
