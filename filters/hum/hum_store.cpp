/*
 * Keeps frame summaries and block estimates in two fixed rings, each indexed by number modulo its
 * size, with the full number stored beside the data to tell which entry a slot holds. Order marks
 * where the stream starts, Observe fills slots and wakes WaitForSummaries, and Copy hands
 * summaries out. Estimates go through a claim, then a put or a release. Each ring has its own
 * mutex and condition variable.
 */
#include "filters/hum/hum_store.h"

#include <algorithm>

namespace zelkor {

HumStore::HumStore(const FrameLayout& layout, bool fields, int capacity)
    : layout_(layout),
      fields_(fields),
      capacity_(capacity),
      frameOf_(capacity, -1),
      summaries_(static_cast<size_t>(capacity) * layout.planeCount),
      blocks_(static_cast<size_t>(kBlocks) * layout.planeCount) {
  for (int p = 0; p < layout_.planeCount; ++p)
    usable_[p] = BuildHumGeometry(layout_.planes[p].width, layout_.planes[p].height, fields, geometry_[p]);
}

void HumStore::Observe(int64_t n, const VideoFrame& frame) {
  if (n < 0) return;
  // Frames are summarised side by side, each into its own slot: a slot being written holds
  // no frame until it is done.
  const size_t slot = static_cast<size_t>(n % capacity_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (frameOf_[slot] == n) return;
    // Emptying the slot under the lock makes Copy and Holds refuse it while the summaries are
    // written unlocked. With a capacity of 200, frame 450 takes slot 50 and so drops frame 250.
    frameOf_[slot] = -1;
  }
  const int bytes = layout_.format.BytesPerSample();
  for (int p = 0; p < layout_.planeCount; ++p)
    if (usable_[p]) {
      const PlaneLayout& pl = layout_.planes[p];
      SummarizeHumPlane(geometry_[p], frame.GetReadPtr(pl.code), frame.GetPitch(pl.code), bytes,
                        summaries_[slot * layout_.planeCount + p]);
    }
  std::lock_guard<std::mutex> lock(mutex_);
  frameOf_[slot] = n;
  summarised_.notify_all();
}

void HumStore::Order(int64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Going 10, 11, 12 and then 5 moves the start to 5; a repeat of the last number restarts the
  // stream too.
  if (firstOrdered_ < 0 || n <= lastOrdered_) firstOrdered_ = n;
  lastOrdered_ = n;
}

bool HumStore::WaitForSummaries(int64_t from, int64_t to) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Frames before the stream's start will not come, so they are not waited for: with a start at
  // 100, a range from 90 is checked from 100. The range must fit the capacity, as two frames
  // sharing a slot are never held together.
  from = std::max<int64_t>({from, firstOrdered_, 0});
  summarised_.wait(lock, [&] {
    if (failed_) return true;
    for (int64_t m = from; m <= to; ++m)
      if (frameOf_[static_cast<size_t>(m % capacity_)] != m) return false;
    return true;
  });
  return !failed_;
}

void HumStore::Fail() {
  std::lock_guard<std::mutex> lock(mutex_);
  failed_ = true;
  summarised_.notify_all();
}

bool HumStore::Holds(int64_t n) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return n >= 0 && frameOf_[static_cast<size_t>(n % capacity_)] == n;
}

bool HumStore::Copy(int64_t n, int plane, HumPlaneSummary& out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t slot = static_cast<size_t>(n % capacity_);
  if (n < 0 || frameOf_[slot] != n) return false;
  // Copied under the lock, so Observe cannot empty and refill the slot midway.
  out = summaries_[slot * layout_.planeCount + plane];
  return true;
}

uint64_t HumStore::Bytes() const {
  return static_cast<uint64_t>(capacity_) * layout_.planeCount * sizeof(HumPlaneSummary);
}

}  // namespace zelkor

namespace zelkor {

bool HumStore::FindBlock(int64_t block, int plane, HumEstimate* views) const {
  std::lock_guard<std::mutex> lock(blockMutex_);
  const BlockEstimate& b = blocks_[static_cast<size_t>(block % kBlocks) * layout_.planeCount + plane];
  if (b.block != block) return false;
  views[0] = b.views[0];
  views[1] = b.views[1];
  return true;
}

bool HumStore::FindOrClaimBlock(int64_t block, int plane, HumEstimate* views) {
  std::unique_lock<std::mutex> lock(blockMutex_);
  BlockEstimate& b = blocks_[static_cast<size_t>(block % kBlocks) * layout_.planeCount + plane];
  // A release also ends the wait: the first waiter to wake then finds no claim and takes it over.
  blockPut_.wait(lock, [&] { return b.block == block || b.claimed != block; });
  if (b.block == block) {
    views[0] = b.views[0];
    views[1] = b.views[1];
    return true;
  }
  b.claimed = block;  // a claim on a block far from this one is taken over
  return false;
}

void HumStore::PutBlock(int64_t block, int plane, const HumEstimate* views) {
  std::lock_guard<std::mutex> lock(blockMutex_);
  BlockEstimate& b = blocks_[static_cast<size_t>(block % kBlocks) * layout_.planeCount + plane];
  b.block = block;
  b.views[0] = views[0];
  b.views[1] = views[1];
  // Cleared only if still this block's own: block 70 shares slot 6 with block 6 and may have
  // claimed it meanwhile.
  if (b.claimed == block) b.claimed = -1;
  blockPut_.notify_all();
}

void HumStore::ReleaseBlock(int64_t block, int plane) {
  std::lock_guard<std::mutex> lock(blockMutex_);
  BlockEstimate& b = blocks_[static_cast<size_t>(block % kBlocks) * layout_.planeCount + plane];
  if (b.claimed == block) b.claimed = -1;
  blockPut_.notify_all();
}

}  // namespace zelkor
