#include "filters/wave/wave_run_log.h"

namespace zelkor {

void WaveRunLog::Done(int64_t n, FrameRecords& records) {
  std::lock_guard<std::mutex> lock(mutex_);
  FrameRecords spare;
  if (!idle_.empty()) {
    spare = std::move(idle_.back());
    idle_.pop_back();
  }
  spare.clear();
  waiting_[n].swap(records);
  records.swap(spare);
  while (!waiting_.empty() && waiting_.begin()->first <= next_) {
    auto it = waiting_.begin();
    if (sink_) sink_(it->first, it->second);
    next_ = it->first + 1;
    idle_.push_back(std::move(it->second));
    waiting_.erase(it);
  }
}

void WaveRunLog::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [frame, records] : waiting_)
    if (sink_) sink_(frame, records);
  waiting_.clear();
}

}  // namespace zelkor
