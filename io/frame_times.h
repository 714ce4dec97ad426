// The presentation times of a clip's frames as its reader met them, by frame number: the
// reader of a container adds each decoded frame's, and the writer of the output container
// stamps frame n with them, so the output keeps the input's timestamps to the tick. Safe to
// use from the reading thread and the writing thread at once.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace zelkor {

struct FrameTime {
  int64_t pts = 0;       // in the stream's time base
  int64_t duration = 0;  // 0 when the stream gives none
};

class FrameTimes {
 public:
  FrameTimes(int timeBaseNumerator, int timeBaseDenominator)
      : timeBaseNumerator_(timeBaseNumerator), timeBaseDenominator_(timeBaseDenominator) {}

  int TimeBaseNumerator() const { return timeBaseNumerator_; }
  int TimeBaseDenominator() const { return timeBaseDenominator_; }

  // The time of the next frame; frames come in order.
  void Add(const FrameTime& time) {
    std::lock_guard<std::mutex> lock(mutex_);
    times_.push_back(time);
  }
  // Empty when the reader has not come to frame n.
  std::optional<FrameTime> At(int64_t n) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (n < 0 || n >= static_cast<int64_t>(times_.size())) return std::nullopt;
    return times_[static_cast<size_t>(n)];
  }
  int64_t Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int64_t>(times_.size());
  }

 private:
  const int timeBaseNumerator_, timeBaseDenominator_;
  mutable std::mutex mutex_;
  std::vector<FrameTime> times_;
};

}  // namespace zelkor
