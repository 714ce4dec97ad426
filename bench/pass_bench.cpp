// The per-frame pass beside the bare FFT work of the same size and planner flag, so each
// figure reads as a ratio to its floor.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "filters/spectral/plane_passes.h"
#include "spectrum/workspace.h"

namespace {

using zelkor::FilterSettings;
using zelkor::PeakResult;
using zelkor::PlaneView;
using zelkor::SpectrumWorkspace;

enum class Mode { Rewrite, Untouched, Display };

// A luma plane with soft content and one strong interference in the default window.
std::vector<uint8_t> MakePlane(int width, int height, int pitch) {
  // The padding beyond each row's width keeps the zeros from this allocation.
  std::vector<uint8_t> plane(static_cast<size_t>(pitch) * height);
  // Whole cycles across and down, so the wave falls on one spectrum cell: 720x576 gives cx = 361 /
  // 10 = 36 and cy = -(576 / 20) = -28.
  const int cx = (width / 2 + 1) / 10, cy = -(height / 20);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The sum stays within 100 - 40 - 12 = 48 and 100 + 40 + 12 = 152, so the cast to a byte
      // drops the fraction but cannot overflow.
      const double v = 100 + 40 * std::sin(x * 0.01) * std::cos(y * 0.013) +
                       12 * std::cos(2 * M_PI * (double(cx) * x / width + double(cy) * y / height));
      plane[static_cast<size_t>(y) * pitch + x] = static_cast<uint8_t>(v);
    }
  return plane;
}

FilterSettings SettingsFor(Mode mode) {
  FilterSettings s = zelkor::DefaultSettings();
  s.measure = true;
  // A threshold no real sharpness reaches: the peak is still searched for but not suppressed,
  // which is why main sets this mode against a forward transform alone.
  if (mode == Mode::Untouched) s.peaks[0].sharp = 1e30f;
  if (mode == Mode::Display) s.show = zelkor::ShowMode::FrameSpectrum;
  return s;
}

void BM_PlanarPass(benchmark::State& state, Mode mode) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  // Rounds the width up to a multiple of 64 and adds 64 more, so rows are never contiguous: 720
  // becomes 768 + 64 = 832, and 1920 becomes 1984.
  const int pitch = (width + 63) / 64 * 64 + 64;
  const FilterSettings settings = SettingsFor(mode);
  SpectrumWorkspace ws;
  // Plans are made here, before the timed loop, so planning cost stays out of the figure.
  if (const char* failure = ws.Build({width, height, width / 2 + 1}, zelkor::PlannerFlag(settings))) {
    state.SkipWithError(failure);
    return;
  }
  const std::vector<uint8_t> source = MakePlane(width, height, pitch);
  std::vector<uint8_t> plane = source;
  PeakResult results[4] = {};
  for (auto _ : state) {
    // The pass writes into the plane it reads, so the plane is restored for each iteration, with
    // the clock stopped to leave the copy out.
    state.PauseTiming();
    plane = source;  // every frame starts from the same damaged plane
    state.ResumeTiming();
    zelkor::ProcessPlanarPlane(settings, ws, PlaneView{plane.data(), height, width, pitch}, results);
    benchmark::DoNotOptimize(plane.data());
  }
  // Taken from the last iteration; every iteration gets the same input.
  state.counters["sharpness"] = results[0].sharpness;
}

// Times the transforms alone; withInverse chooses between the forward and inverse pair and the
// forward transform by itself.
void BM_FftFloor(benchmark::State& state, bool withInverse, unsigned flag) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const int nxc = width / 2 + 1;
  float* real = static_cast<float*>(fftwf_malloc(sizeof(float) * width * height));
  fftwf_complex* spectrum = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * nxc * height));
  fftwf_plan forward = fftwf_plan_dft_r2c_2d(height, width, real, spectrum, flag);
  fftwf_plan inverse = fftwf_plan_dft_c2r_2d(height, width, spectrum, real, flag);
  // Filled only after planning, because FFTW_MEASURE overwrites the arrays while it tries out
  // plans.
  for (int i = 0; i < width * height; ++i) real[i] = static_cast<float>(i % 251);
  for (auto _ : state) {
    fftwf_execute(forward);
    // This inverse destroys its input spectrum, so the forward transform must refill it each time.
    if (withInverse) fftwf_execute(inverse);
    benchmark::DoNotOptimize(real);
  }
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(inverse);
  fftwf_free(real);
  fftwf_free(spectrum);
}

// Needs at least one value; the repetitions set in SIZES supply five.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The fastest of several repetitions is the figure least disturbed by other work.
#define SIZES                             \
  ->Args({720, 576})                      \
      ->Args({1920, 1080})                \
      ->Unit(benchmark::kMillisecond)     \
      ->MinTime(0.5)                      \
      ->Repetitions(5)                    \
      ->ComputeStatistics("min", Fastest) \
      ->ReportAggregatesOnly(true)
