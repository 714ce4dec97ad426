// The progress line on stderr: redrawn about four times a second, one summary at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace zelkor {

class ProgressLine {
 public:
  ProgressLine(bool enabled, std::optional<int64_t> total, std::FILE* out = stderr);
  // Counts one more frame written; redraws when enough time has passed.
  void FrameDone();
  // Ends the line with the summary, once.
  void Finish();
  double FramesPerSecond() const;

 private:
  void Draw(bool final);
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  std::optional<int64_t> total_;
  std::FILE* out_;
  int64_t frames_ = 0;
  Clock::time_point start_;
  Clock::time_point lastDraw_;
  bool finished_ = false;
};

}  // namespace zelkor
