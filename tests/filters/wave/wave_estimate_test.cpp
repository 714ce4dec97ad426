#include "filters/wave/wave_estimate.h"
#include "filters/wave/wave_remover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/filters/wave/wave_test_clip.h"

namespace zelkor::test {
namespace {

TEST(CyclesOfCell, ReadsTheLowerHalfAsNegativeFrequencies) {
  EXPECT_EQ(CyclesOfCell(30, 40, 288).cyclesY, 30.0);
  EXPECT_EQ(CyclesOfCell(288 - 30, 40, 288).cyclesY, -30.0);
  EXPECT_EQ(CyclesOfCell(144, 40, 288).cyclesY, -144.0);
  EXPECT_EQ(CyclesOfCell(143, 40, 287).cyclesY, 143.0);
  EXPECT_EQ(CyclesOfCell(144, 40, 287).cyclesY, -143.0);
  EXPECT_EQ(CyclesOfCell(142, 7, 287).cyclesX, 7.0);
}

TEST(MedianFrequency, IgnoresAnOutlierOnEitherAxis) {
  WaveFrequency f[5] = {{40.5, -30.2}, {40.6, -30.3}, {3.0, -30.25}, {40.4, 9.0}, {40.55, -30.22}};
  const WaveFrequency m = MedianFrequency(f, 5);
  EXPECT_DOUBLE_EQ(m.cyclesX, 40.5);
  EXPECT_DOUBLE_EQ(m.cyclesY, -30.22);
}

// The picture's own content pulls the estimate by about a hundredth of a cycle; the fit's
// envelope absorbs errors many times that size.
constexpr double kTolerance = 0.02;

// From the nearest cell of the spectrum to a fiftieth of a cycle, on one frame of a
// textured picture with noise, for waves on and off the grid, steep and shallow.
TEST(RefineCoarseFrequency, FindsTheFractionalFrequencyFromTheNearestCell) {
  // On an axis the wave shares its frequencies with the streaks of the picture's
  // axis-aligned edges, which pull harder.
  struct Case {
    WaveFrequency truth;
    double tolerance;
  } cases[] = {{{40.5, -30.25}, kTolerance}, {{37.3, 21.7}, kTolerance}, {{40.0, -30.0}, kTolerance},
               {{90.7, -70.4}, kTolerance},  {{20.5, 60.5}, kTolerance}, {{24.45, 0.0}, 0.05},
               {{0.0, 55.6}, 0.05}};
  WaveWorkspace ws;
  TestClip clip;
  ASSERT_TRUE(ws.Build(clip.width, clip.height, 1, WaveOptions()));
  for (const Case& c : cases) {
    const WaveFrequency& truth = c.truth;
    SCOPED_TRACE(std::to_string(truth.cyclesX) + " x " + std::to_string(truth.cyclesY));
    clip.waves = {TestWave{truth.cyclesX, truth.cyclesY, 12.0}};
    TestPlane plane = RenderFrame(clip, 2, true);
    const WaveFrequency cell{std::round(truth.cyclesX), std::round(truth.cyclesY)};
    const WaveFrequency f = RefineCoarseFrequency(ws, plane.View(), cell);
    EXPECT_NEAR(f.cyclesX, truth.cyclesX, c.tolerance);
    EXPECT_NEAR(f.cyclesY, truth.cyclesY, c.tolerance);
  }
}

// The per-frame refinement follows a wave whose frequency drifts 0.05 cycles a frame
// while its phase rolls, over 60 frames: up to a cycle and a half from the clip's
// estimate in the middle, with no frame before it needed.
TEST(RefinePlaneWaves, FollowsADriftingWaveFromTheClipEstimate) {
  TestClip clip;
  clip.frames = 60;
  TestWave w{37.3, 21.7, 12.0};
  w.driftX = 0.05;
  w.phaseStep = 0.9;
  clip.waves = {w};
  WaveWorkspace ws;
  ASSERT_TRUE(ws.Build(clip.width, clip.height, 1, WaveOptions()));
  const WaveFrequency clipEstimate{37.3 + 0.05 * 29.5, 21.7};
  for (int i = 0; i < clip.frames; i += 4) {
    SCOPED_TRACE("frame " + std::to_string(i));
    TestPlane plane = RenderFrame(clip, i, true);
    WaveFrequency f;
    RefinePlaneWaves(ws, plane.View(), &clipEstimate, 1, false, &f);
    EXPECT_NEAR(f.cyclesX, 37.3 + 0.05 * i, kTolerance);
    EXPECT_NEAR(f.cyclesY, 21.7, kTolerance);
  }
}

// Newton steps alone converge from a start inside the window's main lobe.
TEST(RefineFrequency, ConvergesFromInsideTheMainLobe) {
  TestClip clip;
  clip.waves = {TestWave{40.5, -30.25, 12.0}};
  WaveWorkspace ws;
  ASSERT_TRUE(ws.Build(clip.width, clip.height, 1, WaveOptions()));
  TestPlane plane = RenderFrame(clip, 1, true);
  for (const WaveFrequency& start :
       {WaveFrequency{40.2, -30.0}, WaveFrequency{40.8, -30.5}, WaveFrequency{40.5, -29.9}}) {
    SCOPED_TRACE(std::to_string(start.cyclesX) + " x " + std::to_string(start.cyclesY));
    const WaveFrequency f = RefineFrequency(ws, plane.View(), start, 4);
    EXPECT_NEAR(f.cyclesX, 40.5, kTolerance);
    EXPECT_NEAR(f.cyclesY, -30.25, kTolerance);
  }
}

// Two waves 1.2 cycles apart sit inside each other's window; refined together from their
// cells (one a cell and a half off) each lands on its own frequency.
TEST(RefinePlaneWaves, SeparatesCloseWaves) {
  TestClip clip;
  clip.waves = {{40.5, -30.25, 12.0}, {41.7, -29.4, 8.0}};
  WaveWorkspace ws;
  ASSERT_TRUE(ws.Build(clip.width, clip.height, 2, WaveOptions()));
  TestPlane plane = RenderFrame(clip, 1, true);
  const WaveFrequency cells[2] = {{40, -30}, {42, -29}};
  WaveFrequency refined[2];
  RefinePlaneWaves(ws, plane.View(), cells, 2, true, refined);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE("wave " + std::to_string(k));
    EXPECT_NEAR(refined[k].cyclesX, clip.waves[k].cyclesX, kTolerance);
    EXPECT_NEAR(refined[k].cyclesY, clip.waves[k].cyclesY, kTolerance);
  }
  // Per frame, from estimates a little off, the same.
  const WaveFrequency clipEstimates[2] = {{40.6, -30.2}, {41.6, -29.5}};
  RefinePlaneWaves(ws, plane.View(), clipEstimates, 2, false, refined);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE("frame, wave " + std::to_string(k));
    EXPECT_NEAR(refined[k].cyclesX, clip.waves[k].cyclesX, kTolerance);
    EXPECT_NEAR(refined[k].cyclesY, clip.waves[k].cyclesY, kTolerance);
  }
}

