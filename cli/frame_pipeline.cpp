#include "cli/frame_pipeline.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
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

constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();

// The stop signals go to one thread alone (the reader, or the writer when the workers
// read), so that a blocked read returns and the others finish; the writer's waits for the
// output let them in as well (see Y4mWriter::GiveUpOnStall).
class StopSignalsBlocked {
 public:
  StopSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    AddStopSignals(&set);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  static void UnblockHere() {
    sigset_t set;
    sigemptyset(&set);
    AddStopSignals(&set);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }

 private:
  sigset_t previous_;
};

// Frames read and not yet written number at most `capacity`, so their indices fall into
// distinct slots of fixed rings and nothing is allocated per frame. One mutex guards the
// state; each role waits on its own condition variable and is woken only when it is
// waiting and the event is the one it waits for.
class Pipeline {
 public:
  Pipeline(std::vector<PipelineWorker>& workers, IScriptEnvironment* env, int64_t firstIndex,
           const PipelineCallbacks& callbacks, const std::atomic<bool>& stop)
      : workers_(workers),
        env_(env),
        callbacks_(callbacks),
        stop_(stop),
        workersRead_(callbacks.readAt && static_cast<int>(workers.size()) >= callbacks.workersReadFrom),
        // Enough frames in flight to keep every worker busy, few enough that a worker
        // costs its workspace and little more (2 N + 2 ran up to 10 % faster on a loaded
        // machine, equal on a quiet one, for 3 MB more a worker at 1080p).
        capacity_(static_cast<int64_t>(workers.size()) + 4),
        first_(firstIndex),
        queued_(capacity_),
        done_(capacity_),
        isDone_(capacity_, 0),
        nextRead_(firstIndex),
        queuedEnd_(firstIndex),
        nextJob_(firstIndex),
        written_(firstIndex) {}

  PipelineResult Run() {
    StopSignalsBlocked blocked;
    std::vector<std::thread> threads;
    for (PipelineWorker& worker : workers_) {
      threads.emplace_back([this, &worker] {
        TouchFrameBuffer();
        if (workersRead_)
          ReadingWorkerLoop(worker);
        else
          WorkerLoop(worker);
      });
    }
    std::thread reader;
    if (workersRead_) {
      StopSignalsBlocked::UnblockHere();
    } else {
      reader = std::thread([this] {
        StopSignalsBlocked::UnblockHere();
        ReaderLoop();
      });
      readerThread_ = reader.native_handle();
    }

    WriterLoop();

    if (reader.joinable()) {
      // The interrupt may have landed on the writer, leaving the reader in a read that
      // waits for input; signals keep coming until it has left.
      for (;;) {
        {
          std::unique_lock<std::mutex> lock(mutex_);
          if (readerLeft_ || !stop_.load()) break;
        }
        InterruptReader();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      reader.join();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      abort_ = true;  // let idle workers leave
    }
    jobQueued_.notify_all();
    slotFreed_.notify_all();
    for (std::thread& t : threads) t.join();

    result_.interrupted = interrupted_;
    result_.error = !error_.empty() ? error_ : readError_;
    return std::move(result_);
  }

 private:
  size_t Slot(int64_t index) const { return static_cast<size_t>(index % capacity_); }

  // The page faults of a fresh frame buffer land on each worker, side by side, before the
  // first read instead of inside it; the pool keeps the buffers for the run. One a worker,
  // each held until all are touched so that they are distinct, and no more than the run
  // itself takes.
  void TouchFrameBuffer() {
    PVideoFrame frame;
    try {
      frame = callbacks_.allocate();
      VideoFrame& f = *frame;
      for (int plane : {PLANAR_Y, PLANAR_U, PLANAR_V}) {
        if (f.GetHeight(plane) == 0 || f.GetRowSize(plane) == 0) continue;  // no such plane
        std::memset(f.GetWritePtr(plane), 0,
                    static_cast<size_t>(f.GetPitch(plane)) * (f.GetHeight(plane) - 1) +
                        static_cast<size_t>(f.GetRowSize(plane)));
      }
    } catch (...) {
      // Allocation failures are reported where the frames are really needed.
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (++touched_ == static_cast<int>(workers_.size())) allTouched_.notify_all();
    allTouched_.wait(lock, [&] { return touched_ == static_cast<int>(workers_.size()); });
  }

  // Called with the lock held whenever endIndex_ drops: whoever waits may have to leave.
  void EndChanged() {
    jobQueued_.notify_all();
    slotFreed_.notify_all();
    frameDone_.notify_one();
  }

  void Fail(const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_.empty()) error_ = message;
    abort_ = true;
    EndChanged();
  }

  // A read failure ends the input there: the frames before it are still written.
  void ReadFailed(int64_t index, const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < endIndex_) {
      endIndex_ = index;
      readError_ = message;
      EndChanged();
    }
  }

