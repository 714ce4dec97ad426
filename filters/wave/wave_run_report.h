// What `zelkor subtract` tells of a run: one JSON line per frame, plane and wave (--log),
// the waves it met as runs of frames for the end-of-run summary, and the series of each wave
// and hum for --timeline. Fed in frame order by the run's WaveRunLog.
#pragma once

#include <cstdint>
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
  // `logLines`: each frame's --log lines are made (FrameLog). `keepSeries` for --timeline.
  WaveRunReport(const VideoInfo& vi, bool logLines, bool keepSeries);

  void Frame(int64_t frame, const FrameRecords& records);
  // The --log lines of the frame Frame was last given (JSON Lines, each with its newline).
  const std::string& FrameLog() const { return lines_; }

  int64_t Frames() const { return frames_; }
  const std::vector<WaveSeen>& Waves() const { return waves_; }
  // The hum bars taken out, one per plane (the cycles over the height as cyclesY), with
  // their series when kept.
  const std::vector<WaveSeen>& Hums() const { return hums_; }

 private:
  WaveFrequency FrameCycles(const WaveRecord& r) const;
  // One --log line for a hum record.
  void LogHum(int64_t frame, const WaveRecord& r, const WaveFrequency& f);
  // Counts a removed record into what was seen of it (the other field of a frame counted
  // already is merged into that frame's point).
  void Count(WaveSeen& seen, int64_t frame, const WaveFrequency& f, double amplitude);

  FrameLayout layout_;
  bool logLines_;
  bool keepSeries_;
  int64_t frames_ = 0;
  std::vector<WaveSeen> waves_;
  std::vector<WaveSeen> hums_;
  std::string lines_;
};

// The summary lines ("zelkor: " and a newline added by the caller's printer).
std::vector<std::string> SummaryLines(const std::vector<WaveSeen>& waves, int64_t frames);

}  // namespace zelkor
