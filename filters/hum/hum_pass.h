// The hum remover's per-frame step inside one filter instance: for frame n and a plane,
// the estimate of n's block per view (the plane or each field), made from the summaries
// of the block's window in the store (long behind, short ahead), taken at frame n, and its
// correction of the plane. Frames of the window the store does not
// hold are frames the clip does not have (before its first, after its last). One
// instance's pass serves one frame at a time; it allocates only when made.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "filters/hum/hum_search.h"
#include "filters/hum/hum_store.h"
#include "core/word_plane.h"

namespace zelkor {

// What the hum met on one plane over the frames an instance served.
struct HumTally {
  int64_t frames = 0;
  int64_t removed = 0;                         // frames in which it was taken out (of either field)
  double cycles = 0, rate = 0, amplitude = 0;  // sums over those, in the frame's cycles and samples
  int64_t verdicts[5] = {};                    // per HumVerdict, per view
};

class HumPass {
 public:
  HumPass(std::shared_ptr<HumStore> store, const HumSetting& setting,
          const HumOptions& options = HumOptions());

  // Estimates the hum of frame n's plane; true when it is to be taken out.
  bool Find(int64_t n, int plane);
  // The estimate of a block's plane for the store, made as soon as the summaries of its
  // window are (the last frame of its window is `LastOfWindow`), ahead of the frames
  // that read it; nothing is tallied.
  void EstimateAhead(int64_t block, int plane);
  static int64_t LastOfWindow(int64_t block) { return (block + 1) * kHumBlock - 1 + kHumBlockAhead; }
  // Takes what Find found out of `words`, the plane's samples as the remover holds them.
  void Correct(int plane, const WavePlane& words);
  // The same on an 8-bit plane where it is (pitch in bytes).
  void CorrectBytes(int plane, uint8_t* base, ptrdiff_t pitch);

  const HumTally& Tally(int plane) const { return tallies_[plane]; }
  // The last Find's estimate of a plane per view, at its frame, for the log.
  const HumEstimate& Last(int plane, int view) const { return last_[plane][view]; }

 private:
  static double ViewCycles(const HumPlaneGeometry& geometry, int view);
  void EstimateBlock(int64_t block, int64_t n, int plane, HumEstimate* fits);

  std::shared_ptr<HumStore> store_;
  HumSetting setting_;
  HumOptions options_;
  HumEstimator estimator_;
  std::vector<HumPlaneSummary> window_;
  std::vector<const HumViewSummary*> frames_;
  std::vector<uint16_t> table_;
  HumTally tallies_[3];
  HumEstimate last_[3][2];
};

}  // namespace zelkor
