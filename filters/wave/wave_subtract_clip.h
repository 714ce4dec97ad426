// The frame server's own wave remover, the function behind `zelkor subtract`: a clip that
// fits each frame's waves (the tracks the search found around it, or the given waves as
// tracks that do not move) to its planes and subtracts them, for every planar format of 8
// to 16 bits. One instance serves one frame at a time; it allocates only when made.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "filters/hum/hum_pass.h"
#include "filters/wave/wave_list.h"
#include "filters/wave/wave_remover.h"
#include "filters/wave/wave_run_log.h"
#include "filters/wave/search/wave_steady.h"
#include "filters/wave/search/wave_timeline.h"
#include "core/frame.h"
#include "interface/plugin_interface.h"

namespace zelkor {

constexpr const char* kSubtractFunction = "ZelkorSubtract";
// WAVES: FormatWaveList's text (empty: the clip passes unchanged, unless SEARCH); FIELDS:
// fit the even and the odd rows each on their own; SEARCH: without WAVES, find the waves
// of every plane frame by frame in the frames around each (the clip must serve any frame).
// HUM: the hum setting's text ("auto", "off", "CYCLES[:RATE]"; absent: off), read from the
// frames around each (the clip must serve any frame).
constexpr const char* kSubtractSignature = "c[WAVES]s[FIELDS]b[SEARCH]b[HUM]s";

// What one wave met over the frames an instance served.
struct WaveTally {
  int64_t frames = 0;
  int64_t removed = 0;                   // frames in which it was subtracted (from either field)
  double removedAmplitude = 0;           // sum of its fitted amplitude over those, in samples
  int64_t verdicts[kWaveVerdicts] = {};  // per WaveVerdict, per plane fit (two per frame with fields)
  int64_t aboveRange = 0;  // frames whose plane held samples above its bits' largest: left as they were
};

// Where each frame's waves come from: the tracks the search found in the block of frames
// around it, or the given waves (they must have passed WaveProblem for the clip) as tracks
// that do not move, in the order they were given.
struct WaveTrackSource {
  WaveTrackSource() = default;  // no waves: the clip passes unchanged
  WaveTrackSource(std::shared_ptr<WaveTimeline> searched) : timeline(std::move(searched)) {}  // NOLINT
  WaveTrackSource(std::vector<PlaneWave> given) : waves(std::move(given)) {}                  // NOLINT

  std::shared_ptr<WaveTimeline> timeline;  // null: the given waves
  std::vector<PlaneWave> waves;
};

class WaveSubtractClip : public GenericVideoFilter {
 public:
  // Searched tracks are observed by the host, or, when `observed` is set, by this clip
  // from that clip (the same frames as the source, served by any number); given waves
  // need no observing. `steady` holds what each frame's fit accepted, shared by the
  // instances of one run (null: a store of its own). `log` (may be null) is handed each
  // frame's records, and the signal removed when it wants it. Raises through env when
  // the workspace cannot be had, or more than kMaxWaves waves are given on one plane.
  WaveSubtractClip(PClip child, WaveTrackSource tracks, PClip observed, bool fields,
                   std::shared_ptr<WaveRunLog> log, IScriptEnvironment* env,
                   std::shared_ptr<WaveAcceptanceStore> steady = nullptr);

  // The frames before and after n that making n reads through the source clip: the
  // neighbours of each frame whose acceptance frame n asks for.
  static constexpr int kRawReach = 2 + kSteadyReach;

  // Hum bars taken out of every plane before the waves. Their estimate reads the frames
  // around each from `store`: filled by a host that observes every frame in order when
  // `source` is null, otherwise by this clip from `source` (any frame by number; a store
  // of its own when `store` is null). Raises through env when memory is short.
  void EnableHum(const HumSetting& hum, std::shared_ptr<HumStore> store, PClip source,
                 IScriptEnvironment* env);
  // Per plane; null when the hum is off.
  const HumTally* HumTallyOf(int plane) const { return hum_ ? &hum_->Tally(plane) : nullptr; }

  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;

  // In the order the waves were given; empty when they are searched.
  const std::vector<WaveTally>& Tallies() const { return tallies_; }

