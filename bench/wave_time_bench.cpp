// ZelkorSubtract searching its own waves at 1080p 4:2:0, per frame and all counted: the
// spectra of every 2nd frame on every plane, the block's peak search and tracks, and each
// frame's fit and subtraction. One panning picture with a luma wave, and the same clean.
// Beside BM_SpectralPass and BM_SubtractFrame (the given wave) of the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "filters/wave/wave_subtract_clip.h"
#include "frameserver/environment.h"
#include "frameserver/memory_clip.h"

namespace {

using namespace zelkor;

constexpr int kClipFrames = 24;

PClip PanningClip(int width, int height, bool wave) {
  VideoInfo vi;
  vi.width = width;
  vi.height = height;
  vi.fps_numerator = 25;
  vi.fps_denominator = 1;
  vi.pixel_type = CS_YV12;
  vi.num_frames = kClipFrames;
  std::vector<FrameBytes> frames;
  for (int n = 0; n < kClipFrames; ++n) {
    FrameBytes f;
    for (int p = 0; p < 3; ++p) {
      const int w = p ? width / 2 : width, h = p ? height / 2 : height;
      std::vector<uint8_t>& plane = p == 0 ? f.y : p == 1 ? f.u : f.v;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const double X = x + 1.5 * n;
          // Grain that is not periodic: a hash of the position and the frame.
          uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                       static_cast<uint32_t>(n) * 83492791u;
          h = (h ^ (h >> 13)) * 0x5bd1e995u;
          double v = 110 + 40 * std::sin(X * 0.01) * std::cos(y * 0.013) + static_cast<double>((h >> 24) % 5);
          if (p == 0 && wave) v += 12 * std::cos(2 * M_PI * (60.5 * x / w - 45.3 * y / h));
          plane.push_back(static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)));
        }
    }
    frames.push_back(std::move(f));
  }
  return MakeMemoryClip(vi, frames);
}

void BM_SearchedFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const bool wave = state.range(2) != 0;
  ScriptEnvironment env;
  RegisterWaveSubtract(&env);
  PClip source = PanningClip(width, height, wave);
  PClip filter =
      env.InvokeValues(kSubtractFunction, {AVSValue(source)}, {{"search", AVSValue(true)}}).AsClip();
  int n = 0;
  for (auto _ : state) {
    PVideoFrame out = filter->GetFrame(n, &env);
    benchmark::DoNotOptimize(out->GetReadPtr());
    // The clip starts over every kClipFrames frames, and with it the search: each frame
    // pays its share of the spectra and of its block's search.
    n = (n + 1) % kClipFrames;
  }
}

double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_SearchedFrame)
    ->ArgNames({"w", "h", "wave"})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4 * kClipFrames)
    ->Repetitions(3)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);

}  // namespace
