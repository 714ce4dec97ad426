#include "analysis/wave_remover.h"

#include <cmath>

#include "analysis/wave_estimate.h"
#include "analysis/wave_fit.h"

namespace zelkor {

namespace {

// Two waves refined this close together have found the same peak: both go back to the
// clip's frequencies for this frame.
constexpr double kMinSeparation = 0.5;

}  // namespace

bool WaveRemover::Build(int maxWidth, int maxHeight, int maxWaves, const WaveOptions& options) {
  return workspace_.Build(maxWidth, maxHeight, maxWaves, options);
}

WavePlane FieldOf(const WavePlane& frame, int parity) {
  return WavePlane{frame.base + parity * frame.pitch, frame.width, (frame.height - parity + 1) / 2,
                   frame.pitch * 2, frame.bits};
}

WaveFrequency FieldFrequency(const WaveFrequency& frame, int frameHeight, int fieldHeight) {
  // Row r of the field is row 2r + parity of the frame: its phase advances twice as fast
  // per row, over fieldHeight rows.
  return WaveFrequency{frame.cyclesX, frame.cyclesY * 2.0 * fieldHeight / frameHeight};
}

bool WaveRemover::ProcessView(const WavePlane& plane, const WaveFrequency* clip, int count,
                              WaveReport* reports) {
  if (!IsBuilt() || count <= 0) return false;
  if (count > workspace_.maxWaves) {
    for (int k = 0; k < count; ++k)
      reports[k] = WaveReport{clip[k], 0.0, 0.0, 0.0, 0, WaveVerdict::PlaneTooSmall};
    return false;
  }
  const int steps = workspace_.options.frameRefineSteps;
  for (int k = 0; k < count; ++k) frame_[k] = RefineFrequency(workspace_, plane, clip[k], steps);
  for (int a = 0; a < count; ++a)
    for (int b = a + 1; b < count; ++b)
      if (std::fabs(frame_[a].cyclesX - frame_[b].cyclesX) < kMinSeparation &&
          std::fabs(frame_[a].cyclesY - frame_[b].cyclesY) < kMinSeparation) {
        frame_[a] = clip[a];
        frame_[b] = clip[b];
      }
  if (FitWaves(workspace_, plane, frame_, count, reports) == 0) return false;
  SubtractWaves(workspace_, plane, count, reports);
  return true;
}

bool WaveRemover::Process(const WavePlane& plane, const WaveFrequency* clip, int count, bool fields,
                          WaveReport* reports) {
  if (!fields) return ProcessView(plane, clip, count, reports);
  if (count > kMaxWaves) return false;
  bool written = false;
  WaveFrequency fieldClip[kMaxWaves];
  for (int parity = 0; parity < 2; ++parity) {
    const WavePlane field = FieldOf(plane, parity);
    for (int k = 0; k < count; ++k) fieldClip[k] = FieldFrequency(clip[k], plane.height, field.height);
    if (ProcessView(field, fieldClip, count, reports + parity * count)) written = true;
  }
  return written;
}

}  // namespace zelkor
