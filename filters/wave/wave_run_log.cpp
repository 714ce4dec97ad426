/*
 * Puts per-frame results back into frame order: Done parks each frame's records in waiting_ under
 * the lock, then hands on the run of frames that has become complete.
 */
#include "filters/wave/wave_run_log.h"

namespace zelkor {

void WaveRunLog::Hand(int64_t frame, const Held& held) {
  if (sink_) sink_(frame, held.records);
  if (removedSink_ && held.removed) removedSink_(frame, held.removed);
}

void WaveRunLog::Done(int64_t n, FrameRecords& records, PVideoFrame removed) {
  std::lock_guard<std::mutex> lock(mutex_);
  FrameRecords spare;
  if (!idle_.empty()) {
    spare = std::move(idle_.back());
    idle_.pop_back();
  }
  spare.clear();
  Held& held = waiting_[n];
  held.records.swap(records);
  held.removed = std::move(removed);
  records.swap(spare);
  // With 6 and 7 waiting and next_ at 5, Done(5) hands on 5, 6 and 7 and leaves next_ at 8.
  while (!waiting_.empty() && waiting_.begin()->first <= next_) {
    auto it = waiting_.begin();
    Hand(it->first, it->second);
    next_ = it->first + 1;
    idle_.push_back(std::move(it->second.records));
    waiting_.erase(it);
  }
}

void WaveRunLog::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [frame, held] : waiting_) Hand(frame, held);
  waiting_.clear();
}

}  // namespace zelkor
