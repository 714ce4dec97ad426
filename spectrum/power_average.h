// The averaged power spectrum of a clip's plane: frame powers summed in double, so that a
// long average loses nothing to rounding.
#pragma once

#include <cstdint>
#include <vector>

#include "spectrum/frame_power.h"
#include "spectrum/spectrum_terms.h"

namespace zelkor {

class SpectrumAccumulator {
 public:
  explicit SpectrumAccumulator(const PlaneGeometry& geometry);

  // One frame's power: ny rows of nxc values (as FramePower gives them).
  void Add(const float* power);
  // One frame's plane, transformed by `power` (whose result the caller may still use).
  const float* AddPlane(FramePower& power, const PlaneSamples& samples);
  int64_t Frames() const { return frames_; }
  // The mean over the frames added, ny rows of nxc values; all zero before the first.
  std::vector<double> Average() const;

 private:
  std::vector<double> sum_;
  int64_t frames_ = 0;
};

}  // namespace zelkor
