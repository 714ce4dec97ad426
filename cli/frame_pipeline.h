// Runs filter instances side by side: a reader (or, for an input read by position, the
// workers themselves), N workers each calling its own instance serially, and the caller's
// thread writing the results strictly in frame order through a bounded reorder buffer.
// Each wait wakes only whom the event concerns: a worker when a job is queued, a reader
// when a slot frees, the writer when the frame it waits for is done.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "interface/plugin_interface.h"

namespace zelkor {

struct PipelineWorker {
  class FeedClip* feed;  // the instance's source, owned through the filter's reference
  PClip filter;
};

struct PipelineCallbacks {
  // Fills the next input frame; false at the end of the input. May throw.
  std::function<bool(int64_t index, PVideoFrame& frame)> read;
  // Writes one output frame; called in order on the caller's thread. May throw.
  std::function<void(int64_t index, const PVideoFrame& frame)> write;
  // Makes an empty input frame.
  std::function<PVideoFrame()> allocate;
  // Optional: fills input frame `index` independently of every other, from any thread at
  // once (a file read by position); false when the input has no such frame. When set,
  // `read` is not called.
  std::function<bool(int64_t index, PVideoFrame& frame)> readAt;
  // With readAt and at least this many workers, each worker reads its own frames; below
  // it one reader thread calls readAt in order, so that reading overlaps filtering.
  int workersReadFrom = 4;
};

struct PipelineResult {
  int64_t framesWritten = 0;
  bool interrupted = false;
  // After an interrupt: why the output may end inside a frame (a write that gave up).
  std::string interruptNote;
  // The first failure (reading, filtering or writing); empty on success.
  std::string error;
};

// Frames are numbered from firstIndex. Stops reading when stop becomes true; frames
// already filtered are still written. A write that throws while stop is set ends the run
// as interrupted, with its message as the note.
PipelineResult RunPipeline(std::vector<PipelineWorker>& workers, IScriptEnvironment* env, int64_t firstIndex,
                           const PipelineCallbacks& callbacks, const std::atomic<bool>& stop);

}  // namespace zelkor