BENCHMARK_CAPTURE(BM_PlanarPass, rewrite, Mode::Rewrite) SIZES;
BENCHMARK_CAPTURE(BM_PlanarPass, untouched, Mode::Untouched) SIZES;
BENCHMARK_CAPTURE(BM_PlanarPass, show1, Mode::Display) SIZES;
// These floors match the passes as main pairs them: both transforms for rewrite, forward alone for
// untouched, both with estimated plans for show1.
BENCHMARK_CAPTURE(BM_FftFloor, r2c_c2r_measure, true, FFTW_MEASURE) SIZES;
BENCHMARK_CAPTURE(BM_FftFloor, r2c_measure, false, FFTW_MEASURE) SIZES;
BENCHMARK_CAPTURE(BM_FftFloor, r2c_c2r_estimate, true, FFTW_ESTIMATE) SIZES;

// The ratios are measured apart from the table: the pass and its floor run in turn, many
// times, and the fastest run of each counts, so load from other work on the machine
// shifts both alike.
struct FloorPlans {
  // Makes both plans whether or not the inverse is timed; the caller picks which to execute.
  FloorPlans(int width, int height, unsigned flag) {
    const int nxc = width / 2 + 1;
    real = static_cast<float*>(fftwf_malloc(sizeof(float) * width * height));
    spectrum = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * nxc * height));
    forward = fftwf_plan_dft_r2c_2d(height, width, real, spectrum, flag);
    inverse = fftwf_plan_dft_c2r_2d(height, width, spectrum, real, flag);
    for (int i = 0; i < width * height; ++i) real[i] = static_cast<float>(i % 251);
  }
  ~FloorPlans() {
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(real);
    fftwf_free(spectrum);
  }
  float* real;
  fftwf_complex* spectrum;
  fftwf_plan forward, inverse;
};

// Wall time of a single call, on a clock that system time changes do not move.
template <class F>
double Seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Divides the fastest pass by the fastest floor, so the two minima may come from different rounds.
// A target of 0 means none is printed.
void PrintRatio(const char* label, Mode mode, bool floorInverse, int width, int height, double target) {
  const FilterSettings settings = SettingsFor(mode);
  const unsigned flag = zelkor::PlannerFlag(settings);
  const int pitch = (width + 63) / 64 * 64 + 64;
  SpectrumWorkspace ws;
  // Any message from Build means failure, and this ratio is then left out of the output.
  if (ws.Build({width, height, width / 2 + 1}, flag)) return;
  // Uses the same planner flag as the workspace, so that plan quality does not skew the ratio.
  FloorPlans floor(width, height, flag);
  const std::vector<uint8_t> source = MakePlane(width, height, pitch);
  std::vector<uint8_t> plane = source;
  PeakResult results[4] = {};
  double bestPass = 1e9, bestFloor = 1e9;
  for (int round = 0; round < 60; ++round) {
    // Restored outside the timed call, as the pass changes the plane.
    plane = source;
    bestPass = std::min(
        bestPass, Seconds([&] {
          zelkor::ProcessPlanarPlane(settings, ws, PlaneView{plane.data(), height, width, pitch}, results);
        }));
    bestFloor = std::min(bestFloor, Seconds([&] {
                           fftwf_execute(floor.forward);
                           if (floorInverse) fftwf_execute(floor.inverse);
                         }));
  }
  // A pass of 11.5 ms over a floor of 10 ms prints 1.150. The target's text is cut to four
  // characters, so 1.150000 reads 1.15.
  std::printf("  %-9s %4dx%-4d %7.2f ms / floor %7.2f ms = %.3f%s\n", label, width, height, bestPass * 1e3,
              bestFloor * 1e3, bestPass / bestFloor,
              target > 0 ? (" (target " + std::to_string(target).substr(0, 4) + ")").c_str() : "");
}

}  // namespace

// Runs the benchmark table first, then the ratios, which are printed whichever benchmarks the
// command line selected. Targets are for reading only: missing one does not change the exit code.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf(
      "\nEach pass as a ratio to the bare FFT work of its size and planner flag\n"
      "(fastest of 60 alternating runs; the floor of show=1 is r2c + c2r, estimated):\n");
  for (const auto& size : {std::pair<int, int>{720, 576}, {1920, 1080}}) {
    PrintRatio("rewrite", Mode::Rewrite, true, size.first, size.second, 1.15);
    PrintRatio("untouched", Mode::Untouched, false, size.first, size.second, 1.25);
    PrintRatio("show=1", Mode::Display, true, size.first, size.second, 0.0);
  }
  return 0;
}
