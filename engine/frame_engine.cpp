#include "engine/frame_engine.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/instance_policy.h"
#include "engine/memory_budget.h"
#include "engine/source_clip.h"
#include "core/frame.h"

namespace zelkor {

namespace {

constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();
// How often a wait looks at the host's stop flag, which a signal handler can only raise.
constexpr std::chrono::milliseconds kStopPoll{100};
// Below this many instances one thread reading in order keeps them busy.
constexpr int kWorkersReadFrom = 4;

}  // namespace

// Input frames are held raw in a ring indexed by stream number: from the oldest frame a
// frame still to be made or delivered reads raw (its number less the window's `before`) to
// the newest submitted. Frames a filter only observes (further back than that) go as soon as
// no frame to make reads them: the filter keeps its own summaries of them. A frame is made
// only once the frames up to its number plus the look-ahead (the farther of the raw and the
// observed `after`) are in, so that observe has seen them; those frames are still to be
// made themselves, so they are held raw whatever the window reads: a look-ahead costs its
// frames. Made frames wait in a second ring until the sink takes them in order. Frames
// submitted and not delivered number at most `capacity` plus the look-ahead, so every index
// in flight has its own slot and nothing is allocated per frame. One mutex guards the
// state; each role waits on its own condition variable.
class FrameEngine::Impl : public FrameServing {
 public:
  Impl(const FilterSpec& spec, const VideoInfo& vi, const EngineOptions& options, FrameSink sink)
      : spec_(spec),
        vi_(vi),
        options_(options),
        sink_(std::move(sink)),
        window_(spec.window),
        lookAhead_(DependsOn(spec).after),
        summaryLead_(options.summaryLead ? SummaryLeadFrames(spec, options.frameBytes) : 0) {
    const InstancePlan plan =
        PlanInstances(NeedsOf(spec, vi, options.instances, options.frameBytes), AvailableMemory());
    if (!plan.note.empty() && options.say) options.say(plan.note);
    capacity_ = plan.capacity;
    extraInFlight_ = plan.capacity - plan.instances;

    std::vector<PClip> sources;
    for (int i = 0; i < plan.instances; ++i) sources.push_back(new SourceClip(vi, *this, i));
    instances_ = spec.create(sources, vi);
    if (instances_.size() != sources.size())
      throw Failure(FailureKind::kRuntime, spec.name + " made " + std::to_string(instances_.size()) +
                                               " instances, not " + std::to_string(sources.size()));
    for (const PClip& c : instances_)
      if (!c) throw Failure(FailureKind::kRuntime, spec.name + " returned no clip");
    env_ = spec.environment ? spec.environment() : nullptr;
    making_.assign(instances_.size(), -1);
    pending_.resize(instances_.size());
    ResizeRings();
    first_ = options.firstIndex;
    submitted_ = outBegin_ = outEnd_ = nextJob_ = nextDeliver_ = released_ = first_;
    nextSummary_ = summarized_ = first_;
    if (summarizing_) {
      const int slots = spec.summaryJobs > 0 ? std::min(spec.summaryJobs, plan.instances) : plan.instances;
      for (int slot = slots - 1; slot >= 0; --slot) freeSummarySlots_.push_back(slot);
    }
  }

