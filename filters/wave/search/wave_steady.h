// Keeps a wave from flickering on and off from frame to frame: a wave the fit of frame n
// accepts is removed only when the fits of the frames around n accept it too. What each
// frame's fit accepted is worked out once per frame and kept in a small store that every
// instance reads, so that a frame's answer depends on the fixed window around it only.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "filters/wave/wave_model.h"

namespace zelkor {

// Frames on either side of n whose acceptance decides frame n.
constexpr int kSteadyReach = 2;
constexpr int kSteadyWindow = 2 * kSteadyReach + 1;
// Of those (n included), how many must accept the wave; one of them must be next to n.
constexpr int kSteadyFrames = 3;
// Two fits name the same wave when their frequencies lie this close on both axes (a
// drift of a few tenths of a cycle per frame stays within it over the window).
constexpr double kSameWaveCycles = 1.0;

// The waves one frame's fit accepted, per plane and view (the plane, or each field).
struct FrameAcceptance {
  int64_t frame = -1;
  bool exists = false;  // false: the stream has no such frame
  uint8_t counts[3][2] = {};
  WaveFrequency waves[3][2][kMaxWaves] = {};

  void Reset(int64_t n, bool present);
  void Add(int plane, int view, const WaveFrequency& f);
  // Whether a wave at `f` (or its mirror) was accepted on that plane and view.
  bool Accepted(int plane, int view, const WaveFrequency& f) const;
};

// Whether the wave at `f`, accepted on frame n, is steady: `around` holds the acceptances
// of frames n - kSteadyReach .. n + kSteadyReach (the middle one, n's own, is not read).
// Near a stream's ends the frames that do not exist are left out of the count asked for.
bool SteadyWave(const FrameAcceptance* around, int plane, int view, const WaveFrequency& f);

// The acceptances of the frames in flight, shared by the instances: a frame's entry is the
// same whoever works it out, so one that is no longer held is simply worked out again. The
// first instance that needs an entry claims it and the others wait for it, so that a frame's
// fit runs once for its neighbours. Fixed in size when made.
class WaveAcceptanceStore {
 public:
  // Frames held: well beyond what the instances have in flight.
  static constexpr int kDefaultCapacity = 128;
  explicit WaveAcceptanceStore(int capacity = kDefaultCapacity);

  // Copies frame n's entry; false when it is not held.
  bool Find(int64_t n, FrameAcceptance& out) const;
  // Copies frame n's entry, waiting while another instance works it out; false when it is
  // not held and the caller has claimed it: it works the entry out and Puts it, or Releases
  // the claim when it cannot.
  bool FindOrClaim(int64_t n, FrameAcceptance& out);
  // The same without waiting: kTaken when another instance is working it out.
  enum class Lookup { kFound, kClaimed, kTaken };
  Lookup TryClaim(int64_t n, FrameAcceptance& out);
  void Put(const FrameAcceptance& entry);
  void Release(int64_t n);

 private:
  mutable std::mutex mutex_;
  std::condition_variable put_;
  std::vector<FrameAcceptance> slots_;
  std::vector<int64_t> claimed_;  // per slot: the frame being worked out; -1 none
};

}  // namespace zelkor
