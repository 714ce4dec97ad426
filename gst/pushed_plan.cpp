/*
 * Two threads meet here under one mutex and one condition variable: the plan's thread asks for
 * frames in NextHeld, and the streaming thread supplies them through Feed or closes the sequence
 * with End. A served frame stays in fed_, with served_ marking how far the plan has read. TakeHeld
 * comes last, once the plan is done, because it moves the frames out.
 */
#include "gst/pushed_plan.h"

#include <utility>

#include "core/failure.h"

namespace zelkor {

// The thread keeps a reference to spec, which must therefore outlive this object.
PushedPlan::PushedPlan(const FilterSpec& spec, const ClipFormat& format, ReportLine say)
    : thread_([this, &spec, format, say = std::move(say)] { Run(spec, format, say); }) {}

PushedPlan::~PushedPlan() {
  cancel_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void PushedPlan::Run(const FilterSpec& spec, ClipFormat format, ReportLine say) {
  std::exception_ptr failed;
  try {
    PlanContext context{format, *this, cancel_, say};
    spec.plan(context);
  } catch (...) {
    failed = std::current_exception();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  failure_ = failed;
  done_ = true;
  changed_.notify_all();
}

PVideoFrame PushedPlan::NextHeld() {
  std::unique_lock<std::mutex> lock(mutex_);
  wanting_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return served_ < fed_.size() || ended_; });
  wanting_ = false;
  // Frames still unread are served even after the end; the empty frame comes after them.
  if (served_ >= fed_.size()) return PVideoFrame();
  return fed_[served_++];
}

int64_t PushedPlan::Held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int64_t>(served_);
}

bool PushedPlan::Feed(PVideoFrame frame) {
  std::unique_lock<std::mutex> lock(mutex_);
  fed_.push_back(std::move(frame));
  changed_.notify_all();
  // With one frame fed and served_ at 0 this waits; NextHeld raises served_ to 1, and its next
  // call sets wanting_, which lets Feed return false.
  changed_.wait(lock, [this] { return done_ || (wanting_ && served_ == fed_.size()); });
  return done_;
}

void PushedPlan::End() {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return done_; });
}

size_t PushedPlan::Fed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fed_.size();
}

std::vector<PVideoFrame> PushedPlan::TakeHeld() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
  return std::move(fed_);
}

}  // namespace zelkor
