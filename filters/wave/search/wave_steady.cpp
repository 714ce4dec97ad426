/*
 * Decides whether a wave accepted on one frame persists over its neighbours, and shares the
 * per-frame acceptances this needs between threads. An entry is Reset, filled through Add and Put
 * into the store; SteadyWave then queries copies of the surrounding entries. Frame n lives in slot
 * n modulo the slot count, and one mutex guards entries and claims alike. A claim has to end in
 * Put or Release, or waiters for that frame can sleep on.
 */
#include "filters/wave/search/wave_steady.h"

#include <algorithm>
#include <cmath>

namespace zelkor {

void FrameAcceptance::Reset(int64_t n, bool present) {
  frame = n;
  exists = present;
  // Clearing the counts is enough: waves past a count are not read.
  std::fill(&counts[0][0], &counts[0][0] + 3 * 2, uint8_t{0});
}

void FrameAcceptance::Add(int plane, int view, const WaveFrequency& f) {
  uint8_t& count = counts[plane][view];
  if (count < kMaxWaves) waves[plane][view][count++] = f;
}

bool FrameAcceptance::Accepted(int plane, int view, const WaveFrequency& f) const {
  if (!exists) return false;
  for (int k = 0; k < counts[plane][view]; ++k) {
    const WaveFrequency& w = waves[plane][view][k];
    // A wave and its mirror are one wave.
    for (double sign : {1.0, -1.0})
      if (std::fabs(sign * w.cyclesX - f.cyclesX) <= kSameWaveCycles &&
          std::fabs(sign * w.cyclesY - f.cyclesY) <= kSameWaveCycles)
        return true;
  }
  return false;
}

bool SteadyWave(const FrameAcceptance* around, int plane, int view, const WaveFrequency& f) {
  int present = 1, accepted = 1;  // frame n itself
  bool nextToIt = false;
  for (int i = 0; i < kSteadyWindow; ++i) {
    if (i == kSteadyReach || !around[i].exists) continue;
    ++present;
    if (!around[i].Accepted(plane, view, f)) continue;
    ++accepted;
    // Mid-stream, acceptance on n - 2 and n + 2 alone reaches 3 of 5 yet fails for want of this;
    // on frame 0 only n + 1 and n + 2 exist, so both must accept.
    if (i == kSteadyReach - 1 || i == kSteadyReach + 1) nextToIt = true;
  }
  // A stream of one frame has nothing to compare it with.
  return accepted >= std::min(kSteadyFrames, present) && (nextToIt || present == 1);
}

// At least one slot per window frame, so that the frames of one window never evict each other.
WaveAcceptanceStore::WaveAcceptanceStore(int capacity)
    : slots_(std::max(capacity, kSteadyWindow)), claimed_(slots_.size(), -1) {}

bool WaveAcceptanceStore::Find(int64_t n, FrameAcceptance& out) const {
  if (n < 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const FrameAcceptance& slot = slots_[static_cast<size_t>(n % static_cast<int64_t>(slots_.size()))];
  if (slot.frame != n) return false;
  out = slot;
  return true;
}

bool WaveAcceptanceStore::FindOrClaim(int64_t n, FrameAcceptance& out) {
  if (n < 0) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  const size_t slot = static_cast<size_t>(n % static_cast<int64_t>(slots_.size()));
  // Also ends when the claim on n went without an entry, through Release or a takeover; the first
  // waiter to run then claims n itself.
  put_.wait(lock, [&] { return slots_[slot].frame == n || claimed_[slot] != n; });
  if (slots_[slot].frame == n) {
    out = slots_[slot];
    return true;
  }
  // A claim on another frame of this slot (far from n) is taken over: its owner's Put
  // stands, and whoever waits on it works it out again.
  claimed_[slot] = n;
  return false;
}

WaveAcceptanceStore::Lookup WaveAcceptanceStore::TryClaim(int64_t n, FrameAcceptance& out) {
  if (n < 0) return Lookup::kClaimed;
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t slot = static_cast<size_t>(n % static_cast<int64_t>(slots_.size()));
  if (slots_[slot].frame == n) {
    out = slots_[slot];
    return Lookup::kFound;
  }
  if (claimed_[slot] == n) return Lookup::kTaken;
  claimed_[slot] = n;
  return Lookup::kClaimed;
}

void WaveAcceptanceStore::Put(const FrameAcceptance& entry) {
  if (entry.frame < 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t slot = static_cast<size_t>(entry.frame % static_cast<int64_t>(slots_.size()));
  slots_[slot] = entry;
  // A late Put after a takeover leaves the newer frame's claim standing.
  if (claimed_[slot] == entry.frame) claimed_[slot] = -1;
  // All slots share this condition variable, so waking one thread could pick a waiter for another
  // frame.
  put_.notify_all();
}

void WaveAcceptanceStore::Release(int64_t n) {
  if (n < 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t slot = static_cast<size_t>(n % static_cast<int64_t>(slots_.size()));
  if (claimed_[slot] == n) claimed_[slot] = -1;
  put_.notify_all();
}

}  // namespace zelkor
