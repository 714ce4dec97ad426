// Runs filter instances side by side: one reader, N workers each calling its own
// instance serially, and the caller's thread writing the results strictly in frame order
// through a bounded reorder buffer.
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
};

struct PipelineResult {
  int64_t framesWritten = 0;
  bool interrupted = false;
  // The first failure (reading, filtering or writing); empty on success.
  std::string error;
};

// Frames are numbered from firstIndex. Stops reading when stop becomes true.
PipelineResult RunPipeline(std::vector<PipelineWorker>& workers, IScriptEnvironment* env,
                           int64_t firstIndex, const PipelineCallbacks& callbacks,
                           const std::atomic<bool>& stop);

}  // namespace zelkor
