/*
 * Numbers each submitted frame and queues it for a worker, which filters it and parks the result
 * in a map until its number is the next one due. The counters, queue, map and first failure change
 * under one mutex, which is released while a filter or the sink runs. With a single instance there
 * are no workers, and Submit filters and delivers on the caller's thread. A failure sticks until
 * Cancel, so the caller must cancel before it can submit again.
 */
#include "gst/frame_runner.h"

#include <climits>
#include <utility>

#include "frameserver/video_only_clip.h"

namespace zelkor {

class FeedSlot : public VideoOnlyClip {
 public:
  explicit FeedSlot(const VideoInfo& vi) : VideoOnlyClip(vi) {}
  void Put(PVideoFrame frame) { pending_ = std::move(frame); }
  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override {
    if (!pending_) env->ThrowError("zelkor: frame %d was requested twice from the stream", n);
    return std::exchange(pending_, PVideoFrame());
  }

 private:
  PVideoFrame pending_;
};

PClip MakeFeedSlot(const VideoInfo& vi, FeedSlot*& slot) {
  slot = new FeedSlot(vi);
  return PClip(slot);
}

FrameRunner::FrameRunner(std::vector<RunnerInstance> instances, IScriptEnvironment* env, Sink sink,
                         int capacity)
    : instances_(std::move(instances)),
      env_(env),
      sink_(std::move(sink)),
      capacity_(capacity < 1 ? 1 : capacity) {
  if (instances_.size() > 1) {
    workers_.reserve(instances_.size());
    // Each worker keeps a reference into instances_, so that vector must not grow or shrink once
    // the threads run.
    for (RunnerInstance& instance : instances_) workers_.emplace_back([this, &instance] { Work(instance); });
  }
}

FrameRunner::~FrameRunner() {
  Cancel();
  {
    // Set under the mutex, or a worker between testing its condition and going to sleep could miss
    // the wake-up and join would hang.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  jobQueued_.notify_all();
  for (std::thread& t : workers_) t.join();
}

PVideoFrame FrameRunner::Filter(RunnerInstance& instance, Job& job) {
  instance.feed->Put(std::move(job.frame));
  // The instance sees frame numbers of its own run; they wrap rather than overflow.
  const int n = static_cast<int>(job.index % INT_MAX);
  PVideoFrame out = instance.filter->GetFrame(n, env_);
  if (!out) env_->ThrowError("zelkor: the filter returned no frame for frame %d", n);
  return out;
}

// Called with mutex_ held, which guards failure_.
void FrameRunner::ThrowIfFailed() {
  if (failure_) std::rethrow_exception(failure_);
}

void FrameRunner::Submit(PVideoFrame frame) {
  std::unique_lock<std::mutex> lock(mutex_);
  ThrowIfFailed();
  if (workers_.empty()) {
    Job job{next_++, std::move(frame)};
    lock.unlock();
    try {
      PVideoFrame out = Filter(instances_[0], job);
      std::lock_guard<std::mutex> sinkLock(sinkMutex_);
      sink_(job.index, std::move(out));
    } catch (...) {
      lock.lock();
      failure_ = std::current_exception();
      throw;
    }
    lock.lock();
    // Nothing is outstanding after a synchronous frame, so Finish returns at once.
    nextOut_ = next_;
    return;
  }
  // With capacity 3, next_ 5 and nextOut_ 2, three frames are outstanding and this waits until
  // nextOut_ is 3. A failure must also wake it, since nextOut_ then stops moving.
  slotFree_.wait(lock, [this] { return next_ - nextOut_ < capacity_ || failure_; });
  ThrowIfFailed();
  queue_.push_back(Job{next_++, std::move(frame)});
  jobQueued_.notify_one();
}

void FrameRunner::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  slotFree_.wait(lock, [this] { return (nextOut_ == next_ && !delivering_) || failure_; });
  ThrowIfFailed();
}

void FrameRunner::Cancel() {
  std::unique_lock<std::mutex> lock(mutex_);
  queue_.clear();
  base_ = next_;  // results of earlier frames still running are dropped
  slotFree_.wait(lock, [this] { return running_ == 0 && !delivering_; });
  done_.clear();
  // Numbering goes on rather than restarting: if 10 frames were submitted, the next one is index
  // 10 and the sink is due 10.
  nextOut_ = next_;
  failure_ = nullptr;
}

void FrameRunner::Work(RunnerInstance& instance) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    jobQueued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    PVideoFrame out;
    std::exception_ptr failed;
    try {
      out = Filter(instance, job);
    } catch (...) {
      failed = std::current_exception();
    }
    lock.lock();
    --running_;
    // A frame from before a cancel leaves neither a result nor its failure behind, so it cannot
    // spoil the next run.
    if (job.index >= base_) {
      if (failed) {
        if (!failure_) failure_ = failed;
      } else {
        // If frame 4 finishes while nextOut_ is 3, it stays here; the worker that completes 3
        // delivers both.
        done_.emplace(job.index, std::move(out));
      }
    }
    // One deliverer at a time keeps the sink in order; it takes whatever is next.
    while (!delivering_ && !failure_ && !done_.empty() && done_.begin()->first == nextOut_) {
      delivering_ = true;
      auto next = done_.begin();
      const int64_t index = next->first;
      PVideoFrame frame = std::move(next->second);
      done_.erase(next);
      const bool keep = index >= base_;
      lock.unlock();
      std::exception_ptr sinkFailed;
      try {
        std::lock_guard<std::mutex> sinkLock(sinkMutex_);
        // mutex_ is free here so that other workers go on filtering. The sink must not call Cancel
        // or Finish from a worker, as both would wait for this very delivery to end.
        if (keep) sink_(index, std::move(frame));
      } catch (...) {
        sinkFailed = std::current_exception();
      }
      lock.lock();
      delivering_ = false;
      ++nextOut_;
      if (sinkFailed && !failure_) failure_ = sinkFailed;
    }
    slotFree_.notify_all();
  }
}

}  // namespace zelkor
