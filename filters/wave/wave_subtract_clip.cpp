#include "filters/wave/wave_subtract_clip.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "filters/hum/hum_setting.h"
#include "filters/wave/wave_samples.h"

namespace zelkor {

WaveSubtractClip::WaveSubtractClip(PClip child, const std::vector<PlaneWave>& waves, bool fields,
                                   IScriptEnvironment* env, std::shared_ptr<WaveAcceptanceStore> steady,
                                   std::shared_ptr<WaveRunLog> log)
    : GenericVideoFilter(std::move(child)),
      layout_(ComputeFrameLayout(vi)),
      fields_(fields),
      tallies_(waves.size()),
      log_(std::move(log)),
      steady_(steady ? std::move(steady) : std::make_shared<WaveAcceptanceStore>()) {
  if (log_) records_.reserve(2 * waves.size() + 2 * 3);  // and a hum record per field and plane
  int mostWaves = 0;
  for (int p = 0; p < layout_.planeCount; ++p) {
    PlaneWork work{p, {}, {}};
    for (size_t k = 0; k < waves.size(); ++k)
      if (waves[k].plane == p) {
        work.waveIndex.push_back(static_cast<int>(k));
        work.frequencies.push_back(waves[k].frequency);
      }
    if (work.waveIndex.empty()) continue;
    if (static_cast<int>(work.waveIndex.size()) > kMaxWaves)
      env->ThrowError("%s: at most %d waves on one plane, %d given for plane %s", kSubtractFunction,
                      kMaxWaves, static_cast<int>(work.waveIndex.size()), WavePlaneName(p));
    mostWaves = std::max(mostWaves, static_cast<int>(work.waveIndex.size()));
    planes_.push_back(std::move(work));
  }
  if (planes_.empty()) return;
  BuildWorkspace(mostWaves, env);
}

WaveSubtractClip::WaveSubtractClip(PClip child, std::shared_ptr<WaveTimeline> timeline, PClip observed,
                                   bool fields, std::shared_ptr<WaveRunLog> log, IScriptEnvironment* env,
                                   std::shared_ptr<WaveAcceptanceStore> steady)
    : GenericVideoFilter(std::move(child)),
      layout_(ComputeFrameLayout(vi)),
      fields_(fields),
      log_(std::move(log)),
      timeline_(std::move(timeline)),
      observed_(std::move(observed)),
      steady_(steady ? std::move(steady) : std::make_shared<WaveAcceptanceStore>()) {
  tracks_.resize(timeline_->Planes().size());
  for (auto& t : tracks_) t.reserve(kMaxWaves);
  aheadTracks_.resize(timeline_->Planes().size());
  for (auto& t : aheadTracks_) t.reserve(kMaxWaves);
  left_.resize(tracks_.size());
  for (auto& l : left_) l.reserve(kMaxWaves);
  // A record per wave fitted on each field, a hum record per field and plane, and the peaks
  // the search left.
  records_.reserve(3 * kMaxWaves * tracks_.size() + 2 * 3);
  BuildWorkspace(kMaxWaves, env);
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
  if (before != after && !take(before ? 1 : -1)) take(before ? -1 : 1);
  return near;
}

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
    neighbours.context = &nearPlanes;
  }
  bool written;
  if (bytes) {
    const WavePlane words{words_.get(), pl.width, pl.height, pl.width, 8};
    WidenBytes(base, pl.pitch, words);
    written = remover_.Process(words, frequencies, count, fields_, reports_.data(), neighbours, gate);
    if (written) NarrowToBytes(words, base, pl.pitch);
  } else {
    // Frames hold deep samples as native 16-bit words, each row aligned.
    const WavePlane words{reinterpret_cast<uint16_t*>(base), pl.width, pl.height, pl.pitch / 2,
                          layout_.format.bitsPerSample};
    // Samples above the range would move the fit, and writing clamps them all.
    aboveRange_ = HasSamplesAboveRange(words);
    if (aboveRange_) return false;
    written = remover_.Process(words, frequencies, count, fields_, reports_.data(), neighbours, gate);
  }
  return written;
}