  bool ReadOne(int64_t index, PVideoFrame& frame) {
    frame = callbacks_.allocate();
    return callbacks_.readAt ? callbacks_.readAt(index, frame) : callbacks_.read(index, frame);
  }

  // Filters one frame and hands it to the writer.
  bool Filter(PipelineWorker& worker, int64_t index, PVideoFrame frame) {
    try {
      worker.feed->Put(std::move(frame));
      PVideoFrame out = worker.filter->GetFrame(static_cast<int>(index), env_);
      std::lock_guard<std::mutex> lock(mutex_);
      done_[Slot(index)] = std::move(out);
      isDone_[Slot(index)] = 1;
      if (writerWaiting_ && index == written_) frameDone_.notify_one();
      return true;
    } catch (...) {
      Fail(MessageOf(std::current_exception()));
      return false;
    }
  }

  // One reader thread reads in order and queues each frame for the next free worker.
  void ReaderLoop() {
    int64_t index = first_;
    for (;; ++index) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ++slotWaiters_;
        slotFreed_.wait(lock, [&] { return abort_ || index < written_ + capacity_; });
        --slotWaiters_;
        if (abort_) break;
      }
      if (stop_.load()) {
        std::lock_guard<std::mutex> lock(mutex_);
        interrupted_ = true;
        break;
      }
      PVideoFrame frame;
      bool more = false;
      try {
        more = ReadOne(index, frame);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_.load())
          interrupted_ = true;
        else
          readError_ = MessageOf(std::current_exception());
        break;
      }
      if (!more) break;
      std::lock_guard<std::mutex> lock(mutex_);
      queued_[Slot(index)] = std::move(frame);
      queuedEnd_ = index + 1;
      if (jobWaiters_ > 0) jobQueued_.notify_one();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    endIndex_ = std::min(endIndex_, index);
    readerLeft_ = true;
    EndChanged();
  }

  void InterruptReader() { pthread_kill(readerThread_, SIGINT); }

  // Takes queued frames in index order.
  void WorkerLoop(PipelineWorker& worker) {
    for (;;) {
      int64_t index;
      PVideoFrame frame;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ++jobWaiters_;
        jobQueued_.wait(lock, [&] { return abort_ || nextJob_ < queuedEnd_ || nextJob_ >= endIndex_; });
        --jobWaiters_;
        if (abort_ || nextJob_ >= queuedEnd_) return;
        index = nextJob_++;
        frame = std::move(queued_[Slot(index)]);
      }
      if (!Filter(worker, index, std::move(frame))) return;
    }
  }

  // Claims the next index once its slot is free, reads it by position, filters it.
  void ReadingWorkerLoop(PipelineWorker& worker) {
    for (;;) {
      int64_t index;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ++slotWaiters_;
        slotFreed_.wait(lock,
                        [&] { return abort_ || nextRead_ >= endIndex_ || nextRead_ < written_ + capacity_; });
        --slotWaiters_;
        if (abort_ || nextRead_ >= endIndex_) return;
        if (stop_.load()) {
          interrupted_ = true;
          endIndex_ = nextRead_;
          EndChanged();
          return;
        }
        index = nextRead_++;
      }
      PVideoFrame frame;
      try {
        if (!ReadOne(index, frame)) {
          std::lock_guard<std::mutex> lock(mutex_);
          if (index < endIndex_) {
            endIndex_ = index;
            EndChanged();
          }
          return;
        }
      } catch (...) {
        ReadFailed(index, MessageOf(std::current_exception()));
        return;
      }
      if (!Filter(worker, index, std::move(frame))) return;
    }
  }

  // Writes strictly in order on the caller's thread.
  void WriterLoop() {
    for (;;) {
      PVideoFrame frame;
      const int64_t next = written_;  // only this thread changes it
      {
        std::unique_lock<std::mutex> lock(mutex_);
        writerWaiting_ = true;
        const auto ready = [&] { return abort_ || isDone_[Slot(next)] || next >= endIndex_; };
        // Now and then the wait looks at the interrupt: one that landed on the writer's
        // thread (while it waited for the output) must still reach a reader waiting for input.
        while (!frameDone_.wait_for(lock, std::chrono::milliseconds(100), ready))
          if (stop_.load() && !readerLeft_ && !workersRead_) InterruptReader();
        writerWaiting_ = false;
        if (abort_ || !isDone_[Slot(next)]) break;  // failed, or everything read was written
        frame = std::move(done_[Slot(next)]);
        isDone_[Slot(next)] = 0;
      }
      try {
        callbacks_.write(next, frame);
      } catch (...) {
        if (stop_.load()) {
          std::lock_guard<std::mutex> lock(mutex_);
          interrupted_ = true;
          result_.interruptNote = MessageOf(std::current_exception());
          abort_ = true;
          EndChanged();
        } else {
          Fail(MessageOf(std::current_exception()));
        }
        break;
      }
      frame = PVideoFrame();
      ++result_.framesWritten;
      std::lock_guard<std::mutex> lock(mutex_);
      written_ = next + 1;
      if (slotWaiters_ > 0) slotFreed_.notify_one();
    }
  }

  std::vector<PipelineWorker>& workers_;
  IScriptEnvironment* const env_;
  const PipelineCallbacks& callbacks_;
  const std::atomic<bool>& stop_;
  const bool workersRead_;
  const int64_t capacity_;
  const int64_t first_;

  std::mutex mutex_;
  std::condition_variable jobQueued_;   // workers wait for a queued frame
  std::condition_variable slotFreed_;   // the reader, or reading workers, wait for a slot
  std::condition_variable frameDone_;   // the writer waits for the frame it writes next
  std::condition_variable allTouched_;  // once, at the start
  int touched_ = 0;
  int jobWaiters_ = 0;
  int slotWaiters_ = 0;
  bool writerWaiting_ = false;
  pthread_t readerThread_{};
  bool readerLeft_ = false;

  std::vector<PVideoFrame> queued_;  // read, waiting for a worker
  std::vector<PVideoFrame> done_;    // filtered, waiting to be written
  std::vector<char> isDone_;
  int64_t nextRead_;           // the next index a reading worker claims
  int64_t queuedEnd_;          // one past the last index the reader queued
  int64_t nextJob_;            // the next queued index a worker takes
  int64_t written_;            // the next index to write; frames below it are out
  int64_t endIndex_ = kNoEnd;  // one past the last frame of the input, once known
  bool abort_ = false;
  bool interrupted_ = false;
  std::string readError_;
  std::string error_;  // a failure of filtering or writing; stops everything
  PipelineResult result_;
};

}  // namespace

PipelineResult RunPipeline(std::vector<PipelineWorker>& workers, IScriptEnvironment* env, int64_t firstIndex,
                           const PipelineCallbacks& callbacks, const std::atomic<bool>& stop) {
  Pipeline pipeline(workers, env, firstIndex, callbacks, stop);
  return pipeline.Run();
}

}  // namespace zelkor
