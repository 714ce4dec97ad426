/*
 * Counts finished frames and redraws one terminal line over itself with a carriage return, then
 * replaces it with a summary. Rates are averages since construction, not recent speed. Frames are
 * counted even when drawing is off, so FramesPerSecond works either way.
 */
#include "cli/progress.h"

namespace zelkor {

// lastDraw_ copies start_, which is declared before it and so already set; nothing is drawn in the
// first 250 ms.
ProgressLine::ProgressLine(bool enabled, std::optional<int64_t> total, std::FILE* out)
    : enabled_(enabled), total_(total), out_(out), start_(Clock::now()), lastDraw_(start_) {}

double ProgressLine::FramesPerSecond() const {
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  return seconds > 0.0 ? static_cast<double>(frames_) / seconds : 0.0;
}

void ProgressLine::FrameDone() {
  ++frames_;
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (now - lastDraw_ < std::chrono::milliseconds(250)) return;
  lastDraw_ = now;
  Draw(false);
}

void ProgressLine::Draw(bool final) {
  const double fps = FramesPerSecond();
  if (total_ && *total_ > 0 && !final) {
    const double percent = 100.0 * static_cast<double>(frames_) / static_cast<double>(*total_);
    const int64_t left = *total_ - frames_;
    // Rounded to the nearest second: 300 frames left at 40 fps is 7.5 s, shown as 0:00:08. A rate
    // of zero gives 0 instead of a division by zero.
    const int64_t eta = fps > 0.0 ? static_cast<int64_t>(static_cast<double>(left) / fps + 0.5) : 0;
    std::fprintf(out_, "\r[%.1f%%] %lld/%lld frames, %.2f fps, eta %lld:%02lld:%02lld  ", percent,
                 static_cast<long long>(frames_), static_cast<long long>(*total_), fps,
                 static_cast<long long>(eta / 3600), static_cast<long long>(eta / 60 % 60),
                 static_cast<long long>(eta % 60));
  } else {
    std::fprintf(out_, "\r%lld frames, %.2f fps%s", static_cast<long long>(frames_), fps, final ? "" : "  ");
  }
  std::fflush(out_);
}

void ProgressLine::Finish() {
  if (finished_ || !enabled_) return;
  finished_ = true;
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  // The escape sequence clears to the end of the line, since the summary may be shorter than the
  // progress line it replaces.
  std::fprintf(out_, "\r\033[Kprocessed %lld frames in %.2f s, %.2f fps\n", static_cast<long long>(frames_),
               seconds, FramesPerSecond());
  std::fflush(out_);
}

}  // namespace zelkor
