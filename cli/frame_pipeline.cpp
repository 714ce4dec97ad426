#include "cli/frame_pipeline.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#include "cli/feed_clip.h"
#include "cli/interrupt.h"

namespace zelkor {

namespace {

std::string MessageOf(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown failure";
  }
}

// Frames read and not yet written number at most `capacity`, so their indices fall into
// distinct slots of fixed rings and nothing is allocated per frame.
struct FrameRing {
  explicit FrameRing(int64_t capacity) : frames(capacity), present(capacity, false) {}
  size_t Slot(int64_t index) const { return static_cast<size_t>(index % static_cast<int64_t>(frames.size())); }
  void Put(int64_t index, PVideoFrame frame) {
    frames[Slot(index)] = std::move(frame);
    present[Slot(index)] = true;
  }
  bool Has(int64_t index) const { return present[Slot(index)]; }
  PVideoFrame Take(int64_t index) {
    present[Slot(index)] = false;
    return std::move(frames[Slot(index)]);
  }
  std::vector<PVideoFrame> frames;
  std::vector<bool> present;
};

// Shared by the reader, the workers and the writing thread; every field under `mutex`.
struct PipelineState {
  explicit PipelineState(int64_t capacity) : jobs(capacity), finished(capacity) {}
  std::mutex mutex;
  std::condition_variable changed;
  FrameRing jobs;      // read, waiting for a worker; taken in index order
  int64_t nextJob = 0;  // the next index a worker takes
  int64_t jobsEnd = 0;  // one past the last index read
  FrameRing finished;  // filtered, waiting to be written
  int64_t inFlight = 0;  // read and not yet written
  bool readerDone = false;
  int64_t endIndex = std::numeric_limits<int64_t>::max();
  bool abort = false;
  std::string readError;
  std::string error;  // a failure of filtering or writing; stops everything

  void Fail(const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex);
    if (error.empty()) error = message;
    abort = true;
    changed.notify_all();
  }
};

// The stop signals go to the reader alone, so that a blocked read returns and the others finish.
class SigintBlocked {
 public:
  SigintBlocked() {
    sigset_t set;
    sigemptyset(&set);
    AddStopSignals(&set);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SigintBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  static void UnblockHere() {
    sigset_t set;
    sigemptyset(&set);
    AddStopSignals(&set);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }

 private:
  sigset_t previous_;
};

}  // namespace

PipelineResult RunPipeline(std::vector<PipelineWorker>& workers, IScriptEnvironment* env,
                           int64_t firstIndex, const PipelineCallbacks& callbacks,
                           const std::atomic<bool>& stop) {
  // Enough frames in flight to keep every worker busy, few enough that memory stays flat.
  const int64_t limit = 2 * static_cast<int64_t>(workers.size()) + 2;
  PipelineState state(limit);
  state.nextJob = state.jobsEnd = firstIndex;
  PipelineResult result;
  bool interrupted = false;

  SigintBlocked blocked;
  std::vector<std::thread> threads;
  for (PipelineWorker& worker : workers) {
    threads.emplace_back([&state, &worker, env] {
      for (;;) {
        std::pair<int64_t, PVideoFrame> job;
        {
          std::unique_lock<std::mutex> lock(state.mutex);
          const auto ready = [&] { return state.nextJob < state.jobsEnd; };
          state.changed.wait(lock, [&] { return state.abort || ready() || state.readerDone; });
          if (state.abort || !ready()) return;
          job.first = state.nextJob++;
          job.second = state.jobs.Take(job.first);
        }
        try {
          worker.feed->Put(std::move(job.second));
          PVideoFrame out = worker.filter->GetFrame(static_cast<int>(job.first), env);
          std::lock_guard<std::mutex> lock(state.mutex);
          state.finished.Put(job.first, std::move(out));
          state.changed.notify_all();
        } catch (...) {
          state.Fail(MessageOf(std::current_exception()));
          return;
        }
      }
    });
  }

  std::thread reader([&] {
    SigintBlocked::UnblockHere();
    int64_t index = firstIndex;
    for (;; ++index) {
      {
        std::unique_lock<std::mutex> lock(state.mutex);
        state.changed.wait(lock, [&] { return state.abort || state.inFlight < limit; });
        if (state.abort) break;
      }
      if (stop.load()) {
        interrupted = true;
        break;
      }
      try {
        PVideoFrame frame = callbacks.allocate();
        if (!callbacks.read(index, frame)) break;
        std::lock_guard<std::mutex> lock(state.mutex);
        state.jobs.Put(index, std::move(frame));
        state.jobsEnd = index + 1;
        ++state.inFlight;
        state.changed.notify_all();
      } catch (...) {
        if (stop.load()) {
          interrupted = true;
        } else {
          std::lock_guard<std::mutex> lock(state.mutex);
          state.readError = MessageOf(std::current_exception());
        }
        break;
      }
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    state.readerDone = true;
    state.endIndex = index;
    state.changed.notify_all();
  });

  // Write strictly in order on this thread.
  for (int64_t next = firstIndex;;) {
    PVideoFrame frame;
    {
      std::unique_lock<std::mutex> lock(state.mutex);
      state.changed.wait(lock, [&] {
        return state.abort || state.finished.Has(next) ||
               (state.readerDone && next >= state.endIndex);
      });
      if (state.abort) break;
      if (!state.finished.Has(next)) break;  // everything read has been written
      frame = state.finished.Take(next);
    }
    try {
      callbacks.write(next, frame);
    } catch (...) {
      state.Fail(MessageOf(std::current_exception()));
      break;
    }
    frame = PVideoFrame();
    ++result.framesWritten;
    ++next;
    std::lock_guard<std::mutex> lock(state.mutex);
    --state.inFlight;
    state.changed.notify_all();
  }

  reader.join();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.abort = true;  // let idle workers leave
    state.changed.notify_all();
  }
  for (std::thread& t : threads) t.join();

  result.interrupted = interrupted;
  result.error = !state.error.empty() ? state.error : state.readError;
  return result;
}

}  // namespace zelkor
