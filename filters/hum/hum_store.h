// The per-frame summaries the hum estimate reads, for every plane of a clip, kept for the
// frames of the window around those being made (long behind, short ahead): filled once
// per frame in input order (by the host's observation of each frame, or by a clip that
// reads its neighbours), read by any number of instances at once. Fixed in size when made.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "filters/hum/hum_profile.h"
#include "core/frame.h"

namespace zelkor {

class HumStore {
 public:
  // Frames kept: the window and those a host may read ahead of the frames being made.
  static constexpr int kDefaultCapacity = kHumBefore + 1 + kHumAfter + 128;

  // Summaries of each plane of `layout` large enough for a hum; `fields`: of each field.
  HumStore(const FrameLayout& layout, bool fields, int capacity = kDefaultCapacity);

  int Planes() const { return layout_.planeCount; }
  int Capacity() const { return capacity_; }
  bool Fields() const { return fields_; }
  // Whether the plane is summarised (planes too small to tell a hum apart are not).
  bool Summarised(int plane) const { return usable_[plane]; }
  const HumPlaneGeometry& Geometry(int plane) const { return geometry_[plane]; }
  const FrameLayout& Layout() const { return layout_; }

  // Frame n of the stream in input order, before its summaries are made (a lower number
  // than the last starts the stream afresh): the frames from the first are the ones to come.
  void Order(int64_t n);
  // Waits until the summaries of the frames from `from` to `to` that are to come are made;
  // false when a summary failed (Fail) and they never will be.
  bool WaitForSummaries(int64_t from, int64_t to);
  // A summary could not be made: those waiting for it give up.
  void Fail();

  // Frame n's summaries. Frames come in input order, but a host may start anywhere and
  // one that fills the store from its own reads may repeat a frame (kept as it is). Frames
  // may be summarised side by side, never one frame twice at once.
  void Observe(int64_t n, const VideoFrame& frame);
  bool Holds(int64_t n) const;
  // Copies frame n's summary of `plane`; false when the store does not hold it.
  bool Copy(int64_t n, int plane, HumPlaneSummary& out) const;
  // The most bytes the summaries take.
  uint64_t Bytes() const;

  // The estimates of a block of frames, shared by the instances (each view of a plane):
  // whoever needs a block first makes it; the same summaries give the same estimate.
  bool FindBlock(int64_t block, int plane, HumEstimate* views) const;
  // As FindBlock, but waits while another instance makes the block; false when the caller
  // has claimed it: it makes the block and Puts it, or Releases the claim when it cannot.
  bool FindOrClaimBlock(int64_t block, int plane, HumEstimate* views);
  void PutBlock(int64_t block, int plane, const HumEstimate* views);
  void ReleaseBlock(int64_t block, int plane);

 private:
  FrameLayout layout_;
  bool fields_;
  int capacity_;
  HumPlaneGeometry geometry_[3];
  bool usable_[3] = {};
  mutable std::mutex mutex_;
  std::condition_variable summarised_;
  int64_t firstOrdered_ = -1, lastOrdered_ = -1;
  bool failed_ = false;
  std::vector<int64_t> frameOf_;            // per slot, -1 empty
  std::vector<HumPlaneSummary> summaries_;  // [slot][plane]
  static constexpr int kBlocks = 64;
  struct BlockEstimate {
    int64_t block = -1;
    int64_t claimed = -1;  // the block being made; -1 none
    HumEstimate views[2];
  };
  mutable std::mutex blockMutex_;
  std::condition_variable blockPut_;
  std::vector<BlockEstimate> blocks_;  // [slot][plane]
};

}  // namespace zelkor
