// What `zelkor subtract` tells of a run that searched for its waves: one JSON line per
// frame, plane and wave (--log), the waves it met as runs of frames for the end-of-run
// summary, and the series of each for --timeline. Fed in frame order by the run's WaveRunLog.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "filters/wave/wave_run_log.h"
#include "core/frame.h"

namespace zelkor {

// One wave as the run met it: the frames it was removed in, followed while its frequency
// moves on from frame to frame.
struct WaveSeen {
  int plane = 0;
  int64_t frames = 0;  // frames it was removed in
  int64_t firstFrame = 0, lastFrame = 0;
  WaveFrequency first{}, last{};  // where it was removed first and last
  double amplitudeSum = 0.0;
  struct Point {
    int64_t frame;
    WaveFrequency frequency;
    double amplitude;
  };
  std::vector<Point> series;  // only when kept for a timeline
};

class WaveRunReport {
 public:
  // `log`: the --log file, or null. `keepSeries` for --timeline.
  WaveRunReport(const VideoInfo& vi, FILE* log, bool keepSeries);

  void Frame(int64_t frame, const FrameRecords& records);

  int64_t Frames() const { return frames_; }
  const std::vector<WaveSeen>& Waves() const { return waves_; }
  // The first failure to write the log, or empty.
  const std::string& LogError() const { return logError_; }

 private:
  WaveFrequency FrameCycles(const WaveRecord& r) const;
  // One --log line for a hum record.
  void LogHum(int64_t frame, const WaveRecord& r, const WaveFrequency& f);

  FrameLayout layout_;
  FILE* log_;
  bool keepSeries_;
  int64_t frames_ = 0;
  std::vector<WaveSeen> waves_;
  std::string logError_;
  std::string line_;
};

// The summary lines ("zelkor: " and a newline added by the caller's printer).
std::vector<std::string> SummaryLines(const std::vector<WaveSeen>& waves, int64_t frames);

}  // namespace zelkor