 private:
  // The frames this far before and after, for telling a wave in part of the picture from
  // detail that moves with the picture (the filter's window).
  static constexpr int kNearFrames = kRawReach - kSteadyReach;
  struct NearFrames {
    PVideoFrame frames[2];
    int offsets[2];
    int count = 0;
  };
  NearFrames NearFramesOf(int n, IScriptEnvironment* env);
  // Fits and subtracts `count` waves on one plane of the frame at `base` with the near
  // frames, as far as `gate` lets it; reports_ holds their verdicts.
  bool RemoveWaves(uint8_t* base, int plane, const WaveFrequency* frequencies, int count,
                   const NearFrames& near, const WaveGate& gate);
  // The acceptances of the frames around n (n's own is left empty), from the store or
  // worked out here.
  void LoadAround(int n, IScriptEnvironment* env);
  // What the fits of frame m accept, nothing written.
  void AcceptFrame(int m, IScriptEnvironment* env, FrameAcceptance& out);
  // Turns into NotSteady what the frames in around_ do not bear out.
  WaveGate SteadyGate(int plane, const WaveFrequency* given);
  // Turns `input` into what was taken out of it to make `output`, offset to mid-grey.
  void RemovedSignal(VideoFrame& input, const VideoFrame& output) const;
  void BuildWorkspace(int waves, IScriptEnvironment* env);
  // The tracks of frame n's block on each plane of planes_ (the given ones stay as they are).
  void TracksAt(int n, IScriptEnvironment* env, std::vector<std::vector<WaveTrack>>& tracks);
  // The frequencies of the tracks at frame n that the remover can fit on the plane, at
  // most kMaxWaves; returns their number.
  int FrequenciesAt(const std::vector<WaveTrack>& tracks, int64_t n, const PlaneLayout& pl,
                    WaveFrequency* out) const;
  // What the fit of planes_[planeIndex] did with each given wave (nothing when the plane
  // held samples above its range).
  void Tally(int planeIndex, int count, bool written);
  // The child's frame n with the hum taken out, when it is on.
  PVideoFrame SourceFrame(int n, IScriptEnvironment* env, HumPass* hum);
  void ObserveNeighbours(int n, IScriptEnvironment* env);
  void RemoveHum(VideoFrame& frame, int plane, HumPass& hum);
  // What the hum did on this frame, for the log.
  void AddHumRecords();
  // The peaks the search of frame n's block left before any fit, for the log.
  void AddLeftRecords(int64_t n);

  FrameLayout layout_;
  bool fields_;
  WaveRemover remover_;
  // An 8-bit plane widened; left untouched here (every frame fills it before reading it)
  // so that its pages fault in on the worker that uses it, not one instance after another
  // on the thread that makes them.
  std::unique_ptr<uint16_t[]> words_, nearWords_[2];
  std::vector<WaveReport> reports_;
  std::vector<WaveTally> tallies_;
  bool aboveRange_ = false;  // the plane RemoveWaves last met held samples above its range
  std::unique_ptr<HumPass> hum_;
  std::unique_ptr<HumPass> aheadHum_;  // the same for the frames around, its tallies unused
  std::shared_ptr<HumStore> humStore_;
  PClip humSource_;  // null: the host fills the store

  std::shared_ptr<WaveRunLog> log_;
  std::shared_ptr<WaveTimeline> timeline_;  // null: the waves were given
  PClip observed_;
  std::vector<int> planes_;                     // searched, or with given waves
  std::vector<std::vector<WaveTrack>> tracks_;  // per plane of planes_
  std::vector<std::vector<LeftPeak>> left_;     // per searched plane, for the log
  std::vector<std::vector<WaveTrack>> aheadTracks_;
  std::vector<std::vector<int>> given_;  // per plane of planes_: each track's given wave
  FrameRecords records_;

 public:
  // What a gate of this clip works with (public for the gates' plain functions).
  struct GateContext {
    WaveSubtractClip* clip;
    FrameAcceptance* record;  // set: only note what is accepted
    int plane;
    // Each wave's frequency as the plane's fit was given it (the track's or the user's):
    // what names a wave from frame to frame, where the fitted one of a wave in part of the
    // picture may stray.
    const WaveFrequency* given;
  };
  const FrameAcceptance* Around() const { return around_; }
  // The waves the frame's luma left as an object's pattern: the same stripes in chroma are
  // the same object, though at half the width their harmonics may lie beyond the plane.
  const std::vector<WaveFrequency>& LumaObjects() const { return lumaObjects_; }

 private:
  // Steadiness: the frames around the one being made, and the gates' contexts.
  std::shared_ptr<WaveAcceptanceStore> steady_;
  FrameAcceptance around_[kSteadyWindow];
  GateContext gateContext_{this, nullptr, 0, nullptr};
  std::vector<WaveFrequency> lumaObjects_;
  // After plane 0's waves of this frame: notes those left as an object's pattern.
  void NoteLumaObjects(int plane, const WaveFrequency* given, int count);
};

// The search for the waves of `plane` (-1: of every plane of `format`) in frames of `vi`;
// throws std::exception when it cannot be made.
std::shared_ptr<WaveTimeline> MakeWaveSearch(const VideoInfo& vi, const PixelFormat& format, int plane,
                                             bool fields);

// What a host makes the clip of: the same for the engine's instances, the frame server's
// function and analyze's check of a file.
struct WaveSubtractSetup {
  WaveTrackSource tracks;
  bool fields = false;
  HumSetting hum{false};
  // Whether the host observes every frame in order, filling the search's timeline and
  // `humStore`; otherwise the clip reads the frames it needs from its source, which then
  // serves any frame by number.
  bool hostObserves = false;
  std::shared_ptr<HumStore> humStore;
  std::shared_ptr<WaveRunLog> log;              // may be null
  std::shared_ptr<WaveAcceptanceStore> steady;  // shared by a run's instances; null: its own
};

// The clip with its hum; raises through env as the clip's constructor and EnableHum do.
PClip MakeWaveSubtractClip(PClip child, const WaveSubtractSetup& setup, IScriptEnvironment* env);

// Registers ZelkorSubtract.
void RegisterWaveSubtract(IScriptEnvironment* env);

}  // namespace zelkor
