/*
 * Loads one plane into the workspace, transforms it and hands back the workspace's own power
 * buffer.
 */
#include "analysis/frame_power.h"

#include <stdexcept>

namespace zelkor {

FramePower::FramePower(const PlaneGeometry& geometry) : geometry_(geometry) {
  // Build returns null on success; estimated plans skip FFTW's trial timings.
  if (const char* failure = workspace_.Build(geometry, FFTW_ESTIMATE)) throw std::runtime_error(failure);
}

const float* FramePower::Of(const PlaneSamples& samples) {
  workspace_.LoadSamples(samples.view, samples.offset, samples.step, geometry_.nx);
  workspace_.ForwardTransform();
  workspace_.UpdateAverage(ShowMode::FrameSpectrum);
  return workspace_.Power();
}

}  // namespace zelkor