void WaveSubtractClip::ProcessPlane(VideoFrame& frame, const PlaneWork& work, const NearFrames& near) {
  const int count = static_cast<int>(work.waveIndex.size());
  aboveRange_ = false;
  const bool written =
      RemoveWaves(frame.GetWritePtr(layout_.planes[work.plane].code), work.plane, work.frequencies.data(),
                  count, near, SteadyGate(work.plane, work.frequencies.data()));
  NoteLumaObjects(work.plane, work.frequencies.data(), count);
  if (aboveRange_) {
    for (int k = 0; k < count; ++k) {
      ++tallies_[work.waveIndex[k]].frames;
      ++tallies_[work.waveIndex[k]].aboveRange;
    }
    return;
  }
  const int fits = fields_ ? 2 : 1;
  if (log_)
    for (int f = 0; f < fits; ++f)
      for (int k = 0; k < count; ++k) {
        const WaveReport& r = reports_[f * count + k];
        records_.push_back(
            WaveRecord{work.plane, fields_ ? f : -1, written && r.verdict == WaveVerdict::Removed, r});
      }
  for (int k = 0; k < count; ++k) {
    WaveTally& t = tallies_[work.waveIndex[k]];
    ++t.frames;
    bool removed = false;
    double amplitude = 0.0;
    for (int f = 0; f < fits; ++f) {
      const WaveReport& r = reports_[f * count + k];
      ++t.verdicts[static_cast<int>(r.verdict)];
      if (written && r.verdict == WaveVerdict::Removed) {
        removed = true;
        amplitude = std::max(amplitude, r.amplitude);
      }
    }
    if (removed) {
      ++t.removed;
      t.removedAmplitude += amplitude;
    }
  }
}

