// The hum remover's cost per frame on 1080p 4:2:0 (and 720x576), as a worker of `zelkor
// subtract` pays it once the window is running: one new frame summarised, every plane's
// estimate from the window's summaries, the correction of the plane where the hum is (and
// the frame copy the filter needs to write it). BM_HumNothing is the same on a clip
// without hum (the estimate, no correction); compare both with BM_PlanarPass/rewrite of
// zelkor_bench at the same size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "filters/wave/wave_subtract_clip.h"
#include "frameserver/environment.h"
#include "core/frame.h"
#include "core/video_only_clip.h"

namespace {

using namespace zelkor;

// Eight frames in turn: a textured picture with noise and, when asked, a hum rolling an
// eighth of a cycle a frame, which repeats every eight frames.
class RollingClip : public VideoOnlyClip {
 public:
  RollingClip(const VideoInfo& vi, bool hum) : VideoOnlyClip(vi) {
    const FrameLayout layout = ComputeFrameLayout(vi);
    uint32_t state = 1;
    for (int n = 0; n < 8; ++n) {
      PVideoFrame f = AllocateFrame(vi);
      for (int p = 0; p < layout.planeCount; ++p) {
        const PlaneLayout& pl = layout.planes[p];
        for (int y = 0; y < pl.height; ++y) {
          const double band =
              hum && p == 0 ? 14 * std::cos(2 * M_PI * (1.7 * y / pl.height - 0.125 * n)) : 0.0;
          uint8_t* row = f->GetWritePtr(pl.code) + static_cast<size_t>(y) * pl.pitch;
          for (int x = 0; x < pl.width; ++x) {
            state = state * 1664525u + 1013904223u;
            const double v = 110 + 40 * std::sin(x * 0.01) * std::cos(y * 0.013) + (state >> 29) + band;
            row[x] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
          }
        }
      }
      frames_.push_back(f);
    }
  }
  PVideoFrame GetFrame(int n, IScriptEnvironment*) override { return frames_[n % 8]; }

 private:
  std::vector<PVideoFrame> frames_;
};

void HumFrames(benchmark::State& state, bool hum) {
  VideoInfo vi;
  vi.width = static_cast<int>(state.range(0));
  vi.height = static_cast<int>(state.range(1));
  vi.fps_numerator = 25;
  vi.fps_denominator = 1;
  vi.num_frames = 1 << 30;
  vi.pixel_type = CS_YV12;
  ScriptEnvironment env;
  RegisterWaveSubtract(&env);
  PClip source(new RollingClip(vi, hum));
  PClip filter =
      env.InvokeValues(kSubtractFunction, {AVSValue(source)}, {{"hum", AVSValue("auto")}}).AsClip();
  int n = 0;
  // The window fills first; from then on each frame adds one summary.
  for (; n < kHumWindow; ++n) filter->GetFrame(n, &env);
  for (auto _ : state) {
    PVideoFrame out = filter->GetFrame(n++, &env);
    benchmark::DoNotOptimize(out->GetReadPtr());
  }
  const HumTally* t = dynamic_cast<const WaveSubtractClip*>(filter.get())->HumTallyOf(0);
  if (hum ? t->removed != t->frames : t->removed != 0) state.SkipWithError("the hum was not found as it is");
}

void BM_HumRemoved(benchmark::State& state) { HumFrames(state, true); }
void BM_HumNothing(benchmark::State& state) { HumFrames(state, false); }

double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_HumRemoved)
    ->Args({720, 576})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(3)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_HumNothing)
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(3)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);

}  // namespace
