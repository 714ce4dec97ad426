// The frame server's ZelkorSubtract on whole 1080p 4:2:0 frames with one luma wave, as
// `zelkor subtract` runs it per worker: the plane widened to words, refined, fitted,
// subtracted and narrowed back, with the fit of a frame ahead that tells whether the wave
// holds over the frames around. Beside BM_SpectralPass of the same run.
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

// Hands out a fresh frame holding the same picture each time, as the reader would.
class RepeatClip : public VideoOnlyClip {
 public:
  explicit RepeatClip(const VideoInfo& vi)
      : VideoOnlyClip(vi), layout_(ComputeFrameLayout(vi)), picture_(AllocateFrame(vi)) {
    for (int p = 0; p < layout_.planeCount; ++p) {
      const PlaneLayout& pl = layout_.planes[p];
      for (int y = 0; y < pl.height; ++y)
        for (int x = 0; x < pl.width; ++x) {
          double v = 110 + 40 * std::sin(x * 0.01) * std::cos(y * 0.013) + ((x * 7 + y * 13) % 5);
          if (p == 0) v += 12 * std::cos(2 * M_PI * (60.5 * x / pl.width - 45.3 * y / pl.height));
          picture_->GetWritePtr(pl.code)[static_cast<size_t>(y) * pl.pitch + x] = static_cast<uint8_t>(v);
        }
    }
  }
  PVideoFrame GetFrame(int, IScriptEnvironment*) override {
    PVideoFrame f = AllocateFrame(vi_);
    std::memcpy(f->GetWritePtr(), picture_->GetReadPtr(), layout_.bufferSize);
    return f;
  }

 private:
  FrameLayout layout_;
  PVideoFrame picture_;
};

void BM_SubtractFrame(benchmark::State& state) {
  VideoInfo vi;
  vi.width = static_cast<int>(state.range(0));
  vi.height = static_cast<int>(state.range(1));
  vi.fps_numerator = 25;
  vi.pixel_type = CS_YV12;
  ScriptEnvironment env;
  RegisterWaveSubtract(&env);
  PClip source(new RepeatClip(vi));
  PClip filter =
      env.InvokeValues(kSubtractFunction, {AVSValue(source)}, {{"waves", AVSValue("60.5:-45.3:y")}}).AsClip();
  // Frames in turn, as a run asks for them: each also works out what the fit of a frame
  // ahead accepts, which the frames after it read.
  int n = 0;
  for (auto _ : state) {
    PVideoFrame out = filter->GetFrame(n++, &env);
    benchmark::DoNotOptimize(out->GetReadPtr());
  }
  const auto* clip = dynamic_cast<const WaveSubtractClip*>(filter.get());
  if (clip->Tallies()[0].removed != clip->Tallies()[0].frames)
    state.SkipWithError("the wave was not removed");
}

double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_SubtractFrame)
    ->Args({720, 576})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(3)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);

}  // namespace
