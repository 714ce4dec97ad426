/*
 * Estimates the hum bars of one plane from frames delivered one after another. Add packs each
 * plane and puts its summary in a ring of kHumWindow entries; whenever the ring has been filled
 * anew, EstimateLast runs over it and keeps the estimate if its verdict is Removed. Found comes
 * last and returns the medians of those kept.
 */
#include "cli/analyze_hum.h"

#include <algorithm>

namespace zelkor {

namespace {

// An even count gives the upper middle value, 3 for {1, 2, 3, 4}. v must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

AnalyzeHum::AnalyzeHum(int width, int height)
    : width_(width), height_(height), packed_(static_cast<size_t>(width) * height), ring_(kHumWindow) {
  usable_ = BuildHumGeometry(width, height, false, geometry_);
}

void AnalyzeHum::Add(const PlaneSamples& s) {
  if (!usable_) return;
  // Samples may be interleaved (YUY2): packed to a plane of their own first.
  for (int r = 0; r < height_; ++r) {
    const uint8_t* src = s.view.base + static_cast<ptrdiff_t>(r) * s.view.pitch + s.offset;
    uint8_t* dst = packed_.data() + static_cast<size_t>(r) * width_;
    for (int j = 0; j < width_; ++j) dst[j] = src[static_cast<ptrdiff_t>(j) * s.step];
  }
  SummarizeHumPlane(geometry_, packed_.data(), width_, 1, ring_[frames_ % kHumWindow]);
  ++frames_;
  // Windows do not overlap; frames left over after the last full one are not estimated.
  if (frames_ % kHumWindow == 0) EstimateLast(kHumWindow);
}

void AnalyzeHum::EstimateLast(int count) {
  std::vector<const HumViewSummary*> frames;
  // Oldest frame first; count may not exceed kHumWindow, or ring entries would repeat.
  for (int64_t n = frames_ - count; n < frames_; ++n) frames.push_back(&ring_[n % kHumWindow].view[0]);
  ++windows_;
  const HumEstimate e =
      estimator_.Estimate(geometry_.view[0], frames.data(), count, count / 2, 8, HumSetting(), HumOptions());
  if (e.verdict == HumVerdict::Removed) found_.push_back(e);
}

std::optional<HumFound> AnalyzeHum::Found() {
  // A clip shorter than one window is estimated once over all of it.
  if (windows_ == 0 && frames_ >= kHumMinFrames) EstimateLast(static_cast<int>(frames_));
  if (found_.empty()) return std::nullopt;
  std::vector<double> cycles, rates, amplitudes;
  for (const HumEstimate& e : found_) {
    cycles.push_back(e.cycles);
    rates.push_back(e.rate);
    amplitudes.push_back(e.amplitude);
  }
  return HumFound{Median(cycles), Median(rates), Median(amplitudes), static_cast<int>(found_.size()),
                  windows_};
}

}  // namespace zelkor
