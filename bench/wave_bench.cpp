// The wave remover's per-frame work (refine, fit, accept, subtract) on a luma plane with
// one off-grid wave, beside the spectral filter's pass on the same picture in the same
// run, so the figure reads as a ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "filters/spectral/plane_passes.h"
#include "spectrum/workspace.h"
#include "filters/wave/wave_estimate.h"
#include "filters/wave/wave_remover.h"

namespace {

using zelkor::WaveFrequency;
using zelkor::WavePlane;
using zelkor::WaveRemover;
using zelkor::WaveReport;

constexpr double kCyclesX = 60.5, kCyclesY = -45.3;
// The second wave of the two-wave figure.
constexpr double kSecondX = 131.7, kSecondY = 80.4;

// Soft content, a little texture, and the wave; a regional wave fills a band from 15 to
// 45 % of the height with soft edges. The content moves `pan` samples to the right (the
// wave stays where it is).
std::vector<uint8_t> MakePlane(int width, int height, int pitch, int waves, bool regional, int pan = 0) {
  std::vector<uint8_t> plane(static_cast<size_t>(pitch) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double region =
          regional ? std::clamp((0.15 * height - std::fabs(y - 0.3 * height)) / (0.04 * height), 0.0, 1.0)
                   : 1.0;
      const int u = x - pan;
      const double v =
          110 + 40 * std::sin(u * 0.01) * std::cos(y * 0.013) + (((u * 7 + y * 13) % 5 + 5) % 5) +
          12 * region * std::cos(2 * M_PI * (kCyclesX * x / width + kCyclesY * y / height)) +
          (waves > 1 ? 8 * std::cos(2 * M_PI * (kSecondX * x / width + kSecondY * y / height)) : 0.0);
      plane[static_cast<size_t>(y) * pitch + x] = static_cast<uint8_t>(v);
    }
  return plane;
}

struct Bench {
  Bench(int width, int height, int waves = 1, bool regional = false)
      : width(width), height(height), pitch((width + 63) / 64 * 64 + 64), waves(waves), regional(regional) {
    bytes = MakePlane(width, height, pitch, waves, regional);
    words.resize(bytes.size());
    // Frames two before and two after, in a pan of two samples a frame.
    for (int i = 0; i < 2; ++i) {
      const std::vector<uint8_t> near = MakePlane(width, height, pitch, waves, regional, i == 0 ? -4 : 4);
      nearWords[i].assign(near.begin(), near.end());
      nearPlanes[i] = WavePlane{nearWords[i].data(), width, height, pitch, 8};
    }
    zelkor::WaveOptions options;
    options.regions = regional;
    remover.Build(width, height, waves, options);
    Widen();
    const WaveFrequency cells[2] = {{61, -45}, {132, 80}};
    zelkor::RefinePlaneWaves(remover.Workspace(), View(), cells, waves, true, clip);
    settings = zelkor::DefaultSettings();
    settings.measure = true;
    const int nxc = width / 2 + 1;
    settings.peaks[0] =
        zelkor::PeakSpec{float(60.5 * 100 / nxc), float(-45.3 * 200 / height), 2.0f, 2.0f, 2.0f};
    spectral.Build({width, height, nxc}, zelkor::PlannerFlag(settings));
    spectralPlane = bytes;
  }
  // The remover works on 16-bit words; the caller widens 8-bit planes as they come.
  void Widen() { std::copy(bytes.begin(), bytes.end(), words.begin()); }
  WavePlane View() { return WavePlane{words.data(), width, height, pitch, 8}; }
  bool RemoveWave() {
    Widen();
    WaveReport reports[2];
    const zelkor::WaveNeighbours neighbours{nearPlanes, nearOffsets, regional ? 2 : 0};
    const bool written = remover.Process(View(), clip, waves, false, reports, neighbours);
    return written && reports[0].region.removed == regional;
  }
  void SpectralPass() {
    spectralPlane = bytes;
    zelkor::PeakResult results[zelkor::kPeakCount] = {};
    zelkor::ProcessPlanarPlane(settings, spectral,
                               zelkor::PlaneView{spectralPlane.data(), height, width, pitch}, results);
  }
  int width, height, pitch, waves;
  bool regional;
  std::vector<uint8_t> bytes, spectralPlane;
  std::vector<uint16_t> words, nearWords[2];
  WavePlane nearPlanes[2];
  const int nearOffsets[2] = {-2, 2};
  WaveRemover remover;
  WaveFrequency clip[2];
  zelkor::FilterSettings settings;
  zelkor::SpectrumWorkspace spectral;
};

void BM_WaveRemover(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  bool written = false;
  for (auto _ : state) written = b.RemoveWave();
  if (!written) state.SkipWithError("the wave was not removed");
}

// A wave in part of the picture: the tile map, the envelope and the tapered subtraction.
void BM_WaveRemoverRegional(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 1, true);
  bool written = false;
  for (auto _ : state) written = b.RemoveWave();
  if (!written) state.SkipWithError("the wave was not removed in its region");
}

void BM_SpectralPass(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    b.SpectralPass();
    benchmark::DoNotOptimize(b.spectralPlane.data());
  }
}

double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define SIZES                             \
  ->Args({720, 576})                      \
      ->Args({1920, 1080})                \
      ->Unit(benchmark::kMillisecond)     \
      ->MinTime(0.5)                      \
      ->Repetitions(3)                    \
      ->ComputeStatistics("min", Fastest) \
      ->ReportAggregatesOnly(true)
BENCHMARK(BM_WaveRemover) SIZES;
BENCHMARK(BM_WaveRemoverRegional) SIZES;
BENCHMARK(BM_SpectralPass) SIZES;

template <class F>
double Seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both in turn, many times, the fastest of each counting, so that other load on the
// machine shifts both alike. Widening the bytes is counted with the remover.
void PrintRatio(int width, int height, int waves, bool regional = false) {
  Bench b(width, height, waves, regional);
  double bestWave = 1e9, bestSpectral = 1e9;
  bool removed = true;
  for (int round = 0; round < 40; ++round) {
    bestWave = std::min(bestWave, Seconds([&] { removed = b.RemoveWave() && removed; }));
    bestSpectral = std::min(bestSpectral, Seconds([&] { b.SpectralPass(); }));
  }
  std::printf("  %4dx%-4d %d wave%s%s %7.2f ms / spectral pass %7.2f ms = %.3f%s\n", width, height, waves,
              waves > 1 ? "s" : " ", regional ? " in a region" : "", bestWave * 1e3, bestSpectral * 1e3,
              bestWave / bestSpectral,
              waves == 1 && width == 1920 ? (regional ? " (target 2)" : " (target 1.5)") : "");
  if (!removed) std::printf("  (the waves were not removed on every run: the figure does not count)\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf(
      "\nThe wave remover (per-frame refinement, fit, tile check, subtraction) as a ratio to\n"
      "the spectral filter's rewriting pass with one peak (fastest of 40 alternating runs):\n");
  for (int waves : {1, 2}) {
    PrintRatio(720, 576, waves);
    PrintRatio(1920, 1080, waves);
  }
  PrintRatio(720, 576, 1, true);
  PrintRatio(1920, 1080, 1, true);
  return 0;
}
