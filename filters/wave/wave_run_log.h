// What the wave remover decided on each frame, plane and wave of a run, handed on in frame
// order whatever order the instances made the frames in: for a log, the run's summary and
// its timeline, and the signal it removed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "filters/wave/wave_model.h"
#include "interface/plugin_interface.h"

namespace zelkor {

struct WaveRecord {
  int plane = 0;   // 0 Y, 1 U, 2 V
  int field = -1;  // -1 the whole frame; 0 the even rows, 1 the odd rows
  bool removed = false;
  WaveReport report{};
  // A hum bar taken out rather than a wave: report.frequency holds 0 and its cycles over
  // the rows (of the field when `field` is set).
  bool hum = false;
  double rate = 0.0;  // cycles a frame
  // A peak the search left before any fit, and why; report.frequency holds its cycles.
  const char* searchReason = nullptr;
};

using FrameRecords = std::vector<WaveRecord>;

class WaveRunLog {
 public:
  using Sink = std::function<void(int64_t frame, const FrameRecords& records)>;
  using RemovedSink = std::function<void(int64_t frame, const PVideoFrame& removed)>;
  // `first`: the first frame the run makes.
  WaveRunLog(int64_t first, Sink sink, RemovedSink removedSink = RemovedSink())
      : next_(first), sink_(std::move(sink)), removedSink_(std::move(removedSink)) {}

  // Whether the frames' removed signal is wanted (then pass it to Done).
  bool WantsRemoved() const { return static_cast<bool>(removedSink_); }
  // Frame n's records (taken; `records` comes back empty, with room for the next frame) and,
  // when wanted, the signal removed from it. Calls the sinks, under the log's lock, for
  // every frame now next in order.
  void Done(int64_t n, FrameRecords& records, PVideoFrame removed = PVideoFrame());
  // The frames still held (after a failure left a gap), in order.
  void Flush();

 private:
  struct Held {
    FrameRecords records;
    PVideoFrame removed;
  };
  void Hand(int64_t frame, const Held& held);

  std::mutex mutex_;
  int64_t next_;
  Sink sink_;
  RemovedSink removedSink_;
  std::map<int64_t, Held> waiting_;
  std::vector<FrameRecords> idle_;
};

}  // namespace zelkor
