#include "filters/wave/wave_subtract_clip.h"

#include <algorithm>
#include <string>

#include "filters/wave/hum_setting.h"
#include "filters/wave/wave_samples.h"

namespace zelkor {

WaveSubtractClip::WaveSubtractClip(PClip child, const std::vector<PlaneWave>& waves, bool fields,
                                   IScriptEnvironment* env, const HumSetting& hum,
                                   std::shared_ptr<HumStore> humStore, PClip humSource)
    : GenericVideoFilter(std::move(child)),
      layout_(ComputeFrameLayout(vi)),
      fields_(fields),
      tallies_(waves.size()) {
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
  if (hum.enabled) BuildHum(hum, std::move(humStore), std::move(humSource), env);
  if (planes_.empty() && !hum_) return;
  const PlaneLayout& luma = layout_.planes[0];
  if (!planes_.empty() && !remover_.Build(luma.width, luma.height, mostWaves))
    env->ThrowError("%s: no workspace for %dx%d planes", kSubtractFunction, luma.width, luma.height);
  if (layout_.format.BytesPerSample() == 1)
    words_.reset(new uint16_t[static_cast<size_t>(luma.width) * luma.height]);
  reports_.resize(2 * static_cast<size_t>(mostWaves));
}

void WaveSubtractClip::BuildHum(const HumSetting& hum, std::shared_ptr<HumStore> store, PClip source,
                                IScriptEnvironment* env) {
  humSource_ = source ? std::move(source) : store ? PClip() : child;
  try {
    humStore_ = store ? std::move(store) : std::make_shared<HumStore>(layout_, fields_);
    hum_ = std::make_unique<HumPass>(humStore_, hum);
  } catch (const std::bad_alloc&) {
    env->ThrowError("%s: no memory for the hum's frame summaries", kSubtractFunction);
  }
}

void WaveSubtractClip::ObserveNeighbours(int n, IScriptEnvironment* env) {
  // Without a host that observes every frame, the clip reads the window itself.
  // A source that knows its length is asked for no frame beyond it; any other gives null.
  const int frames = humSource_->GetVideoInfo().num_frames;
  const int first = std::max(0, n - kHumRadius);
  const int last = frames > 0 ? std::min(frames - 1, n + kHumRadius) : n + kHumRadius;
  for (int m = first; m <= last; ++m)
    if (!humStore_->Holds(m)) {
      PVideoFrame f = humSource_->GetFrame(m, env);
      if (!f) break;
      humStore_->Observe(m, *f);
    }
}

void WaveSubtractClip::TallyWaves(const PlaneWork& work, bool written) {
  const int count = static_cast<int>(work.waveIndex.size());
  const int fits = fields_ ? 2 : 1;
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

void WaveSubtractClip::ProcessPlane(VideoFrame& frame, const PlaneWork* work, int plane, int n) {
  const PlaneLayout& pl = layout_.planes[plane];
  const int count = work ? static_cast<int>(work->waveIndex.size()) : 0;
  const bool bytes = layout_.format.BytesPerSample() == 1;
  uint8_t* base = frame.GetWritePtr(pl.code);
  const WavePlane words = bytes ? WavePlane{words_.get(), pl.width, pl.height, pl.width, 8}
                                // Frames hold deep samples as native 16-bit words, each row aligned.
                                : WavePlane{reinterpret_cast<uint16_t*>(base), pl.width, pl.height,
                                            pl.pitch / 2, layout_.format.bitsPerSample};
  if (bytes) WidenBytes(base, pl.pitch, words);
  bool written = hum_ && hum_->Apply(n, plane, words);
  if (count > 0 && remover_.Process(words, work->frequencies.data(), count, fields_, reports_.data()))
    written = true;
  if (work) TallyWaves(*work, written);
  if (written && bytes) NarrowToBytes(words, base, pl.pitch);
}

PVideoFrame WaveSubtractClip::GetFrame(int n, IScriptEnvironment* env) {
  if (hum_ && humSource_) ObserveNeighbours(n, env);
  PVideoFrame frame = child->GetFrame(n, env);
  if (planes_.empty() && !hum_) return frame;
  env->MakeWritable(&frame);
  for (int p = 0; p < layout_.planeCount; ++p) {
    const PlaneWork* work = nullptr;
    for (const PlaneWork& w : planes_)
      if (w.plane == p) work = &w;
    if (work || hum_) ProcessPlane(*frame, work, p, n);
  }
  return frame;
}

namespace {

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
  const std::string humProblem = args[3].Defined() ? ParseHumSetting(args[3].AsString(""), hum) : "";
  if (!humProblem.empty())
    env->ThrowError("%s: hum %s: %s", kSubtractFunction, args[3].AsString(""), humProblem.c_str());
  for (const PlaneWave& w : waves) {
    const std::string why = WaveProblem(w, *format, vi.width, vi.height, fields);
    if (!why.empty())
      env->ThrowError("%s: wave %s: %s", kSubtractFunction, FormatWaveList({w}).c_str(), why.c_str());
  }
  PClip neighbours = args[4].Defined() ? args[4].AsClip() : PClip();
  return new WaveSubtractClip(child, waves, fields, env, hum, nullptr, neighbours);
}

}  // namespace

void RegisterWaveSubtract(IScriptEnvironment* env) {
  env->AddFunction(kSubtractFunction, kSubtractSignature, CreateWaveSubtract, nullptr);
}

}  // namespace zelkor
