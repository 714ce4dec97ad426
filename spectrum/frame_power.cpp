/*
 * Loads a plane as floats, transforms it and returns the workspace's own power array, which the
 * next call of either method overwrites.
 */
#include "spectrum/frame_power.h"

#include <stdexcept>

namespace zelkor {

FramePower::FramePower(const PlaneGeometry& geometry) : geometry_(geometry) {
  if (const char* failure = workspace_.Build(geometry, FFTW_ESTIMATE)) throw std::runtime_error(failure);
}

const float* FramePower::Of(const PlaneSamples& samples) {
  workspace_.LoadSamples(samples.view, samples.offset, samples.step, geometry_.nx);
  workspace_.ForwardTransform();
  workspace_.UpdateAverage(ShowMode::FrameSpectrum);
  return workspace_.Power();
}

const float* FramePower::OfWords(const uint16_t* words, ptrdiff_t pitch, int bits) {
  // Ten-bit samples are divided by 4, so 1023 becomes 255.75. bits must be at least 8, since a
  // negative shift is undefined.
  const float scale = 1.0f / static_cast<float>(1 << (bits - 8));
  float* samples = workspace_.Samples();
  for (int r = 0; r < geometry_.ny; ++r) {
    const uint16_t* src = words + r * pitch;
    float* dst = samples + static_cast<size_t>(r) * geometry_.nx;
    for (int j = 0; j < geometry_.nx; ++j) dst[j] = static_cast<float>(src[j]) * scale;
  }
  workspace_.ForwardTransform();
  workspace_.UpdateAverage(ShowMode::FrameSpectrum);
  return workspace_.Power();
}

}  // namespace zelkor
