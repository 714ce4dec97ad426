#include "filters/hum/hum_pass.h"

#include <algorithm>

#include "filters/hum/hum_correct.h"

namespace zelkor {

HumPass::HumPass(std::shared_ptr<HumStore> store, const HumSetting& setting, const HumOptions& options)
    : store_(std::move(store)),
      setting_(setting),
      options_(options),
      window_(kHumWindow),
      frames_(kHumWindow),
      table_(size_t{1} << 10) {}

bool HumPass::Find(int64_t n, int plane) {
  last_[plane][0] = last_[plane][1] = HumEstimate();
  if (!setting_.enabled || !store_->Summarised(plane) || !store_->Holds(n)) return false;
  const int64_t block = n / kHumBlock;
  const int64_t middle = block * kHumBlock + kHumBlock / 2;
  const HumPlaneGeometry& geometry = store_->Geometry(plane);
  HumEstimate fits[2];
  if (!store_->FindOrClaimBlock(block, plane, fits)) {
    try {
      EstimateBlock(block, n, plane, fits);
    } catch (...) {
      store_->ReleaseBlock(block, plane);
      throw;
    }
    store_->PutBlock(block, plane, fits);
  }
  HumTally& tally = tallies_[plane];
  ++tally.frames;
  bool written = false;
  double cycles = 0, rate = 0, amplitude = 0;
  const double minAmplitude = options_.minAmplitude8 * (1 << (store_->Layout().format.bitsPerSample - 8));
  for (int v = 0; v < geometry.views; ++v) {
    const HumEstimate e = HumAtFrame(fits[v], middle, n, minAmplitude);
    last_[plane][v] = e;
    ++tally.verdicts[static_cast<int>(e.verdict)];
    if (e.verdict != HumVerdict::Removed) continue;
    written = true;
    cycles = std::max(cycles, e.cycles / ViewCycles(geometry, v));
    rate = e.rate;
    amplitude = std::max(amplitude, e.amplitude);
  }
  if (written) {
    ++tally.removed;
    tally.cycles += cycles;
    tally.rate += rate;
    tally.amplitude += amplitude;
  }
  return written;
}

void HumPass::EstimateAhead(int64_t block, int plane) {
  if (!setting_.enabled || !store_->Summarised(plane)) return;
  HumEstimate fits[2];
  if (store_->FindOrClaimBlock(block, plane, fits)) return;
  try {
    // From the window's last frame: its run in the store is the one any frame of the block sees.
    EstimateBlock(block, LastOfWindow(block), plane, fits);
  } catch (...) {
    store_->ReleaseBlock(block, plane);
    throw;
  }
  store_->PutBlock(block, plane, fits);
}

double HumPass::ViewCycles(const HumPlaneGeometry& geometry, int view) {
  // A field's rows are every other row of the frame: its cycles over its own rows.
  return geometry.views == 2 ? 2.0 * geometry.view[view].bins.rows / geometry.height : 1.0;
}

void HumPass::EstimateBlock(int64_t block, int64_t n, int plane, HumEstimate* fits) {
  // The run of frames the store holds around n, within the block's window (frames beyond
  // it do not exist in the clip).
  const int64_t end = (block + 1) * kHumBlock - 1 + kHumBlockAhead, start = end - kHumWindow + 1;
  const int64_t middle = block * kHumBlock + kHumBlock / 2;
  int64_t first = n, last = n;
  store_->Copy(n, plane, window_[0]);
  while (first > start && store_->Copy(first - 1, plane, window_[n - first + 1])) --first;
  const int before = static_cast<int>(n - first);
  // Kept in frame order: the frames before n were copied backwards.
  std::reverse(window_.begin(), window_.begin() + before + 1);
  while (last < end && store_->Copy(last + 1, plane, window_[last - first + 1])) ++last;
  const int count = static_cast<int>(last - first + 1);
  const HumPlaneGeometry& geometry = store_->Geometry(plane);
  for (int v = 0; v < geometry.views; ++v) {
    HumSetting s = setting_;
    s.cycles *= ViewCycles(geometry, v);
    for (int i = 0; i < count; ++i) frames_[i] = &window_[i].view[v];
    const int bits = store_->Layout().format.bitsPerSample;
    fits[v] = estimator_.Estimate(geometry.view[v], frames_.data(), count, static_cast<int>(middle - first),
                                  bits, s, options_);
    // A hum that began within the window fills only its end: the window's last frames
    // alone tell it sooner (a quick look: this runs on every block of a clean clip).
    if (fits[v].verdict != HumVerdict::Removed && count > kHumShortWindow) {
      const int skip = count - kHumShortWindow;
      const HumEstimate recent =
          estimator_.Estimate(geometry.view[v], frames_.data() + skip, kHumShortWindow,
                              static_cast<int>(middle - first) - skip, bits, s, options_, true);
      if (recent.verdict == HumVerdict::Removed) {
        fits[v] = recent;
        estimator_.BorneShares(fits[v], static_cast<int>(block * kHumBlock - first) - skip);
      }
    } else if (fits[v].verdict == HumVerdict::Removed) {
      estimator_.BorneShares(fits[v], static_cast<int>(block * kHumBlock - first));
    }
  }
}

void HumPass::CorrectBytes(int plane, uint8_t* base, ptrdiff_t pitch) {
  const HumPlaneGeometry& g = store_->Geometry(plane);
  for (int v = 0; v < g.views; ++v)
    if (last_[plane][v].verdict == HumVerdict::Removed)
      CorrectHumBytes(base + v * pitch, pitch * g.views, g.width, g.view[v].bins.rows, last_[plane][v],
                      table_.data());
}

void HumPass::Correct(int plane, const WavePlane& words) {
  const int views = store_->Geometry(plane).views;
  for (int v = 0; v < views; ++v)
    if (last_[plane][v].verdict == HumVerdict::Removed)
      CorrectHum(views == 2 ? FieldOf(words, v) : words, last_[plane][v], table_.data());
}

}  // namespace zelkor