  ~Impl() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      aborted_ = true;
      quit_ = true;
    }
    WakeAll();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    instances_.clear();  // before the sources' owner, this object, goes
  }

  // Starts the sink's thread and one worker per instance; with fewer threads than
  // instances the run goes on with as many instances as have a thread.
  void Start() {
    if (options_.sinkOnOwnThread) {
      try {
        threads_.emplace_back([this] {
          ThreadStarts();
          DeliverLoop();
        });
      } catch (const std::system_error& e) {
        throw Failure(FailureKind::kRuntime, std::string("cannot start a thread: ") + e.what());
      }
    }
    const int wanted = static_cast<int>(instances_.size());
    int started = 0;
    std::string why;
    for (; started < wanted; ++started) {
      try {
        threads_.emplace_back([this, started] {
          ThreadStarts();
          TouchFrameBuffer();
          WorkerLoop(started);
        });
      } catch (const std::system_error& e) {
        why = e.what();
        break;
      }
    }
    if (started == 0) throw Failure(FailureKind::kRuntime, "cannot start a worker thread: " + why);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      workers_ = started;
      if (started < wanted) {
        capacity_ = started + extraInFlight_;
        ResizeRings();
      }
      startedWorkers_ = true;
    }
    if (started < wanted && options_.say)
      options_.say("running " + std::to_string(started) + " filter instances, not " + std::to_string(wanted) +
                   ": no more threads could be started (" + why + ")");
    {
      std::lock_guard<std::mutex> lock(mutex_);
      touchTarget_ = started;
    }
    allTouched_.notify_all();
    jobQueued_.notify_all();
  }

  int Instances() const { return workers_ > 0 ? workers_ : static_cast<int>(instances_.size()); }
  int Capacity() const { return static_cast<int>(capacity_); }

  bool PullsFaster() const {
    return DependsOn(spec_) == FrameWindow{} && !spec_.observe && Instances() >= kWorkersReadFrom;
  }

  bool Submit(PVideoFrame frame, bool context) {
    const int64_t index = submitted_;  // only the submitting thread changes it
    if (spec_.observe) {
      try {
        spec_.observe(index, *frame);
      } catch (...) {
        Fail(std::current_exception(), index);
        return false;
      }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (!context && outputsClosed_)
      throw std::logic_error("frames to make must follow one another: no context frame between them");
    for (;;) {
      PollStop();
      if (aborted_ || cancelled_) return false;
      // The frame in the host's hand counts: it was read before this wait.
      const bool room = index + 1 < nextDeliver_ + capacity_ + lookAhead_ + summaryLead_;
      // Frames whose summary is not made yet are held until it is: no more than the ring.
      const bool summaryRoom = !summarizing_ || index < summarized_ + inputRing_;
      if (room && summaryRoom) break;
      if (!room && !options_.sinkOnOwnThread) {
        DeliverReady(lock, true);  // frees a slot, or the run has ended
        continue;
      }
      ++submitWaiters_;
      slotFreed_.wait_for(lock, kStopPoll);
      --submitWaiters_;
    }
    if (!context) {
      if (outEnd_ == outBegin_ && nextDeliver_ == outBegin_) outBegin_ = nextJob_ = nextDeliver_ = index;
      outEnd_ = index + 1;
    } else if (outEnd_ > outBegin_) {
      outputsClosed_ = true;
    }
    if (context && outEnd_ == outBegin_) {
      // Before the first frame to make: the frames to make start after this one.
      outBegin_ = outEnd_ = nextJob_ = nextDeliver_ = index + 1;
    }
    if (summarizing_) toSummarize_[InputSlot(index)] = frame;
    // A trailing context frame that no frame to make reads raw is only observed.
    if (!context || index <= outEnd_ - 1 + window_.after || outEnd_ == outBegin_)
      input_[InputSlot(index)] = std::move(frame);
    submitted_ = index + 1;
    Release();
    if (jobWaiters_ > 0) jobQueued_.notify_one();  // one frame, at most one job more
    if (!options_.sinkOnOwnThread)
      while (DeliverReady(lock, false) == Delivery::kDelivered) {}
    return true;
  }

  EngineResult Finish(std::exception_ptr inputFailure) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      finished_ = true;
      if (inputFailure) {
        inputFailure_ = inputFailure;
        inputFailedFrame_ = submitted_;
      }
    }
    WakeAll();
    if (!options_.sinkOnOwnThread) {
      std::unique_lock<std::mutex> lock(mutex_);
      while (DeliverReady(lock, true) == Delivery::kDelivered) {}
    }
    return Collect();
  }

  EngineResult Pull(const FrameReader& read, int64_t end) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      read_ = &read;
      readEnd_ = end >= 0 ? end : kNoEnd;
      pulling_ = true;
    }
    jobQueued_.notify_all();
    if (!options_.sinkOnOwnThread) {
      std::unique_lock<std::mutex> lock(mutex_);
      while (DeliverReady(lock, true) == Delivery::kDelivered) {}
    }
    return Collect();
  }

  void Cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    CancelLocked();
  }

  PVideoFrame Serve(int instance, int n, IScriptEnvironment* env) override {
    std::unique_lock<std::mutex> lock(mutex_);
    const int64_t making = making_[instance];
    if (window_ == FrameWindow{}) {
      // The frame alone: handed over, so the filter holds it alone and may write it in place.
      if (n == making && pending_[instance]) return std::exchange(pending_[instance], PVideoFrame());
      lock.unlock();
      if (n == making) env->ThrowError("zelkor: frame %d was requested twice from the input", n);
      env->ThrowError("zelkor: frame %d was requested while making frame %lld, which looks at no other", n,
                      static_cast<long long>(making));
    }
    if (n < making - window_.before || n > making + window_.after) {
      lock.unlock();
      env->ThrowError(
          "zelkor: frame %d was requested while making frame %lld, outside its window of %d "
          "before and %d after",
          n, static_cast<long long>(making), window_.before, window_.after);
    }
    if (n < first_ || n >= submitted_) return PVideoFrame();  // not in the stream
    return input_[InputSlot(n)];
  }

 private:
  void ThreadStarts() {
    if (options_.onThreadStart) options_.onThreadStart();
  }

  void ResizeRings() {
    inputRing_ = capacity_ + window_.before + lookAhead_ + summaryLead_ + 1;
    input_.assign(static_cast<size_t>(inputRing_), PVideoFrame());
    toSummarize_.assign(summarizing_ ? static_cast<size_t>(inputRing_) : 0, PVideoFrame());
    summaryDone_.assign(toSummarize_.size(), 0);
    done_.assign(static_cast<size_t>(capacity_), PVideoFrame());
    isDone_.assign(static_cast<size_t>(capacity_), 0);
  }
  size_t InputSlot(int64_t index) const { return static_cast<size_t>(index % inputRing_); }
  size_t DoneSlot(int64_t index) const { return static_cast<size_t>(index % capacity_); }

  void WakeAll() {
    jobQueued_.notify_all();
    slotFreed_.notify_all();
    frameDone_.notify_all();
  }

  // Called with the lock held: the host's wake-up counts as a cancel.
  void PollStop() {
    if (!cancelled_ && options_.stop && options_.stop->load()) CancelLocked();
  }

  // Once the whole input is in, a stop changes nothing: what is left is made and delivered
  // (a sink that waits for its output may still give up).
  void CancelLocked() {
    if (cancelled_) return;
    if (pulling_ ? readEnd_ != kNoEnd && nextJob_ >= readEnd_ : finished_) return;
    cancelled_ = true;
    if (pulling_) {
      readEnd_ = std::min(readEnd_, nextJob_);
    } else {
      // What has its whole window is still made; nothing else is begun.
      cancelEnd_ = std::max(nextJob_, std::min(outEnd_, submitted_ - lookAhead_));
    }
    WakeAll();
  }

  void Fail(std::exception_ptr failure, int64_t frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    FailLocked(failure, frame);
  }
  void FailLocked(std::exception_ptr failure, int64_t frame) {
    if (!failure_) {
      failure_ = failure;
      failedFrame_ = frame;
    }
    aborted_ = true;
    WakeAll();
  }

  // One past the last frame that will be made, once that is known.
  int64_t EndOfJobs() const {
    if (pulling_) return readEnd_;
    if (cancelled_) return cancelEnd_;  // a cancel comes before Finish or not at all
    if (finished_) return outEnd_;
    return kNoEnd;
  }

  bool JobReady() const {
    if (aborted_ || !startedWorkers_) return false;
    const int64_t n = nextJob_;
    if (n >= nextDeliver_ + capacity_ || n >= EndOfJobs()) return false;
    if (pulling_) return true;
    if (n >= outEnd_) return false;
    if (!(finished_ || n + lookAhead_ < submitted_ || (cancelled_ && n < cancelEnd_))) return false;
    // The summaries of the frames it depends on are made.
    return !summarizing_ || summarized_ >= std::min(n + lookAhead_ + 1, submitted_);
  }

  // A frame's summary comes before any frame to make.
  bool SummaryReady() const {
    return summarizing_ && startedWorkers_ && !aborted_ && !quit_ && nextSummary_ < submitted_ &&
           !freeSummarySlots_.empty();
  }

  // With the lock held: takes the next summary, makes it without the lock; false on a failure.
  bool SummarizeOne(std::unique_lock<std::mutex>& lock) {
    const int64_t index = nextSummary_++;
    const int slot = freeSummarySlots_.back();
    freeSummarySlots_.pop_back();
    const PVideoFrame frame = toSummarize_[InputSlot(index)];
    lock.unlock();
    try {
      spec_.summarize(slot, index, *frame);
    } catch (...) {
      lock.lock();
      freeSummarySlots_.push_back(slot);
      FailLocked(std::current_exception(), index);
      return false;
    }
    lock.lock();
    freeSummarySlots_.push_back(slot);
    toSummarize_[InputSlot(index)] = PVideoFrame();
    summaryDone_[InputSlot(index)] = 1;
    const int64_t before = summarized_;
    while (summarized_ < nextSummary_ && summaryDone_[InputSlot(summarized_)]) {
      summaryDone_[InputSlot(summarized_)] = 0;
      ++summarized_;
    }
    if (summarized_ != before) {
      // Frames to make may be ready, and room for the submitter.
      if (jobWaiters_ > 0) jobQueued_.notify_all();
      if (submitWaiters_ > 0) slotFreed_.notify_one();
    } else if (jobWaiters_ > 0) {
      jobQueued_.notify_one();  // the slot freed serves another summary
    }
    return true;
  }

  bool WorkerMayLeave() const {
    return quit_ || aborted_ || (EndOfJobs() != kNoEnd && nextJob_ >= EndOfJobs());
  }

  // Frames that no frame still to make or deliver reads raw; observed ones among them
  // have been observed already.
  void Release() {
    const int64_t keepFrom = std::min(nextDeliver_, nextJob_) - window_.before;
    for (; released_ < keepFrom && released_ < submitted_; ++released_)
      input_[InputSlot(released_)] = PVideoFrame();
    if (released_ < keepFrom) released_ = keepFrom;
  }

  // The page faults of a fresh frame buffer land on each worker, side by side, before the
  // first frame instead of inside it; the pool keeps the buffers for the run. One a worker,
  // each held until all are touched so that they are distinct.
  void TouchFrameBuffer() {
    PVideoFrame frame;
    try {
      frame = AllocateFrame(vi_);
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
    ++touched_;
    if (touched_ >= touchTarget_) allTouched_.notify_all();
    allTouched_.wait(lock, [&] { return quit_ || (touchTarget_ > 0 && touched_ >= touchTarget_); });
  }

  void WorkerLoop(int instance) {
    for (;;) {
      int64_t index;
      PVideoFrame frame;
      const FrameReader* read = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
          PollStop();
          if (SummaryReady() || JobReady() || WorkerMayLeave()) break;
          ++jobWaiters_;
          jobQueued_.wait_for(lock, kStopPoll);
          --jobWaiters_;
        }
        if (SummaryReady()) {
          if (!SummarizeOne(lock)) return;
          continue;
        }
        if (!JobReady()) return;
        index = nextJob_++;
        making_[instance] = index;
        if (pulling_) {
          read = read_;
        } else if (window_ == FrameWindow{}) {
          frame = std::move(input_[InputSlot(index)]);
        }
      }
      if (read) {
        try {
          frame = (*read)(index);
        } catch (...) {
          std::lock_guard<std::mutex> lock(mutex_);
          ReadEnded(index, std::current_exception());
          return;
        }
        if (!frame) {
          std::lock_guard<std::mutex> lock(mutex_);
          ReadEnded(index, nullptr);
          return;
        }
      }
      if (!MakeOne(instance, index, std::move(frame))) return;
    }
  }

  // A read that fails ends the input there: the frames before it are still made. The
  // earliest end counts, clean or not.
  void ReadEnded(int64_t index, std::exception_ptr failure) {
    if (index < readEnd_) {
      readEnd_ = index;
      inputFailure_ = failure;
      inputFailedFrame_ = failure ? index : -1;
    }
    WakeAll();
  }

  bool MakeOne(int instance, int64_t index, PVideoFrame frame) {
    try {
      if (window_ == FrameWindow{}) {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_[instance] = std::move(frame);
      }
      PVideoFrame out = instances_[instance]->GetFrame(static_cast<int>(index), env_);
      std::lock_guard<std::mutex> lock(mutex_);
      pending_[instance] = PVideoFrame();
      done_[DoneSlot(index)] = std::move(out);
      isDone_[DoneSlot(index)] = 1;
      if (index == nextDeliver_ && deliverWaiting_) frameDone_.notify_one();
      return true;
    } catch (...) {
      Fail(std::current_exception(), index);
      return false;
    }
  }

  enum class Delivery { kDelivered, kNotYet, kNoMore };

  // Delivers the next frame when it is made; with `wait`, waits for it.
  Delivery DeliverReady(std::unique_lock<std::mutex>& lock, bool wait) {
    for (;;) {
      PollStop();
      const int64_t next = nextDeliver_;
      if (aborted_ || next >= EndOfJobs()) return Delivery::kNoMore;
      if (isDone_[DoneSlot(next)]) break;
      if (!wait) return Delivery::kNotYet;
      if (cancelled_ && !finished_ && !pulling_ && options_.wakeHost && options_.sinkOnOwnThread)
        options_.wakeHost();
      deliverWaiting_ = true;
      frameDone_.wait_for(lock, kStopPoll);
      deliverWaiting_ = false;
    }
    const int64_t next = nextDeliver_;
    PVideoFrame frame = std::move(done_[DoneSlot(next)]);
    isDone_[DoneSlot(next)] = 0;
    lock.unlock();
    try {
      sink_(next, frame);
    } catch (...) {
      lock.lock();
      if (cancelled_ || (options_.stop && options_.stop->load())) {
        // A write given up because of the stop: part of the cancel, not a failure.
        sinkGaveUp_ = std::current_exception();
        cancelled_ = true;
        aborted_ = true;
        WakeAll();
      } else {
        FailLocked(std::current_exception(), next);
      }
      return Delivery::kNoMore;
    }
    frame = PVideoFrame();
    lock.lock();
    ++framesDone_;
    nextDeliver_ = next + 1;
    Release();
    // One slot more: room for one frame and one job.
    if (submitWaiters_ > 0) slotFreed_.notify_one();
    if (jobWaiters_ > 0) jobQueued_.notify_one();
    return Delivery::kDelivered;
  }

  void DeliverLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_ && DeliverReady(lock, true) == Delivery::kDelivered) {}
    // A stop that landed here may have left the host in a read that waits for input: it is
    // woken until it has finished.
    while (cancelled_ && !finished_ && !pulling_ && !quit_ && options_.wakeHost) {
      options_.wakeHost();
      frameDone_.wait_for(lock, kStopPoll);
    }
    delivererLeft_ = true;
    delivererDone_.notify_all();
  }

  EngineResult Collect() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (options_.sinkOnOwnThread) delivererDone_.wait(lock, [&] { return delivererLeft_; });
      quit_ = true;
    }
    WakeAll();
    allTouched_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    EngineResult result;
    result.framesDone = framesDone_;
    result.sinkGaveUp = sinkGaveUp_;
    if (failure_) {
      result.outcome = EngineOutcome::kFailed;
      result.failure = failure_;
      result.failedFrame = failedFrame_;
    } else if (cancelled_) {
      result.outcome = EngineOutcome::kCancelled;
    } else if (inputFailure_) {
      result.outcome = EngineOutcome::kFailed;
      result.failure = inputFailure_;
      result.failedFrame = inputFailedFrame_;
    }
    return result;
  }

  const FilterSpec& spec_;
  const VideoInfo vi_;
  const EngineOptions options_;
  FrameSink sink_;
  const FrameWindow window_;  // the raw frames making a frame reads
  const bool summarizing_ = static_cast<bool>(spec_.summarize);
  const int lookAhead_;       // frames after n submitted before n is made
  const int summaryLead_;     // frames read beyond those, so that their summaries are ready in time
  std::vector<PClip> instances_;
  IScriptEnvironment* env_ = nullptr;
  std::vector<std::thread> threads_;
  int workers_ = 0;
  int extraInFlight_ = 0;
  int touchTarget_ = 0;

  std::mutex mutex_;
  std::condition_variable jobQueued_;      // workers wait for a frame to make
  std::condition_variable slotFreed_;      // the submitter waits for room
  std::condition_variable frameDone_;      // the deliverer waits for the next frame
  std::condition_variable delivererDone_;  // Collect waits for the deliverer to leave
  std::condition_variable allTouched_;     // once, at the start
  int touched_ = 0;
  int jobWaiters_ = 0;
  int submitWaiters_ = 0;
  bool deliverWaiting_ = false;
  bool startedWorkers_ = false;
  bool delivererLeft_ = false;

  int64_t capacity_ = 1;
  int64_t inputRing_ = 1;
  std::vector<PVideoFrame> input_;  // by stream number, see Release
  std::vector<PVideoFrame> done_;   // made, waiting for the sink
  std::vector<char> isDone_;
  std::vector<int64_t> making_;       // per instance: the frame it makes
  std::vector<PVideoFrame> pending_;  // per instance: its frame, handed over without a window
  // Frames whose summary is still to make, by stream number as input_; those below
  // summarized_ are made, nextSummary_ is the next to take.
  std::vector<PVideoFrame> toSummarize_;
  std::vector<char> summaryDone_;
  std::vector<int> freeSummarySlots_;
  int64_t nextSummary_ = 0;
  int64_t summarized_ = 0;

  int64_t first_ = 0;
  int64_t submitted_ = 0;  // one past the last frame submitted
  int64_t outBegin_ = 0;   // the frames to make: [outBegin_, outEnd_)
  int64_t outEnd_ = 0;
  bool outputsClosed_ = false;  // a context frame followed them
  int64_t nextJob_ = 0;         // the next frame a worker takes
  int64_t nextDeliver_ = 0;     // the next frame for the sink
  int64_t released_ = 0;        // input frames below it are let go
  int64_t cancelEnd_ = kNoEnd;
  bool pulling_ = false;
  const FrameReader* read_ = nullptr;
  int64_t readEnd_ = kNoEnd;

  bool finished_ = false;
  bool cancelled_ = false;
  bool aborted_ = false;
  bool quit_ = false;
  int64_t framesDone_ = 0;
  std::exception_ptr failure_;
  int64_t failedFrame_ = -1;
  std::exception_ptr inputFailure_;
  int64_t inputFailedFrame_ = -1;
  std::exception_ptr sinkGaveUp_;
};

FrameEngine::FrameEngine(const FilterSpec& spec, const VideoInfo& vi, const EngineOptions& options,
                         FrameSink sink)
    : impl_(std::make_unique<Impl>(spec, vi, options, std::move(sink))) {
  impl_->Start();
}

FrameEngine::~FrameEngine() = default;

int FrameEngine::Instances() const { return impl_->Instances(); }
int FrameEngine::Capacity() const { return impl_->Capacity(); }
bool FrameEngine::Submit(PVideoFrame frame, bool context) { return impl_->Submit(std::move(frame), context); }
EngineResult FrameEngine::Finish(std::exception_ptr inputFailure) { return impl_->Finish(inputFailure); }
void FrameEngine::Cancel() { impl_->Cancel(); }
bool FrameEngine::PullsFaster() const { return impl_->PullsFaster(); }
EngineResult FrameEngine::Pull(const FrameReader& read, int64_t end) { return impl_->Pull(read, end); }

}  // namespace zelkor
