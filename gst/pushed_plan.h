// A filter's plan (a decision about the clip, such as the wave search) run over a stream
// that GStreamer pushes: the plan runs on a thread of its own and reads the stream's next
// frames through a sampler, which the streaming thread feeds one frame at a time; every
// frame fed is held, to be made first once the plan is done. The streaming thread waits
// after each frame until the plan wants another or is done, so it never runs ahead of it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/filter_spec.h"

namespace zelkor {

class PushedPlan : public FrameSampler {
 public:
  // Starts the plan. `say` collects its lines (called on the plan's thread).
  PushedPlan(const FilterSpec& spec, const ClipFormat& format, ReportLine say);
  // Cancels the plan if it still runs and waits for it.
  ~PushedPlan() override;
  PushedPlan(const PushedPlan&) = delete;
  PushedPlan& operator=(const PushedPlan&) = delete;

  // The next frame of the stream; returns whether the plan is done.
  bool Feed(PVideoFrame frame);
  // The stream ends (or drains) before the plan is done: it sees the end, and this waits
  // for it.
  void End();
  // Frames fed so far.
  size_t Fed() const;
  // Once done: rethrows the plan's failure, else returns the frames fed, in order.
  std::vector<PVideoFrame> TakeHeld();

  PVideoFrame NextHeld() override;
  int64_t Held() const override;

 private:
  void Run(const FilterSpec& spec, ClipFormat format, ReportLine say);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<PVideoFrame> fed_;
  size_t served_ = 0;
  bool wanting_ = false;  // the plan waits for frame `served_`
  bool ended_ = false;
  bool done_ = false;
  std::exception_ptr failure_;
  std::atomic<bool> cancel_{false};
  std::thread thread_;
};

}  // namespace zelkor