// Where there is nothing to find, the refinement stays within its radius of the start;
// with no steps, or on a plane too small, it gives the start back.
TEST(RefineFrequency, StaysNearItsStart) {
  TestClip clip;
  WaveWorkspace ws;
  ASSERT_TRUE(ws.Build(clip.width, clip.height, 1, WaveOptions()));
  TestPlane plane = RenderFrame(clip, 0, false);
  const WaveFrequency start{40.5, -30.25};
  const WaveFrequency f = RefineFrequency(ws, plane.View(), start, 8);
  EXPECT_LE(std::fabs(f.cyclesX - start.cyclesX), ws.options.searchRadius);
  EXPECT_LE(std::fabs(f.cyclesY - start.cyclesY), ws.options.searchRadius);
  const WaveFrequency held = RefineFrequency(ws, plane.View(), start, 0);
  EXPECT_EQ(held.cyclesX, start.cyclesX);
  EXPECT_EQ(held.cyclesY, start.cyclesY);
  WavePlane small = plane.View();
  small.width = kMinWavePlaneSize - 1;
  const WaveFrequency unchanged = RefineCoarseFrequency(ws, small, start);
  EXPECT_EQ(unchanged.cyclesX, start.cyclesX);
  EXPECT_EQ(unchanged.cyclesY, start.cyclesY);
}

}  // namespace
}  // namespace zelkor::test
