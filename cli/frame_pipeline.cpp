#include "cli/frame_pipeline.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "cli/feed_clip.h"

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

// Shared by the reader, the workers and the writing thread; every field under `mutex`.
struct PipelineState {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::pair<int64_t, PVideoFrame>> jobs;
  std::map<int64_t, PVideoFrame> finished;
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

// SIGINT goes to the reader alone, so that a blocked read returns and the others finish.
class SigintBlocked {
 public:
  SigintBlocked() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SigintBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  static void UnblockHere() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }

 private:
  sigset_t previous_;
};

}  // namespace

PipelineResult RunPipeline(std::vector<PipelineWorker>& workers, IScriptEnvironment* env,
                           int64_t firstIndex, const PipelineCallbacks& callbacks,
                           const std::atomic<bool>& stop) {
  PipelineState state;
  // Enough frames in flight to keep every worker busy, few enough that memory stays flat.
  const int64_t limit = 2 * static_cast<int64_t>(workers.size()) + 2;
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
          state.changed.wait(lock, [&] { return state.abort || !state.jobs.empty() || state.readerDone; });
          if (state.abort || state.jobs.empty()) return;
          job = std::move(state.jobs.front());
          state.jobs.pop_front();
        }
        try {
          worker.feed->Put(std::move(job.second));
          PVideoFrame out = worker.filter->GetFrame(static_cast<int>(job.first), env);
          std::lock_guard<std::mutex> lock(state.mutex);
          state.finished.emplace(job.first, std::move(out));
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
        state.jobs.emplace_back(index, std::move(frame));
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
        return state.abort || state.finished.count(next) ||
               (state.readerDone && next >= state.endIndex);
      });
      if (state.abort) break;
      auto it = state.finished.find(next);
      if (it == state.finished.end()) break;  // everything read has been written
      frame = std::move(it->second);
      state.finished.erase(it);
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
