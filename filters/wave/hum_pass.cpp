/*
 * Detects hum in one plane of a frame from the stored summaries of the frames around it, then
 * corrects the plane's samples. Find gathers the window, runs the estimator on each view (the
 * whole frame or its two fields) and leaves the estimates in last_. Correct reads last_, so it
 * must follow the Find for the same plane, before another Find replaces it.
 */
#include "filters/wave/hum_pass.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "filters/wave/hum_correct.h"
#include "filters/wave/wave_remover.h"

namespace zelkor {

HumPass::HumPass(std::shared_ptr<const HumStore> store, const HumSetting& setting, const HumOptions& options)
    : store_(std::move(store)),
      setting_(setting),
      options_(options),
      window_(kHumWindow),
      frames_(kHumWindow),
      table_(size_t{1} << 10) {}

bool HumPass::Find(int64_t n, int plane) {
  // Cleared before the early return, so Correct cannot act on an earlier call's estimates.
  last_[0] = last_[1] = HumEstimate();
  if (!setting_.enabled || !store_->Summarised(plane)) return false;
  // The run of frames the store holds around n, within the window.
  int64_t first = n, last = n;
  if (!store_->Copy(n, plane, window_[kHumRadius])) return false;
  // Frame m sits in slot kHumRadius + (m - n). Each direction stops at its first missing frame, so
  // the run has no gaps: for n = 10 with frames 8 to 11 held, count is 4, offset kHumRadius - 2
  // and centre 2.
  while (first > n - kHumRadius && store_->Copy(first - 1, plane, window_[kHumRadius - (n - first) - 1]))
    --first;
  while (last < n + kHumRadius && store_->Copy(last + 1, plane, window_[kHumRadius + (last - n) + 1])) ++last;
  const int count = static_cast<int>(last - first + 1);
  const int offset = static_cast<int>(kHumRadius - (n - first));
  const int centre = static_cast<int>(n - first);
  const HumPlaneGeometry& geometry = store_->Geometry(plane);
  HumTally& tally = tallies_[plane];
  ++tally.frames;
  bool written = false;
  double cycles = 0, rate = 0, amplitude = 0;
  for (int v = 0; v < geometry.views; ++v) {
    const HumViewGeometry& view = geometry.view[v];
    // A field's rows are every other row of the frame: its cycles over its own rows.
    const double viewCycles = geometry.views == 2 ? 2.0 * view.bins.rows / geometry.height : 1.0;
    HumSetting s = setting_;
    // Scaled on a copy, so the second field starts from the unscaled setting; dividing by
    // viewCycles below returns the result to cycles over the frame.
    s.cycles *= viewCycles;
    for (int i = 0; i < count; ++i) frames_[i] = &window_[offset + i].view[v];
    const HumEstimate e = estimator_.Estimate(view, frames_.data(), count, centre,
                                              store_->Layout().format.bitsPerSample, s, options_);
    last_[v] = e;
    if (std::getenv("ZELKOR_HUM_TRACE") && plane == 0)
      std::fprintf(stderr,
                   "trace %lld v%d %s c=%.3f r=%.4f prom=%.1f expl=%.3f strip=%.3f amp=%.2f add=%.2f,%.2f "
                   "gain=%.4f,%.4f\n",
                   static_cast<long long>(n), v, HumVerdictName(e.verdict), e.cycles, e.rate, e.prominence,
                   e.explained, e.stripDeviation, e.amplitude, e.additive.real(), e.additive.imag(),
                   e.gain.real(), e.gain.imag());
    ++tally.verdicts[static_cast<int>(e.verdict)];
    if (e.verdict != HumVerdict::Removed) continue;
    written = true;
    cycles = std::max(cycles, e.cycles / viewCycles);
    rate = e.rate;
    amplitude = std::max(amplitude, e.amplitude);
  }
  if (written) {
    // Counted once per plane even when both fields qualify, whereas verdicts counts each view.
    ++tally.removed;
    tally.cycles += cycles;
    tally.rate += rate;
    tally.amplitude += amplitude;
  }
  return written;
}

void HumPass::Correct(int plane, const WavePlane& words) {
  const int views = store_->Geometry(plane).views;
  for (int v = 0; v < views; ++v)
    if (last_[v].verdict == HumVerdict::Removed)
      CorrectHum(views == 2 ? FieldOf(words, v) : words, last_[v], table_.data());
}

}  // namespace zelkor
