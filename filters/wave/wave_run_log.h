// What the wave remover decided on each frame, plane and wave of a run, handed on in frame
// order whatever order the instances made the frames in: for a log, the run's summary and
// its timeline.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "filters/wave/wave_model.h"

namespace zelkor {

struct WaveRecord {
  int plane = 0;   // 0 Y, 1 U, 2 V
  int field = -1;  // -1 the whole frame; 0 the even rows, 1 the odd rows
  bool removed = false;
  WaveReport report{};
};

using FrameRecords = std::vector<WaveRecord>;

class WaveRunLog {
 public:
  using Sink = std::function<void(int64_t frame, const FrameRecords& records)>;
  // `first`: the first frame the run makes.
  WaveRunLog(int64_t first, Sink sink) : next_(first), sink_(std::move(sink)) {}

  // Frame n's records (taken; `records` comes back empty, with room for the next frame).
  // Calls the sink, under the log's lock, for every frame now next in order.
  void Done(int64_t n, FrameRecords& records);
  // The frames still held (after a failure left a gap), in order.
  void Flush();

 private:
  std::mutex mutex_;
  int64_t next_;
  Sink sink_;
  std::map<int64_t, FrameRecords> waiting_;
  std::vector<FrameRecords> idle_;
};

}  // namespace zelkor
