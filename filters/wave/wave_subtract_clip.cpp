#include "filters/wave/wave_subtract_clip.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "filters/hum/hum_setting.h"
#include "filters/wave/wave_measure.h"
#include "filters/wave/wave_samples.h"

namespace zelkor {

WaveSubtractClip::WaveSubtractClip(PClip child, WaveTrackSource tracks, PClip observed, bool fields,
                                   std::shared_ptr<WaveRunLog> log, IScriptEnvironment* env,
                                   std::shared_ptr<WaveAcceptanceStore> steady)
    : GenericVideoFilter(std::move(child)),
      layout_(ComputeFrameLayout(vi)),
      fields_(fields),
      tallies_(tracks.waves.size()),
      log_(std::move(log)),
      timeline_(std::move(tracks.timeline)),
      observed_(std::move(observed)),
      steady_(steady ? std::move(steady) : std::make_shared<WaveAcceptanceStore>()) {
  if (timeline_) {
    planes_ = timeline_->Planes();
    tracks_.resize(planes_.size());
    for (auto& t : tracks_) t.reserve(kMaxWaves);
    aheadTracks_.resize(planes_.size());
    for (auto& t : aheadTracks_) t.reserve(kMaxWaves);
    left_.resize(planes_.size());
    for (auto& l : left_) l.reserve(kMaxWaves);
    // A record per wave fitted on each field, a hum record per field and plane, and the
    // peaks the search left.
    records_.reserve(3 * kMaxWaves * planes_.size() + 2 * 3);
    BuildWorkspace(kMaxWaves, env);
    return;
  }
  // Each given wave is a track that does not move, on its plane.
  int mostWaves = 0;
  for (int p = 0; p < layout_.planeCount; ++p) {
    std::vector<WaveTrack> fixed;
    std::vector<int> index;
    for (size_t k = 0; k < tracks.waves.size(); ++k)
      if (tracks.waves[k].plane == p) {
        fixed.push_back(WaveTrack{tracks.waves[k].frequency, WaveFrequency{0.0, 0.0}});
        index.push_back(static_cast<int>(k));
      }
    if (fixed.empty()) continue;
    if (static_cast<int>(fixed.size()) > kMaxWaves)
      env->ThrowError("%s: at most %d waves on one plane, %d given for plane %s", kSubtractFunction,
                      kMaxWaves, static_cast<int>(fixed.size()), WavePlaneName(p));
    mostWaves = std::max(mostWaves, static_cast<int>(fixed.size()));
    planes_.push_back(p);
    tracks_.push_back(fixed);
    aheadTracks_.push_back(std::move(fixed));
    given_.push_back(std::move(index));
  }
  // A record per wave fitted on each field, and a hum record per field and plane.
  if (log_) records_.reserve(2 * tracks.waves.size() + 2 * 3);
  if (planes_.empty()) return;
  BuildWorkspace(mostWaves, env);
}

void WaveSubtractClip::BuildWorkspace(int waves, IScriptEnvironment* env) {
  const PlaneLayout& luma = layout_.planes[0];
  if (!remover_.Build(luma.width, luma.height, waves))
    env->ThrowError("%s: no workspace for %dx%d planes", kSubtractFunction, luma.width, luma.height);
  if (layout_.format.BytesPerSample() == 1) {
    words_.reset(new uint16_t[static_cast<size_t>(luma.width) * luma.height]);
    for (auto& w : nearWords_) w.reset(new uint16_t[static_cast<size_t>(luma.width) * luma.height]);
  }
  reports_.resize(2 * static_cast<size_t>(waves));
  lumaObjects_.reserve(2 * static_cast<size_t>(waves));
}

void WaveSubtractClip::NoteLumaObjects(int plane, const WaveFrequency* given, int count) {
  if (plane != 0 || aboveRange_) return;
  const int fits = fields_ ? 2 : 1;
  for (int f = 0; f < fits; ++f)
    for (int k = 0; k < count; ++k)
      if (reports_[f * count + k].verdict == WaveVerdict::PictureObject) lumaObjects_.push_back(given[k]);
}

WaveSubtractClip::NearFrames WaveSubtractClip::NearFramesOf(int n, IScriptEnvironment* env) {
  NearFrames near;
  // A stream does not know its length: past its end the source serves no frame.
  auto take = [&](int d) {
    // A num_frames of zero or less means the length is unknown; then only the null frame below
    // marks the end. A failed take leaves count as it was, so frames and offsets stay paired.
    if (n + d < 0 || (vi.num_frames > 0 && n + d >= vi.num_frames)) return false;
    near.frames[near.count] = child->GetFrame(n + d, env);
    if (!near.frames[near.count]) return false;
    near.offsets[near.count++] = d;
    return true;
  };
  // Near the ends of the stream the frame one away stands in for the missing one (on its
  // side if there is one): a single frame two away can show detail that turned by half a
  // turn as detail that stood still.
  const bool before = take(-kNearFrames), after = take(kNearFrames);
  // At n = 1 only the frame two after exists, so offsets become {2, -1}. At n = 0 there is nothing
  // before at all, and the frame one after is taken instead: {2, 1}. When neither outer frame
  // exists, the list stays empty.
  if (before != after && !take(before ? 1 : -1)) take(before ? -1 : 1);
  return near;
}

// Returns whether the plane at base was changed; the verdicts are left in reports_ until the next
// call. 8-bit samples are fitted in a widened copy, deeper ones directly in the frame.
bool WaveSubtractClip::RemoveWaves(uint8_t* base, int plane, const WaveFrequency* frequencies, int count,
                                   const NearFrames& near, const WaveGate& gate) {
  const PlaneLayout& pl = layout_.planes[plane];
  // 8-bit neighbours are widened only if the remover asks for them (a wave it did not
  // take across the picture); deeper ones are read where they are.
  struct Near {
    const uint8_t* bytes[2];
    ptrdiff_t pitch;
    WavePlane planes[2];
    int count;
  } nearPlanes{};
  nearPlanes.count = near.count;
  nearPlanes.pitch = pl.pitch;
  const bool bytes = layout_.format.BytesPerSample() == 1;
  for (int i = 0; i < near.count; ++i) {
    const uint8_t* src = near.frames[i]->GetReadPtr(pl.code);
    nearPlanes.bytes[i] = src;
    // Pitches here count samples, not bytes: the packed copy uses the width, a 16-bit plane half
    // its byte pitch. The 8-bit planes point at buffers with no samples of this frame yet; the
    // prepare callback fills them.
    nearPlanes.planes[i] = bytes ? WavePlane{nearWords_[i].get(), pl.width, pl.height, pl.width, 8}
                                 : WavePlane{const_cast<uint16_t*>(reinterpret_cast<const uint16_t*>(src)),
                                             pl.width, pl.height, pl.pitch / 2, layout_.format.bitsPerSample};
  }
  WaveNeighbours neighbours{nearPlanes.planes, near.offsets, near.count};
  if (bytes) {
    neighbours.prepare = [](void* context) {
      Near& n = *static_cast<Near*>(context);
      for (int i = 0; i < n.count; ++i) WidenBytes(n.bytes[i], n.pitch, n.planes[i]);
    };
    // The callback captures nothing and reaches its buffers through this pointer. It refers to a
    // local of this call, so it must not be used after Process returns.
    neighbours.context = &nearPlanes;
  }
  bool written;
  if (bytes) {
    const WavePlane words{words_.get(), pl.width, pl.height, pl.width, 8};
    WidenBytes(base, pl.pitch, words);
    written = remover_.Process(words, frequencies, count, fields_, reports_.data(), neighbours, gate);
    // Narrowed back only after a write, so a fit whose gate refuses leaves base untouched.
    // AcceptFrame depends on this when it passes a read pointer.
    if (written) NarrowToBytes(words, base, pl.pitch);
  } else {
    // Frames hold deep samples as native 16-bit words, each row aligned.
    const WavePlane words{reinterpret_cast<uint16_t*>(base), pl.width, pl.height, pl.pitch / 2,
                          layout_.format.bitsPerSample};
    // Samples above the range would move the fit, and writing clamps them all.
    aboveRange_ = HasSamplesAboveRange(words);
    // This returns before Process, so reports_ still holds the verdicts of an earlier fit. Callers
    // have to test aboveRange_ before they read any of them.
    if (aboveRange_) return false;
    written = remover_.Process(words, frequencies, count, fields_, reports_.data(), neighbours, gate);
  }
  return written;
}

void WaveSubtractClip::Tally(int planeIndex, int count, bool written) {
  const int fits = fields_ ? 2 : 1;
  for (int k = 0; k < count; ++k) {
    WaveTally& t = tallies_[given_[planeIndex][k]];
    ++t.frames;
    if (aboveRange_) {
      ++t.aboveRange;
      continue;
    }
    for (int f = 0; f < fits; ++f) ++t.verdicts[static_cast<int>(reports_[f * count + k].verdict)];
    double amplitude;
    if (WaveRemovedBy(reports_.data(), count, k, fields_, written, amplitude)) {
      ++t.removed;
      t.removedAmplitude += amplitude;
    }
  }
}

void WaveSubtractClip::EnableHum(const HumSetting& hum, std::shared_ptr<HumStore> store, PClip source,
                                 IScriptEnvironment* env) {
  // With hum_ left null, SourceFrame hands on the child's frame and HumTallyOf returns null.
  if (!hum.enabled) return;
  humSource_ = std::move(source);
  try {
    humStore_ = store ? std::move(store) : std::make_shared<HumStore>(layout_, fields_);
    // Both passes read one store, so a frame summarised for one serves the other. They are
    // separate objects so that the trial fits of neighbouring frames do not count in the tallies
    // of the frames served.
    hum_ = std::make_unique<HumPass>(humStore_, hum);
    aheadHum_ = std::make_unique<HumPass>(humStore_, hum);
  } catch (const std::bad_alloc&) {
    env->ThrowError("%s: no memory for the hum's frame summaries", kSubtractFunction);
  }
}

void WaveSubtractClip::ObserveNeighbours(int n, IScriptEnvironment* env) {
  // A source that knows its length is asked for no frame beyond it; any other gives null.
  const int frames = humSource_->GetVideoInfo().num_frames;
  const int first = std::max(0, n - kHumBefore);
  const int last = frames > 0 ? std::min(frames - 1, n + kHumAfter) : n + kHumAfter;
  // The windows of successive frames overlap, and frames the store still holds are not fetched
  // again. A null frame ends the loop, as the stream has nothing beyond it.
  for (int m = first; m <= last; ++m)
    if (!humStore_->Holds(m)) {
      const PVideoFrame f = humSource_->GetFrame(m, env);
      if (!f) break;
      humStore_->Observe(m, *f);
    }
}

void WaveSubtractClip::RemoveHum(VideoFrame& frame, int plane, HumPass& hum) {
  const PlaneLayout& pl = layout_.planes[plane];
  uint8_t* base = frame.GetWritePtr(pl.code);
  if (layout_.format.BytesPerSample() != 1) {
    // Frames hold deep samples as native 16-bit words, each row aligned.
    hum.Correct(plane, WavePlane{reinterpret_cast<uint16_t*>(base), pl.width, pl.height, pl.pitch / 2,
                                 layout_.format.bitsPerSample});
    return;
  }
  hum.CorrectBytes(plane, base, pl.pitch);
}

// The hum pass is a parameter so that the frame being made and the trial frames go through the
// same steps with different tallies. A null frame from the child is returned as it is.
PVideoFrame WaveSubtractClip::SourceFrame(int n, IScriptEnvironment* env, HumPass* hum) {
  if (!hum) return child->GetFrame(n, env);
  // The store must hold the frames around n before Find is asked about n. Without a source of its
  // own, the clip relies on the host having filled it.
  if (humSource_) ObserveNeighbours(n, env);
  PVideoFrame frame = child->GetFrame(n, env);
  if (!frame) return frame;
  // The frame is copied only when the hum is found in it.
  PVideoFrame copy;
  for (int p = 0; p < layout_.planeCount; ++p) {
    // Find has to come first for this frame and plane: the correction is given no frame number and
    // works from what was found here.
    if (!hum->Find(n, p)) continue;
    if (!copy) {
      copy = frame;
      // frame still holds a second reference, so MakeWritable has to duplicate the buffer, and the
      // child's own frame keeps its hum.
      env->MakeWritable(&copy);
    }
    RemoveHum(*copy, p, *hum);
  }
  return copy ? copy : frame;
}

// Reads the last estimates of hum_, so it must run after SourceFrame has used that pass on this
// frame and before it is used on another.
void WaveSubtractClip::AddHumRecords() {
  // The hum where it was taken out (a band that failed a test is the picture, as most are).
  for (int p = 0; p < layout_.planeCount; ++p) {
    const int views = humStore_->Summarised(p) ? humStore_->Geometry(p).views : 0;
    for (int v = 0; v < views; ++v) {
      const HumEstimate& e = hum_->Last(p, v);
      if (e.verdict != HumVerdict::Removed) continue;
      WaveRecord r;
      r.plane = p;
      // A field of -1 marks an estimate over the whole plane, as in the wave records.
      r.field = views == 2 ? v : -1;
      r.removed = true;
      // Hum bars lie across the full width, so they are logged as a wave with no horizontal
      // cycles.
      r.report.frequency = WaveFrequency{0.0, e.cycles};
      r.report.amplitude = e.amplitude;
      r.hum = true;
      r.rate = e.rate;
      records_.push_back(r);
    }
  }
}

void WaveSubtractClip::RemovedSignal(VideoFrame& input, const VideoFrame& output) const {
  // input - output + mid-grey, clamped: a plane left alone is mid-grey.
  const int bits = layout_.format.bitsPerSample, mid = 1 << (bits - 1), top = (1 << bits) - 1;
  for (int p = 0; p < layout_.planeCount; ++p) {
    const PlaneLayout& pl = layout_.planes[p];
    uint8_t* in = input.GetWritePtr(pl.code);
    const uint8_t* out = output.GetReadPtr(pl.code);
    for (int y = 0; y < pl.height; ++y) {
      uint8_t* row = in + static_cast<ptrdiff_t>(y) * pl.pitch;
      const uint8_t* done = out + static_cast<ptrdiff_t>(y) * pl.pitch;
      if (layout_.format.BytesPerSample() == 1) {
        for (int x = 0; x < pl.width; ++x)
          row[x] = static_cast<uint8_t>(std::clamp(row[x] - done[x] + mid, 0, top));
      } else {
        uint16_t* words = reinterpret_cast<uint16_t*>(row);
        const uint16_t* doneWords = reinterpret_cast<const uint16_t*>(done);
        for (int x = 0; x < pl.width; ++x)
          words[x] = static_cast<uint16_t>(std::clamp(words[x] - doneWords[x] + mid, 0, top));
      }
    }
  }
}

void WaveSubtractClip::TracksAt(int n, IScriptEnvironment* env, std::vector<std::vector<WaveTrack>>& tracks) {
  if (!timeline_) return;
  if (observed_)
    timeline_->ObserveFrom(*observed_, n, env, tracks);
  else
    for (size_t i = 0; i < planes_.size(); ++i) timeline_->TracksFor(n, planes_[i], tracks[i]);
}

int WaveSubtractClip::FrequenciesAt(const std::vector<WaveTrack>& tracks, int64_t n, const PlaneLayout& pl,
                                    WaveFrequency* out) const {
  int count = 0;
  // A given wave is fitted at its frequency as given (the clip took it, at most kMaxWaves
  // on its plane); a searched track may drift beyond what the fit reaches.
  if (!timeline_) {
    for (const WaveTrack& t : tracks) out[count++] = t.centre;
    return count;
  }
  for (const WaveTrack& t : tracks) {
    const WaveFrequency f = t.At(n);
    if (count < kMaxWaves && WaveFittable(f, pl.width, pl.height, fields_)) out[count++] = f;
  }
  return count;
}

PVideoFrame WaveSubtractClip::GetFrame(int n, IScriptEnvironment* env) {
  lumaObjects_.clear();
  TracksAt(n, env, tracks_);
  PVideoFrame frame = SourceFrame(n, env, hum_.get());
  records_.clear();
  if (log_ && hum_) AddHumRecords();
  // The input as it came (before the hum too), for the signal removed from it.
  PVideoFrame removed =
      log_ && log_->WantsRemoved() ? CopyFrame(*child->GetFrame(n, env), vi) : PVideoFrame();
  // The frames two before and after, once a plane has waves: a wave the tiles reject
  // across the picture is then taken in a region only if it does not turn with the picture.
  NearFrames near;
  bool writable = false;
  for (size_t i = 0; i < planes_.size(); ++i) {
    const PlaneLayout& pl = layout_.planes[planes_[i]];
    WaveFrequency frequencies[kMaxWaves];
    const int count = FrequenciesAt(tracks_[i], n, pl, frequencies);
    if (count == 0) continue;
    if (!writable) {
      env->MakeWritable(&frame);
      writable = true;
      LoadAround(n, env);
      near = NearFramesOf(n, env);
    }
    aboveRange_ = false;
    const bool written = RemoveWaves(frame->GetWritePtr(pl.code), planes_[i], frequencies, count, near,
                                     SteadyGate(planes_[i], frequencies));
    NoteLumaObjects(planes_[i], frequencies, count);
    if (!given_.empty()) Tally(static_cast<int>(i), count, written);
    if (aboveRange_ || !log_) continue;  // left as it came, nothing fitted
    const int fits = fields_ ? 2 : 1;
    for (int f = 0; f < fits; ++f)
      for (int k = 0; k < count; ++k) {
        const WaveReport& r = reports_[f * count + k];
        records_.push_back(
            WaveRecord{planes_[i], fields_ ? f : -1, written && r.verdict == WaveVerdict::Removed, r});
      }
  }
  if (removed) RemovedSignal(*removed, *frame);
  if (log_ && timeline_) AddLeftRecords(n);
  if (log_) log_->Done(n, records_, std::move(removed));
  return frame;
}

void WaveSubtractClip::AddLeftRecords(int64_t n) {
  for (size_t i = 0; i < planes_.size(); ++i) {
    timeline_->LeftFor(n, planes_[i], left_[i]);
    for (const LeftPeak& peak : left_[i]) {
      WaveRecord r;
      r.plane = planes_[i];
      r.report.frequency = peak.track.At(n);
      r.searchReason = peak.reason;
      records_.push_back(r);
    }
  }
}

namespace {

bool NoteAccepted(void* context, int view, WaveReport* reports, int count);
bool KeepSteady(void* context, int view, WaveReport* reports, int count);

}  // namespace

// The context is a member so that the pointer in the returned gate outlives this call. There is
// one per clip: the next SteadyGate replaces it, and given must stay valid until the fit is done.
WaveGate WaveSubtractClip::SteadyGate(int plane, const WaveFrequency* given) {
  gateContext_ = GateContext{this, nullptr, plane, given};
  return WaveGate{KeepSteady, &gateContext_};
}

namespace {

bool NoteAccepted(void* context, int view, WaveReport* reports, int count) {
  auto& c = *static_cast<WaveSubtractClip::GateContext*>(context);
  // reports and given run in the same order, so index k names one wave in both.
  for (int k = 0; k < count; ++k)
    if (reports[k].verdict == WaveVerdict::Removed) c.record->Add(c.plane, view, c.given[k]);
  return false;  // the verdicts were all that was asked
}

// Frequencies this close on both axes (cycles across the picture, as on every plane) are
// one object's stripes in luma and chroma.
constexpr double kSameObjectCycles = 1.5;

bool KeepSteady(void* context, int view, WaveReport* reports, int count) {
  auto& c = *static_cast<WaveSubtractClip::GateContext*>(context);
  for (int k = 0; k < count; ++k) {
    if (reports[k].verdict != WaveVerdict::Removed) continue;
    if (reports[k].region.removed && c.plane != 0)
      for (const WaveFrequency& o : c.clip->LumaObjects())
        for (const double sign : {1.0, -1.0})
          if (std::fabs(o.cyclesX - sign * c.given[k].cyclesX) < kSameObjectCycles &&
              std::fabs(o.cyclesY - sign * c.given[k].cyclesY) < kSameObjectCycles)
            reports[k].verdict = WaveVerdict::PictureObject;
    if (reports[k].verdict == WaveVerdict::Removed && !SteadyWave(c.clip->Around(), c.plane, view, c.given[k]))
      reports[k].verdict = WaveVerdict::NotSteady;
  }
  return true;
}

}  // namespace

void WaveSubtractClip::LoadAround(int n, IScriptEnvironment* env) {
  // What another instance is working out is waited for only once this one has worked out
  // what it could claim.
  bool waitFor[kSteadyWindow] = {};
  auto acceptHere = [&](int64_t m, FrameAcceptance& a) {
    try {
      AcceptFrame(static_cast<int>(m), env, a);
    } catch (...) {
      steady_->Release(m);
      throw;
    }
    steady_->Put(a);
  };
  for (int i = 0; i < kSteadyWindow; ++i) {
    const int64_t m = static_cast<int64_t>(n) - kSteadyReach + i;
    FrameAcceptance& a = around_[i];
    if (i == kSteadyReach || m < 0 || (vi.num_frames > 0 && m >= vi.num_frames)) {
      a.Reset(m, i == kSteadyReach);
      continue;
    }
    const WaveAcceptanceStore::Lookup found = steady_->TryClaim(m, a);
    if (found == WaveAcceptanceStore::Lookup::kClaimed) acceptHere(m, a);
    waitFor[i] = found == WaveAcceptanceStore::Lookup::kTaken;
  }
  for (int i = 0; i < kSteadyWindow; ++i) {
    if (!waitFor[i]) continue;
    const int64_t m = static_cast<int64_t>(n) - kSteadyReach + i;
    if (!steady_->FindOrClaim(m, around_[i])) acceptHere(m, around_[i]);
  }
}

void WaveSubtractClip::AcceptFrame(int m, IScriptEnvironment* env, FrameAcceptance& out) {
  // The frame as it would be made (the hum out first), its own waves and neighbours.
  const PVideoFrame frame = SourceFrame(m, env, aheadHum_.get());
  out.Reset(m, static_cast<bool>(frame));
  if (!frame) return;
  const NearFrames near = NearFramesOf(m, env);
  GateContext context{this, &out, 0, nullptr};
  const WaveGate gate{NoteAccepted, &context};
  // Nothing is written through the gate: the frame's read pointer serves.
  auto base = [&](int plane) { return const_cast<uint8_t*>(frame->GetReadPtr(layout_.planes[plane].code)); };
  TracksAt(m, env, aheadTracks_);
  for (size_t i = 0; i < planes_.size(); ++i) {
    const PlaneLayout& pl = layout_.planes[planes_[i]];
    WaveFrequency frequencies[kMaxWaves];
    const int count = FrequenciesAt(aheadTracks_[i], m, pl, frequencies);
    if (count == 0) continue;
    context.plane = planes_[i];
    context.given = frequencies;
    RemoveWaves(base(planes_[i]), planes_[i], frequencies, count, near, gate);
  }
}

std::shared_ptr<WaveTimeline> MakeWaveSearch(const VideoInfo& vi, const PixelFormat& format, int plane,
                                             bool fields) {
  std::vector<int> planes;
  for (int p = 0; p < format.PlaneCount(); ++p)
    if (plane < 0 || plane == p) planes.push_back(p);
  return std::make_shared<WaveTimeline>(vi, planes, fields);
}

PClip MakeWaveSubtractClip(PClip child, const WaveSubtractSetup& setup, IScriptEnvironment* env) {
  PClip observed;
  if (!setup.hostObserves) observed = child;
  auto* clip =
      new WaveSubtractClip(child, setup.tracks, observed, setup.fields, setup.log, env, setup.steady);
  PClip made(clip);
  clip->EnableHum(setup.hum, setup.humStore, observed, env);
  return made;
}

namespace {

WaveTrackSource TracksOf(const PClip& child, const PixelFormat& format, const std::vector<PlaneWave>& waves,
                         bool fields, bool search, IScriptEnvironment* env);

AVSValue CreateWaveSubtract(AVSValue args, void*, IScriptEnvironment* env) {
  PClip child = args[0].AsClip();
  const VideoInfo& vi = child->GetVideoInfo();
  const std::optional<PixelFormat> format = DescribePixelType(vi.pixel_type);
  if (!format || format->interleaved)
    env->ThrowError("%s: takes planar clips of 8 to 16 bits", kSubtractFunction);
  std::vector<PlaneWave> waves;
  const std::string problem = ParseWaveList(args[1].AsString(""), waves);
  if (!problem.empty()) env->ThrowError("%s: %s", kSubtractFunction, problem.c_str());
  WaveSubtractSetup setup;
  setup.fields = args[2].AsBool(false);
  // Unless asked for, no hum: it reads the frames around each one.
  if (args[4].Defined()) {
    const std::string humProblem = ParseHumSetting(args[4].AsString(""), setup.hum);
    if (!humProblem.empty())
      env->ThrowError("%s: hum %s: %s", kSubtractFunction, args[4].AsString(""), humProblem.c_str());
  }
  setup.tracks = TracksOf(child, *format, waves, setup.fields, args[3].AsBool(false), env);
  return MakeWaveSubtractClip(child, setup, env);
}

WaveTrackSource TracksOf(const PClip& child, const PixelFormat& format, const std::vector<PlaneWave>& waves,
                         bool fields, bool search, IScriptEnvironment* env) {
  const VideoInfo& vi = child->GetVideoInfo();
  if (waves.empty() && search) {
    try {
      return MakeWaveSearch(vi, format, -1, fields);
    } catch (const std::exception& e) {
      env->ThrowError("%s: %s", kSubtractFunction, e.what());
    }
  }
  for (const PlaneWave& w : waves) {
    const std::string why = WaveProblem(w, format, vi.width, vi.height, fields);
    if (!why.empty())
      env->ThrowError("%s: wave %s: %s", kSubtractFunction, FormatWaveList({w}).c_str(), why.c_str());
  }
  return waves;
}

}  // namespace

void RegisterWaveSubtract(IScriptEnvironment* env) {
  env->AddFunction(kSubtractFunction, kSubtractSignature, CreateWaveSubtract, nullptr);
}

}  // namespace zelkor
