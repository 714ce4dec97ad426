// The one lock around FFTW's planner, as the libraries use it: workspaces planned and freed
// on many threads at once while the wisdom cache imports, asks and exports, each transform
// as exact as one planned alone. Under ASan or TSan an unguarded planner call shows here as
// a double free or a race inside FFTW's tables.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "spectrum/wisdom.h"
#include "spectrum/workspace.h"
#include "tests/support/temp_dir.h"

namespace zelkor {
namespace {

// The spectrum of a fixed ramp of an nx x ny plane, through a workspace planned here.
std::vector<float> SpectrumOf(int nx, int ny) {
  SpectrumWorkspace ws;
  EXPECT_EQ(ws.Build(PlaneGeometry{nx, ny, nx / 2 + 1}, FFTW_ESTIMATE), nullptr);
  for (int i = 0; i < nx * ny; ++i) ws.Samples()[i] = static_cast<float>((i * 37) % 101);
  ws.ForwardTransform();
  return std::vector<float>(ws.Coefficients(), ws.Coefficients() + 2 * ny * (nx / 2 + 1));
}

TEST(FftwPlannerLock, WorkspacesPlannedOnManyThreadsWhileTheWisdomMovesTransformAsOnePlannedAlone) {
  const int sizes[][2] = {{64, 48}, {90, 60}, {128, 72}, {50, 34}, {160, 96}, {72, 72}};
  std::vector<std::vector<float>> alone;
  for (const auto& s : sizes) alone.push_back(SpectrumOf(s[0], s[1]));

  test_support::TempDir dir;
  const std::string wisdom = dir.Path() + "/zelkor/wisdom";
  std::atomic<bool> done{false};
  std::thread cache([&] {
    while (!done) {
      WisdomCache c(wisdom);
      WisdomHoldsTransforms(48, 64);
      c.Save();
    }
  });
  std::vector<std::thread> planners;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 6; ++t)
    planners.emplace_back([&, t] {
      for (int round = 0; round < 30; ++round) {
        const int k = (t + round) % 6;
        if (SpectrumOf(sizes[k][0], sizes[k][1]) != alone[k]) ++mismatches;
      }
    });
  for (std::thread& p : planners) p.join();
  done = true;
  cache.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace zelkor
