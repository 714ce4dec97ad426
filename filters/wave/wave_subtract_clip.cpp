#include "filters/wave/wave_subtract_clip.h"

#include <algorithm>
#include <string>

#include "filters/wave/wave_samples.h"

namespace zelkor {

WaveSubtractClip::WaveSubtractClip(PClip child, const std::vector<PlaneWave>& waves, bool fields,
                                   IScriptEnvironment* env)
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
  if (planes_.empty()) return;
  const PlaneLayout& luma = layout_.planes[0];
  if (!remover_.Build(luma.width, luma.height, mostWaves))
    env->ThrowError("%s: no workspace for %dx%d planes", kSubtractFunction, luma.width, luma.height);
  if (layout_.format.BytesPerSample() == 1) {
    words_.reset(new uint16_t[static_cast<size_t>(luma.width) * luma.height]);
    for (auto& w : nearWords_) w.reset(new uint16_t[static_cast<size_t>(luma.width) * luma.height]);
  }
  reports_.resize(2 * static_cast<size_t>(mostWaves));
}

void WaveSubtractClip::ProcessPlane(VideoFrame& frame, const PlaneWork& work, const PVideoFrame* near,
                                    const int* offsets, int nearCount) {
  const PlaneLayout& pl = layout_.planes[work.plane];
  uint8_t* base = frame.GetWritePtr(pl.code);
  const int count = static_cast<int>(work.waveIndex.size());
  // 8-bit neighbours are widened only if the remover asks for them (a wave it did not
  // take across the picture); deeper ones are read where they are.
  struct Near {
    const uint8_t* bytes[2];
    ptrdiff_t pitch;
    WavePlane planes[2];
    int count;
  } nearPlanes{};
  nearPlanes.count = nearCount;
  nearPlanes.pitch = pl.pitch;
  const bool bytes = layout_.format.BytesPerSample() == 1;
  for (int i = 0; i < nearCount; ++i) {
    const uint8_t* src = near[i]->GetReadPtr(pl.code);
    nearPlanes.bytes[i] = src;
    nearPlanes.planes[i] = bytes ? WavePlane{nearWords_[i].get(), pl.width, pl.height, pl.width, 8}
                                 : WavePlane{const_cast<uint16_t*>(reinterpret_cast<const uint16_t*>(src)),
                                             pl.width, pl.height, pl.pitch / 2, layout_.format.bitsPerSample};
  }
  WaveNeighbours neighbours{nearPlanes.planes, offsets, nearCount};
  if (bytes) {
    neighbours.prepare = [](void* context) {
      Near& n = *static_cast<Near*>(context);
      for (int i = 0; i < n.count; ++i) WidenBytes(n.bytes[i], n.pitch, n.planes[i]);
    };
    neighbours.context = &nearPlanes;
  }
  bool written;
  if (layout_.format.BytesPerSample() == 1) {
    const WavePlane words{words_.get(), pl.width, pl.height, pl.width, 8};
    WidenBytes(base, pl.pitch, words);
    written = remover_.Process(words, work.frequencies.data(), count, fields_, reports_.data(), neighbours);
    if (written) NarrowToBytes(words, base, pl.pitch);
  } else {
    // Frames hold deep samples as native 16-bit words, each row aligned.
    const WavePlane words{reinterpret_cast<uint16_t*>(base), pl.width, pl.height, pl.pitch / 2,
                          layout_.format.bitsPerSample};
    if (HasSamplesAboveRange(words)) {
      for (int k = 0; k < count; ++k) {
        ++tallies_[work.waveIndex[k]].frames;
        ++tallies_[work.waveIndex[k]].aboveRange;
      }
      return;
    }
    written = remover_.Process(words, work.frequencies.data(), count, fields_, reports_.data(), neighbours);
  }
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

PVideoFrame WaveSubtractClip::GetFrame(int n, IScriptEnvironment* env) {
  PVideoFrame frame = child->GetFrame(n, env);
  if (planes_.empty()) return frame;
  env->MakeWritable(&frame);
  PVideoFrame near[2];
  int offsets[2], nearCount = 0;
  // A stream does not know its length: past its end the source serves no frame.
  for (int d : {-kNearFrames, kNearFrames})
    if (n + d >= 0 && (vi.num_frames <= 0 || n + d < vi.num_frames)) {
      near[nearCount] = child->GetFrame(n + d, env);
      if (near[nearCount]) offsets[nearCount++] = d;
    }
  for (const PlaneWork& work : planes_) ProcessPlane(*frame, work, near, offsets, nearCount);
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
