/*
 * Tries the wave remover on a copy of a frame and reports the amplitude it took for each wave.
 * MeasureWaves gathers the waves plane by plane, runs the remover on 16-bit scratch samples so
 * that the frame is only read, and lets WaveRemovedBy turn the reports into amplitudes.
 * KeptInSample stands apart and picks evenly spread positions.
 */
#include "filters/wave/wave_measure.h"

#include <algorithm>

#include "filters/wave/wave_remover.h"
#include "filters/wave/wave_samples.h"

namespace zelkor {

// Integer arithmetic does the rounding: n = 10 keeps 0, 1, 3, 4, 5, 6, 8 and 9.
bool KeptInSample(int i, int n) {
  if (n <= kKeptFrames) return true;
  // Positions round(j (n - 1) / (kept - 1)), j = 0 .. kept - 1: both ends and evenly between.
  for (int j = 0; j < kKeptFrames; ++j)
    if (i == (j * (n - 1) + (kKeptFrames - 1) / 2) / (kKeptFrames - 1)) return true;
  return false;
}

std::vector<double> MeasureWaves(const VideoFrame& frame, const VideoInfo& vi,
                                 const std::vector<PlaneWave>& waves, bool fields) {
  const FrameLayout layout = ComputeFrameLayout(vi);
  // Zero stays for waves whose plane is skipped below, and for all of them if the remover cannot
  // be built.
  std::vector<double> amplitudes(waves.size(), 0.0);
  WaveRemover remover;
  if (!remover.Build(layout.planes[0].width, layout.planes[0].height, kMaxWaves)) return amplitudes;
  // Sized for plane 0 and reused, so no later plane may be larger.
  std::vector<uint16_t> words(static_cast<size_t>(layout.planes[0].width) * layout.planes[0].height);
  for (int p = 0; p < layout.planeCount; ++p) {
    // Maps a wave's place among this plane's waves back to its place in the caller's list.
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
        // The pitch counts bytes, so the row offset is applied before the cast.
        const uint16_t* row = reinterpret_cast<const uint16_t*>(base + static_cast<ptrdiff_t>(y) * pl.pitch);
        std::copy(row, row + pl.width, words.begin() + static_cast<ptrdiff_t>(y) * pl.width);
      }
    }
    if (HasSamplesAboveRange(copy)) continue;
    const int count = static_cast<int>(index.size());
    // Room for two fields, though one fit fills only the first half.
    std::vector<WaveReport> reports(2 * static_cast<size_t>(count));
    const bool written = remover.Process(copy, frequencies.data(), count, fields, reports.data());
    for (int k = 0; k < count; ++k)
      WaveRemovedBy(reports.data(), count, k, fields, written, amplitudes[index[k]]);
  }
  return amplitudes;
}

// With count 3, wave 1 has its reports at 1 and 4. The amplitude is reset first, so it is 0
// whenever the result is false.
bool WaveRemovedBy(const WaveReport* reports, int count, int k, bool fields, bool written,
                   double& amplitude) {
  bool removed = false;
  amplitude = 0.0;
  for (int f = 0; f < (fields ? 2 : 1); ++f) {
    const WaveReport& r = reports[f * count + k];
    if (written && r.verdict == WaveVerdict::Removed) {
      removed = true;
      amplitude = std::max(amplitude, r.amplitude);
    }
  }
  return removed;
}

}  // namespace zelkor
