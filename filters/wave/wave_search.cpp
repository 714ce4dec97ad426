/*
 * Samples frames of a clip and gathers the waves found in each searched plane. SearchClip chooses
 * the frames, by position when the count is known and otherwise from the start of the stream, and
 * feeds them to WaveSearch::Add, which widens or reduces each plane as needed and passes it to
 * that plane's finder. Find is called after the last Add and joins the finders' results.
 * MeasureWaves stands apart: it runs the remover on a copy of one frame to read off amplitudes.
 */
#include "filters/wave/wave_search.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>

#include "engine/failure.h"
#include "filters/wave/search_budget.h"
#include "filters/wave/wave_remover.h"
#include "filters/wave/wave_samples.h"
#include "frameserver/even_sample.h"
#include "frameserver/format_text.h"

namespace zelkor {

namespace {

void StopWhenCancelled(const std::atomic<bool>& cancel) {
  if (cancel.load())
    throw Failure(FailureKind::kInterrupted, "interrupted while looking for waves; nothing was written");
}

}  // namespace

// With 32 frames and 8 kept, the integer rounding gives positions 0, 4, 9, 13, 18, 22, 27 and 31.
// The same n must be used for the whole sample, or the kept positions shift from one call to the
// next.
bool KeptInSample(int i, int n) {
  if (n <= kKeptFrames) return true;
  // Positions round(j (n - 1) / (kept - 1)), j = 0 .. kept - 1: both ends and evenly between.
  for (int j = 0; j < kKeptFrames; ++j)
    if (i == (j * (n - 1) + (kKeptFrames - 1) / 2) / (kKeptFrames - 1)) return true;
  return false;
}

namespace {

// The rounded mean of each factor x factor block of a plane (the blocks at the right and
// bottom edges as far as the plane goes).
template <typename Sample>
void Reduce(const uint8_t* base, ptrdiff_t pitch, int width, int height, int factor, uint16_t* out) {
  // Rounds up so that a partial block still gives a sample: 10 columns reduced by 3 give 4, the
  // last from a single column.
  const int outWidth = (width + factor - 1) / factor, outHeight = (height + factor - 1) / factor;
  for (int oy = 0; oy < outHeight; ++oy)
    for (int ox = 0; ox < outWidth; ++ox) {
      uint64_t sum = 0, count = 0;
      for (int y = oy * factor; y < std::min(height, (oy + 1) * factor); ++y) {
        const Sample* row = reinterpret_cast<const Sample*>(base + static_cast<ptrdiff_t>(y) * pitch);
        for (int x = ox * factor; x < std::min(width, (ox + 1) * factor); ++x, ++count) sum += row[x];
      }
      // Divides by the samples really summed, so edge blocks are not darkened. Adding half the
      // count rounds to nearest: a sum of 7 over 4 samples gives (7 + 2) / 4 = 2.
      out[static_cast<size_t>(oy) * outWidth + ox] = static_cast<uint16_t>((sum + count / 2) / count);
    }
}

}  // namespace

WaveSearch::WaveSearch(const VideoInfo& vi, int plane, bool fields, ReportLine say)
    : layout_(ComputeFrameLayout(vi)), say_(std::move(say)) {
  for (int p = 0; p < layout_.planeCount; ++p)
    if (plane < 0 || plane == p) planes_.push_back(p);
  std::vector<SearchPlane> sizes;
  for (int p : planes_) sizes.push_back({layout_.planes[p].width, layout_.planes[p].height});
  // One factor serves all searched planes, so it is worked out from their sizes together before
  // any finder is built.
  factor_ = SearchReduction(sizes, kKeptFrames);
  saidAboveRange_.assign(planes_.size(), false);
  if (factor_ > 1 && say_) {
    // Despite its name this is the first searched plane, which is a chroma plane when only that
    // one was asked for. The cycle limit in the message is half the reduced width: 1920 columns
    // reduced by 2 leave 960, so fewer than 480 cycles.
    const PlaneLayout& luma = layout_.planes[planes_[0]];
    say_(FormatText(
        "the wave search looks at the planes reduced %d times (%dx%d to %dx%d), to stay within %llu MiB; "
        "it finds waves of fewer than %d cycles across, and each is refined on the whole frames",
        factor_, luma.width, luma.height, (luma.width + factor_ - 1) / factor_,
        (luma.height + factor_ - 1) / factor_, static_cast<unsigned long long>(kSearchBudgetBytes >> 20),
        luma.width / factor_ / 2));
  }
  try {
    for (int p : planes_)
      finders_.push_back(std::make_unique<ClipWaveFinder>((layout_.planes[p].width + factor_ - 1) / factor_,
                                                          (layout_.planes[p].height + factor_ - 1) / factor_,
                                                          layout_.format.bitsPerSample, fields));
  } catch (const std::runtime_error& e) {
    throw Failure(FailureKind::kRuntime, std::string("the wave search: ") + e.what());
  }
  // One buffer, sized for plane 0, is refilled for each plane in turn. It stays empty when samples
  // are already 16-bit words and nothing is reduced, as Add then hands over the frame's own
  // memory.
  if (layout_.format.BytesPerSample() == 1 || factor_ > 1)
    words_.resize(static_cast<size_t>((layout_.planes[0].width + factor_ - 1) / factor_) *
                  ((layout_.planes[0].height + factor_ - 1) / factor_));
}

void WaveSearch::Add(const VideoFrame& frame, bool keep) {
  for (size_t i = 0; i < planes_.size(); ++i) {
    const PlaneLayout& pl = layout_.planes[planes_[i]];
    const uint8_t* base = frame.GetReadPtr(pl.code);
    const int bits = layout_.format.bitsPerSample;
    if (layout_.format.BytesPerSample() != 1) {
      // Only read: the finder copies what it keeps.
      const WavePlane words{const_cast<uint16_t*>(reinterpret_cast<const uint16_t*>(base)), pl.width,
                            pl.height, pl.pitch / 2, bits};
      // Samples beyond the range would make up waves; the clip leaves such planes alone.
      if (HasSamplesAboveRange(words)) {
        // The message goes out once for each plane, but the range test is repeated on every frame,
        // so later frames within range are still searched.
        if (!saidAboveRange_[i] && say_)
          say_(FormatText(
              "warning: plane %s holds samples above %d, the largest of %d bits: where it does, it is "
              "neither searched nor changed (first in search frame %lld)",
              WavePlaneName(planes_[i]), (1 << bits) - 1, bits, static_cast<long long>(frames_)));
        saidAboveRange_[i] = true;
        // This plane's finder gets nothing for the frame, not even when it was to be kept; the
        // other planes go on.
        continue;
      }
      if (factor_ == 1) {
        finders_[i]->Add(words, keep);
        continue;
      }
    }
    const int width = (pl.width + factor_ - 1) / factor_, height = (pl.height + factor_ - 1) / factor_;
    const WavePlane words{words_.data(), width, height, width, bits};
    if (factor_ == 1)
      WidenBytes(base, pl.pitch, words);
    else if (layout_.format.BytesPerSample() == 1)
      Reduce<uint8_t>(base, pl.pitch, pl.width, pl.height, factor_, words_.data());
    else
      Reduce<uint16_t>(base, pl.pitch, pl.width, pl.height, factor_, words_.data());
    finders_[i]->Add(words, keep);
  }
  // Counts frames offered, including those where a plane was skipped, so the warning's frame
  // number is the position in the sample.
  ++frames_;
}

std::vector<FoundWave> WaveSearch::Find(const std::atomic<bool>& cancel) {
  std::vector<FoundWave> found;
  for (size_t i = 0; i < planes_.size(); ++i) {
    // Checked between planes only; a finder that has started runs to its end before a cancel is
    // seen.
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
  // A failed Build gives zeros for all waves, the same answer as for waves the remover leaves
  // alone.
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
    // index maps this plane's waves back to their places in the caller's list. A plane with more
    // waves than the remover was built for is not measured and its entries stay 0.
    if (index.empty() || index.size() > static_cast<size_t>(kMaxWaves)) continue;
    const PlaneLayout& pl = layout.planes[p];
    // Process subtracts in place, so it works on this copy and the caller's frame keeps its
    // samples.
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
    if (HasSamplesAboveRange(copy)) continue;
    const int count = static_cast<int>(index.size());
    std::vector<WaveReport> reports(2 * static_cast<size_t>(count));
    const bool written = remover.Process(copy, frequencies.data(), count, fields, reports.data());
    for (int k = 0; k < count; ++k)
      for (int f = 0; f < (fields ? 2 : 1); ++f) {
        // Reports lie field by field: with 3 waves, wave 2 of the odd rows is entry 1 * 3 + 2 = 5.
        // The larger amplitude of the two fields is kept.
        const WaveReport& r = reports[f * count + k];
        if (written && r.verdict == WaveVerdict::Removed)
          amplitudes[index[k]] = std::max(amplitudes[index[k]], r.amplitude);
      }
  }
  return amplitudes;
}

int HeldFramesFor(size_t frameBytes) {
  // A frame of 20,000,000 bytes allows 13 in the 256 MiB budget. A frame larger than the budget
  // would give 0 and is raised to 1, small frames stop at 32, and a size of 0 is taken as 1 to
  // avoid dividing by it.
  return static_cast<int>(
      std::clamp<size_t>(kHeldFrameBytes / std::max<size_t>(frameBytes, 1), 1, kSampledFrames));
}

std::vector<FoundWave> SearchClip(FrameSampler& sampler, const VideoInfo& vi, int plane, bool fields,
                                  const std::atomic<bool>& cancel, int64_t& sampled, const ReportLine& say) {
  sampled = 0;
  const std::optional<int64_t> count = sampler.FrameCount();
  if (count) {
    const int64_t total = *count;
    const int n = static_cast<int>(std::min<int64_t>(total, kSampledFrames));
    if (n == 0) return {};  // nothing to look at, and nothing to build for it
    WaveSearch search(vi, plane, fields, say);
    for (int i = 0; i < n; ++i) {
      StopWhenCancelled(cancel);
      const int64_t target = EvenlySpacedFrame(i, n, total);
      const PVideoFrame frame = sampler.FrameAt(target);
      // A missing frame ends the sampling early. The frames added so far are still searched, and
      // sampled reports their number rather than n.
      if (!frame) break;
      search.Add(*frame, KeptInSample(i, n));
    }
    sampled = search.Frames();
    return search.Find(cancel);
  }
  const int n = HeldFramesFor(ComputeFrameLayout(vi).bufferSize);
  // The frames are held first because a stream may end before n, and KeptInSample needs the final
  // count to spread the kept ones. A stream that ends after 5 frames has all 5 kept.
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
  WaveSearch search(vi, plane, fields, say);
  for (int i = 0; i < got; ++i) search.Add(*held[i], KeptInSample(i, got));
  return search.Find(cancel);
}

}  // namespace zelkor
