#include "filters/wave/wave_remover.h"

#include <algorithm>
#include <cmath>

#include "filters/wave/wave_estimate.h"
#include "filters/wave/wave_fit.h"

namespace zelkor {

namespace {

// Two waves refined this close together have found the same peak: both go back to the
// clip's frequencies for this frame.
constexpr double kMinSeparation = 0.5;
// Joint steps for close waves: from a cell, and per frame from the clip's estimate.
constexpr int kCoarseJointSteps = 8;
constexpr int kFrameJointSteps = 2;

bool Close(const WaveFrequency& a, const WaveFrequency& b, double cycles) {
  return std::fabs(a.cyclesX - b.cyclesX) < cycles && std::fabs(a.cyclesY - b.cyclesY) < cycles;
}

}  // namespace

void RefinePlaneWaves(WaveWorkspace& ws, const WavePlane& plane, const WaveFrequency* starts, int count,
                      bool coarse, WaveFrequency* refined) {
  if (count <= 0) return;
  // Beyond what can be fitted together a wave keeps its start.
  for (int k = kMaxWaves; k < count; ++k) refined[k] = starts[k];
  count = std::min(count, kMaxWaves);
  bool close[kMaxWaves] = {};
  bool anyClose = false;
  for (int a = 0; a < count; ++a)
    for (int b = a + 1; b < count; ++b)
      if (Close(starts[a], starts[b], kCloseCycles)) close[a] = close[b] = anyClose = true;
  const int steps = ws.options.frameRefineSteps;
  for (int k = 0; k < count; ++k) {
    if (close[k])
      refined[k] = starts[k];
    else if (coarse)
      refined[k] = RefineCoarseFrequency(ws, plane, starts[k]);
    else if (steps > 0)
      refined[k] = RefineCoarseFrequency(ws, plane, starts[k], steps);
    else
      refined[k] = starts[k];
  }
  if (anyClose && (coarse || steps > 0) && ws.Fits(plane, count))
    if (!RefineTogether(ws, plane, refined, count, close, coarse ? kCoarseJointSteps : kFrameJointSteps))
      for (int k = 0; k < count; ++k)
        if (close[k]) refined[k] = starts[k];
  // Two waves that ended on the same peak would make the fit singular.
  for (int a = 0; a < count; ++a)
    for (int b = a + 1; b < count; ++b)
      if (Close(refined[a], refined[b], kMinSeparation)) {
        refined[a] = starts[a];
        refined[b] = starts[b];
      }
  // Nothing moves farther than the search radius from its start.
  const double radius = ws.options.searchRadius;
  for (int k = 0; k < count; ++k)
    if (!(std::fabs(refined[k].cyclesX - starts[k].cyclesX) <= radius &&
          std::fabs(refined[k].cyclesY - starts[k].cyclesY) <= radius))
      refined[k] = starts[k];
}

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
  RefinePlaneWaves(workspace_, plane, clip, count, false, frame_);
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
