/*
 * Sets how many frames to hold, then looks for waves in them one plane at a time. Each plane gets
 * its own finder, which is fed every held frame in order before it is asked for its waves. Samples
 * reach it as 16-bit words, so 8-bit planes are widened first.
 */
#include "gst/subtract_search.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "filters/wave/wave_samples.h"

namespace zelkor {

namespace {

// Both ends of the sample and evenly between are kept for the refinement and the trial fit.
bool Kept(int i, int n) {
  if (n <= kSearchKept) return true;
  // With 32 frames this keeps 0, 4, 9, 13, 18, 22, 27 and 31.
  for (int j = 0; j < kSearchKept; ++j)
    if (i == (j * (n - 1) + (kSearchKept - 1) / 2) / (kSearchKept - 1)) return true;
  return false;
}

}  // namespace

int SearchFramesFor(const VideoInfo& vi) {
  const size_t frameBytes = ComputeFrameLayout(vi).bufferSize;
  // The floor of 4 outranks the byte budget: 100 MiB frames give 2, raised to 4.
  return static_cast<int>(
      std::clamp<size_t>(kSearchBytes / std::max<size_t>(frameBytes, 1), 4, kSearchFrames));
}

std::vector<FoundWave> FindWaves(const std::vector<PVideoFrame>& frames, const VideoInfo& vi, int plane,
                                 bool fields) {
  const FrameLayout layout = ComputeFrameLayout(vi);
  const int bits = layout.format.bitsPerSample;
  std::vector<FoundWave> found;
  std::vector<uint16_t> words;
  for (int p = 0; p < layout.planeCount; ++p) {
    // An index at or past planeCount matches nothing, leaving the result empty.
    if (plane >= 0 && plane != p) continue;
    const PlaneLayout& pl = layout.planes[p];
    ClipWaveFinder finder(pl.width, pl.height, bits, fields);
    const int n = static_cast<int>(frames.size());
    for (int i = 0; i < n; ++i) {
      const uint8_t* base = frames[i]->GetReadPtr(pl.code);
      if (layout.format.BytesPerSample() == 1) {
        words.resize(static_cast<size_t>(pl.width) * pl.height);
        const WavePlane widened{words.data(), pl.width, pl.height, pl.width, 8};
        WidenBytes(base, pl.pitch, widened);
        finder.Add(widened, Kept(i, n));
      } else {
        // Only read: the finder copies what it keeps.
        const WavePlane samples{const_cast<uint16_t*>(reinterpret_cast<const uint16_t*>(base)), pl.width,
                                pl.height, pl.pitch / 2, bits};
        finder.Add(samples, Kept(i, n));
      }
    }
    // Waves carry the plane's index p, not its PLANAR_ code.
    for (const ClipWave& w : finder.Find()) found.push_back(FoundWave{PlaneWave{p, w.frequency}, w});
  }
  return found;
}

}  // namespace zelkor
