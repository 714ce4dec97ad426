#include "gst/engine_start.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "core/failure.h"

namespace zelkor {

namespace {

// How often the waiting streaming thread looks at the stop flag.
constexpr std::chrono::milliseconds kStopPoll{20};

// What the making thread and the streaming thread share; the last of them lets it go.
struct Start {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool abandoned = false;  // the stream went on without it: nothing may reach the element
  std::unique_ptr<FrameEngine> engine;
  std::exception_ptr failure;
  std::shared_ptr<FilterRun> filter;
};

}  // namespace

std::unique_ptr<FrameEngine> StartEngineApart(std::shared_ptr<FilterRun> filter, const VideoInfo& vi,
                                              EngineOptions options, FrameSink sink,
                                              const std::atomic<bool>& stop) {
  auto start = std::make_shared<Start>();
  start->filter = std::move(filter);
  // The element's lines reach it only while it waits for this engine or runs it.
  if (options.say) {
    options.say = [start, say = options.say](const std::string& line) {
      std::lock_guard<std::mutex> lock(start->mutex);
      if (!start->abandoned) say(line);
    };
  }
  std::thread([start, vi, options, sink = std::move(sink)]() mutable {
    std::unique_ptr<FrameEngine> engine;
    std::exception_ptr failure;
    try {
      engine = std::make_unique<FrameEngine>(start->filter->Spec(), vi, options, std::move(sink));
    } catch (...) {
      failure = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(start->mutex);
    if (start->abandoned) {
      lock.unlock();
      engine.reset();  // before the filter it was made from, which goes with `start`
      return;
    }
    start->engine = std::move(engine);
    start->failure = failure;
    start->finished = true;
    start->done.notify_all();
  }).detach();

  std::unique_lock<std::mutex> lock(start->mutex);
  while (!start->done.wait_for(lock, kStopPoll, [&] { return start->finished; })) {
    if (stop.load()) {
      start->abandoned = true;
      throw Failure(FailureKind::kInterrupted, "zelkor: stopped while the filter planned its transforms");
    }
  }
  if (start->failure) std::rethrow_exception(start->failure);
  return std::move(start->engine);
}

}  // namespace zelkor