void WaveSubtractClip::EnableHum(const HumSetting& hum, std::shared_ptr<HumStore> store, PClip source,
                                 IScriptEnvironment* env) {
  if (!hum.enabled) return;
  humSource_ = std::move(source);
  try {
    humStore_ = store ? std::move(store) : std::make_shared<HumStore>(layout_, fields_);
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

PVideoFrame WaveSubtractClip::SourceFrame(int n, IScriptEnvironment* env, HumPass* hum) {
  if (!hum) return child->GetFrame(n, env);
  if (humSource_) ObserveNeighbours(n, env);
  PVideoFrame frame = child->GetFrame(n, env);
  if (!frame) return frame;
  // The frame is copied only when the hum is found in it.
  PVideoFrame copy;
  for (int p = 0; p < layout_.planeCount; ++p) {
    if (!hum->Find(n, p)) continue;
    if (!copy) {
      copy = frame;
      env->MakeWritable(&copy);
    }
    RemoveHum(*copy, p, *hum);
  }
  return copy ? copy : frame;
}

void WaveSubtractClip::AddHumRecords() {
  // The hum where it was taken out (a band that failed a test is the picture, as most are).
  for (int p = 0; p < layout_.planeCount; ++p) {
    const int views = humStore_->Summarised(p) ? humStore_->Geometry(p).views : 0;
    for (int v = 0; v < views; ++v) {
      const HumEstimate& e = hum_->Last(p, v);
      if (e.verdict != HumVerdict::Removed) continue;
      WaveRecord r;
      r.plane = p;
      r.field = views == 2 ? v : -1;
      r.removed = true;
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

int WaveSubtractClip::FrequenciesAt(const std::vector<WaveTrack>& tracks, int64_t n, const PlaneLayout& pl,
                                    WaveFrequency* out) const {
  int count = 0;
  for (const WaveTrack& t : tracks) {
    const WaveFrequency f = t.At(n);
    if (count < kMaxWaves && WaveFittable(f, pl.width, pl.height, fields_)) out[count++] = f;
  }
  return count;
}

PVideoFrame WaveSubtractClip::SearchedFrame(int n, IScriptEnvironment* env) {
  const std::vector<int>& planes = timeline_->Planes();
  if (observed_)
    timeline_->ObserveFrom(*observed_, n, env, tracks_);
  else
    for (size_t i = 0; i < planes.size(); ++i) timeline_->TracksFor(n, planes[i], tracks_[i]);
  // The frames two before and after: a wave the tiles reject across the picture is then
  // taken in a region only if it does not turn with the picture.
  const NearFrames near = NearFramesOf(n, env);
  PVideoFrame frame = SourceFrame(n, env, hum_.get());
  records_.clear();
  if (hum_) AddHumRecords();
  // The input as it came (before the hum too), for the signal removed from it.
  PVideoFrame removed =
      log_ && log_->WantsRemoved() ? CopyFrame(*child->GetFrame(n, env), vi) : PVideoFrame();
  bool writable = false;
  for (size_t i = 0; i < planes.size(); ++i) {
    const PlaneLayout& pl = layout_.planes[planes[i]];
    WaveFrequency frequencies[kMaxWaves];
    const int count = FrequenciesAt(tracks_[i], n, pl, frequencies);
    if (count == 0) continue;
    if (!writable) {
      env->MakeWritable(&frame);
      writable = true;
    }
    if (!aroundLoaded_) LoadAround(n, env);
    const bool written = RemoveWaves(frame->GetWritePtr(pl.code), planes[i], frequencies, count, near,
                                     SteadyGate(planes[i], frequencies));
    NoteLumaObjects(planes[i], frequencies, count);
    if (aboveRange_) continue;  // left as it came, nothing fitted
    const int fits = fields_ ? 2 : 1;
    for (int f = 0; f < fits; ++f)
      for (int k = 0; k < count; ++k) {
        const WaveReport& r = reports_[f * count + k];
        records_.push_back(
            WaveRecord{planes[i], fields_ ? f : -1, written && r.verdict == WaveVerdict::Removed, r});
      }
  }
  if (removed) RemovedSignal(*removed, *frame);
  if (log_) AddLeftRecords(n);
  if (log_) log_->Done(n, records_, std::move(removed));
  return frame;
}

void WaveSubtractClip::AddLeftRecords(int64_t n) {
  const std::vector<int>& planes = timeline_->Planes();
  for (size_t i = 0; i < planes.size(); ++i) {
    timeline_->LeftFor(n, planes[i], left_[i]);
    for (const LeftPeak& peak : left_[i]) {
      WaveRecord r;
      r.plane = planes[i];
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

WaveGate WaveSubtractClip::SteadyGate(int plane, const WaveFrequency* given) {
  gateContext_ = GateContext{this, nullptr, plane, given};
  return WaveGate{KeepSteady, &gateContext_};
}

namespace {

bool NoteAccepted(void* context, int view, WaveReport* reports, int count) {
  auto& c = *static_cast<WaveSubtractClip::GateContext*>(context);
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
  aroundLoaded_ = true;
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
  if (!timeline_) {
    for (const PlaneWork& work : planes_) {
      context.plane = work.plane;
      context.given = work.frequencies.data();
      RemoveWaves(base(work.plane), work.plane, work.frequencies.data(),
                  static_cast<int>(work.frequencies.size()), near, gate);
    }
    return;
  }
  const std::vector<int>& planes = timeline_->Planes();
  if (observed_)
    timeline_->ObserveFrom(*observed_, m, env, aheadTracks_);
  else
    for (size_t i = 0; i < planes.size(); ++i) timeline_->TracksFor(m, planes[i], aheadTracks_[i]);
  for (size_t i = 0; i < planes.size(); ++i) {
    const PlaneLayout& pl = layout_.planes[planes[i]];
    WaveFrequency frequencies[kMaxWaves];
    const int count = FrequenciesAt(aheadTracks_[i], m, pl, frequencies);
    if (count == 0) continue;
    context.plane = planes[i];
    context.given = frequencies;
    RemoveWaves(base(planes[i]), planes[i], frequencies, count, near, gate);
  }
}

PVideoFrame WaveSubtractClip::GivenFrame(int n, IScriptEnvironment* env) {
  if (!planes_.empty()) LoadAround(n, env);
  PVideoFrame frame = SourceFrame(n, env, hum_.get());
  records_.clear();
  if (log_ && hum_) AddHumRecords();
  // The input as it came (before the hum too), for the signal removed from it.
  PVideoFrame removed =
      log_ && log_->WantsRemoved() ? CopyFrame(*child->GetFrame(n, env), vi) : PVideoFrame();
  if (!planes_.empty()) {
    env->MakeWritable(&frame);
    const NearFrames near = NearFramesOf(n, env);
    for (const PlaneWork& work : planes_) ProcessPlane(*frame, work, near);
  }
  if (removed) RemovedSignal(*removed, *frame);
  if (log_) log_->Done(n, records_, std::move(removed));
  return frame;
}

PVideoFrame WaveSubtractClip::GetFrame(int n, IScriptEnvironment* env) {
  aroundLoaded_ = false;
  lumaObjects_.clear();
  if (timeline_) return SearchedFrame(n, env);
  return GivenFrame(n, env);
}

namespace {

WaveSubtractClip* MakeWaveSubtract(PClip child, const PixelFormat& format,
                                   const std::vector<PlaneWave>& waves, bool fields, bool search,
                                   IScriptEnvironment* env);

AVSValue CreateWaveSubtract(AVSValue args, void*, IScriptEnvironment* env) {
  PClip child = args[0].AsClip();
  const VideoInfo& vi = child->GetVideoInfo();
  const std::optional<PixelFormat> format = DescribePixelType(vi.pixel_type);
  if (!format || format->interleaved)
    env->ThrowError("%s: takes planar clips of 8 to 16 bits", kSubtractFunction);
  std::vector<PlaneWave> waves;
  const std::string problem = ParseWaveList(args[1].AsString(""), waves);
  if (!problem.empty()) env->ThrowError("%s: %s", kSubtractFunction, problem.c_str());
  const bool fields = args[2].AsBool(false);
  HumSetting hum{false};  // unless asked for: the hum reads the frames around each one
  if (args[4].Defined()) {
    const std::string humProblem = ParseHumSetting(args[4].AsString(""), hum);
    if (!humProblem.empty())
      env->ThrowError("%s: hum %s: %s", kSubtractFunction, args[4].AsString(""), humProblem.c_str());
  }
  WaveSubtractClip* made = MakeWaveSubtract(child, *format, waves, fields, args[3].AsBool(false), env);
  PClip holder(made);
  made->EnableHum(hum, nullptr, child, env);
  return holder;
}

WaveSubtractClip* MakeWaveSubtract(PClip child, const PixelFormat& formatRef,
                                   const std::vector<PlaneWave>& waves, bool fields, bool search,
                                   IScriptEnvironment* env) {
  const PixelFormat* format = &formatRef;
  const VideoInfo& vi = child->GetVideoInfo();
  if (waves.empty() && search) {
    std::vector<int> planes;
    for (int p = 0; p < format->PlaneCount(); ++p) planes.push_back(p);
    std::shared_ptr<WaveTimeline> timeline;
    try {
      timeline = std::make_shared<WaveTimeline>(vi, planes, fields);
    } catch (const std::exception& e) {
      env->ThrowError("%s: %s", kSubtractFunction, e.what());
    }
    return new WaveSubtractClip(child, timeline, child, fields, nullptr, env);
  }
  for (const PlaneWave& w : waves) {
    const std::string why = WaveProblem(w, *format, vi.width, vi.height, fields);
    if (!why.empty())
      env->ThrowError("%s: wave %s: %s", kSubtractFunction, FormatWaveList({w}).c_str(), why.c_str());
  }
  return new WaveSubtractClip(child, waves, fields, env);
}

}  // namespace

void RegisterWaveSubtract(IScriptEnvironment* env) {
  env->AddFunction(kSubtractFunction, kSubtractSignature, CreateWaveSubtract, nullptr);
}

}  // namespace zelkor
