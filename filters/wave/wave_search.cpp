#include "filters/wave/wave_search.h"

#include <algorithm>
#include <stdexcept>

#include "engine/failure.h"
#include "filters/wave/wave_remover.h"
#include "filters/wave/wave_samples.h"
#include "frameserver/even_sample.h"

namespace zelkor {

namespace {

void StopWhenCancelled(const std::atomic<bool>& cancel) {
  if (cancel.load())
    throw Failure(FailureKind::kInterrupted, "interrupted while looking for waves; nothing was written");
}

}  // namespace

bool KeptInSample(int i, int n) {
  if (n <= kKeptFrames) return true;
  // Positions round(j (n - 1) / (kept - 1)), j = 0 .. kept - 1: both ends and evenly between.
  for (int j = 0; j < kKeptFrames; ++j)
    if (i == (j * (n - 1) + (kKeptFrames - 1) / 2) / (kKeptFrames - 1)) return true;
  return false;
}

WaveSearch::WaveSearch(const VideoInfo& vi, int plane, bool fields) : layout_(ComputeFrameLayout(vi)) {
  for (int p = 0; p < layout_.planeCount; ++p)
    if (plane < 0 || plane == p) planes_.push_back(p);
  try {
    for (int p : planes_)
      finders_.push_back(std::make_unique<ClipWaveFinder>(layout_.planes[p].width, layout_.planes[p].height,
                                                          layout_.format.bitsPerSample, fields));
  } catch (const std::runtime_error& e) {
    throw Failure(FailureKind::kRuntime, std::string("the wave search: ") + e.what());
  }
  if (layout_.format.BytesPerSample() == 1)
    words_.resize(static_cast<size_t>(layout_.planes[0].width) * layout_.planes[0].height);
}

void WaveSearch::Add(const VideoFrame& frame, bool keep) {
  for (size_t i = 0; i < planes_.size(); ++i) {
    const PlaneLayout& pl = layout_.planes[planes_[i]];
    const uint8_t* base = frame.GetReadPtr(pl.code);
    if (layout_.format.BytesPerSample() == 1) {
      const WavePlane words{words_.data(), pl.width, pl.height, pl.width, 8};
      WidenBytes(base, pl.pitch, words);
      finders_[i]->Add(words, keep);
    } else {
      // Only read: the finder copies what it keeps.
      const WavePlane words{const_cast<uint16_t*>(reinterpret_cast<const uint16_t*>(base)), pl.width,
                            pl.height, pl.pitch / 2, layout_.format.bitsPerSample};
      finders_[i]->Add(words, keep);
    }
  }
  ++frames_;
}

std::vector<FoundWave> WaveSearch::Find(const std::atomic<bool>& cancel) {
  std::vector<FoundWave> found;
  for (size_t i = 0; i < planes_.size(); ++i) {
    StopWhenCancelled(cancel);
    for (const ClipWave& w : finders_[i]->Find())
      found.push_back(FoundWave{PlaneWave{planes_[i], w.frequency}, w});
  }
  return found;
}

std::vector<double> MeasureWaves(const VideoFrame& frame, const VideoInfo& vi,
                                 const std::vector<PlaneWave>& waves, bool fields) {
  const FrameLayout layout = ComputeFrameLayout(vi);
  std::vector<double> amplitudes(waves.size(), 0.0);
  WaveRemover remover;
  if (!remover.Build(layout.planes[0].width, layout.planes[0].height, kMaxWaves)) return amplitudes;
  std::vector<uint16_t> words(static_cast<size_t>(layout.planes[0].width) * layout.planes[0].height);
  for (int p = 0; p < layout.planeCount; ++p) {
    std::vector<int> index;
    std::vector<WaveFrequency> frequencies;
    for (size_t k = 0; k < waves.size(); ++k)
      if (waves[k].plane == p) {
        index.push_back(static_cast<int>(k));
        frequencies.push_back(waves[k].frequency);
      }
    if (index.empty() || index.size() > static_cast<size_t>(kMaxWaves)) continue;
    const PlaneLayout& pl = layout.planes[p];
    const WavePlane copy{words.data(), pl.width, pl.height, pl.width, layout.format.bitsPerSample};
    const uint8_t* base = frame.GetReadPtr(pl.code);
    if (layout.format.BytesPerSample() == 1) {
      WidenBytes(base, pl.pitch, copy);
    } else {
      for (int y = 0; y < pl.height; ++y) {
        const uint16_t* row = reinterpret_cast<const uint16_t*>(base + static_cast<ptrdiff_t>(y) * pl.pitch);
        std::copy(row, row + pl.width, words.begin() + static_cast<ptrdiff_t>(y) * pl.width);
      }
    }
    const int count = static_cast<int>(index.size());
    std::vector<WaveReport> reports(2 * static_cast<size_t>(count));
    const bool written = remover.Process(copy, frequencies.data(), count, fields, reports.data());
    for (int k = 0; k < count; ++k)
      for (int f = 0; f < (fields ? 2 : 1); ++f) {
        const WaveReport& r = reports[f * count + k];
        if (written && r.verdict == WaveVerdict::Removed)
          amplitudes[index[k]] = std::max(amplitudes[index[k]], r.amplitude);
      }
  }
  return amplitudes;
}

int HeldFramesFor(size_t frameBytes) {
  return static_cast<int>(
      std::clamp<size_t>(kHeldFrameBytes / std::max<size_t>(frameBytes, 1), 1, kSampledFrames));
}

std::vector<FoundWave> SearchClip(FrameSampler& sampler, const VideoInfo& vi, int plane, bool fields,
                                  const std::atomic<bool>& cancel, int64_t& sampled) {
  sampled = 0;
  const std::optional<int64_t> count = sampler.FrameCount();
  if (count) {
    const int64_t total = *count;
    const int n = static_cast<int>(std::min<int64_t>(total, kSampledFrames));
    if (n == 0) return {};  // nothing to look at, and nothing to build for it
    WaveSearch search(vi, plane, fields);
    for (int i = 0; i < n; ++i) {
      StopWhenCancelled(cancel);
      const int64_t target = EvenlySpacedFrame(i, n, total);
      const PVideoFrame frame = sampler.FrameAt(target);
      if (!frame) break;
      search.Add(*frame, KeptInSample(i, n));
    }
    sampled = search.Frames();
    return search.Find(cancel);
  }
  const int n = HeldFramesFor(ComputeFrameLayout(vi).bufferSize);
  std::vector<PVideoFrame> held;
  for (int i = 0; i < n; ++i) {
    StopWhenCancelled(cancel);
    PVideoFrame frame = sampler.NextHeld();
    if (!frame) break;
    held.push_back(std::move(frame));
  }
  const int got = static_cast<int>(held.size());
  sampled = got;
  if (got == 0) return {};
  WaveSearch search(vi, plane, fields);
  for (int i = 0; i < got; ++i) search.Add(*held[i], KeptInSample(i, got));
  return search.Find(cancel);
}

}  // namespace zelkor
