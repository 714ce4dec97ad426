// An engine made on a thread of its own: making the instances may plan for a long time
// (FFTW's measuring planner, many seconds at awkward sizes on a cold cache, and it cannot be
// interrupted), and a pipeline that stops or flushes meanwhile must not wait for it. The
// streaming thread waits for the engine or for the stop; on a stop the thread finishes the
// plans on its own and lets everything go, and the stream goes on without it.
#pragma once

#include <atomic>
#include <memory>

#include "engine/frame_engine.h"
#include "gst/held_stream.h"

namespace zelkor {

// Throws the engine's failures, or Failure kInterrupted once `stop` is raised first. The
// filter is shared with the thread, which keeps it while it plans.
std::unique_ptr<FrameEngine> StartEngineApart(std::shared_ptr<FilterRun> filter, const VideoInfo& vi,
                                              EngineOptions options, FrameSink sink,
                                              const std::atomic<bool>& stop);

}  // namespace zelkor
