// How far zelkor subtract's own search reaches: two waves two cycles apart are two peaks,
// each followed within its own cell, and the fit takes them together; a coarse wave of a few
// cycles, inside the low frequencies the spectral filter's search leaves out at this size, is
// looked for too. Each is removed in every frame, as well as the right --wave removes it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "tests/cli/command_runner.h"
#include "tests/cli/wave_clips.h"

namespace zelkor {
namespace {

using test_support::AddedWave;
using test_support::PlanePsnr;
using test_support::RunShell;

constexpr const char* kPan =
    "mandelbrot=size=480x360:rate=25,crop=320:240:x='20+2*n':y='10+n',scale=320:240,gblur=sigma=0.8,"
    "noise=alls=6:allf=t";
constexpr int kFrames = 32;

std::string Subtract() { return std::string(ZELKOR_COMMAND) + " subtract --no-progress"; }

TEST(SubtractReachTest, TwoWavesTwoCyclesApartAreBothRemovedInEveryFrame) {
  if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  test_support::TempDir scratch;
  auto file = [&](const std::string& name) { return scratch.File(name); };
  ASSERT_TRUE(test_support::MakeLavfiClip(kPan, "yuv420p", kFrames, file("clean.y4m")));
  AddedWave first{31.3, -12.6, 10}, second{33.3, -12.1, 8};
  first.rollCycles = 0.02;
  second.rollCycles = -0.03;
  test_support::AddWaves(file("clean.y4m"), file("dirty.y4m"), {first, second});
  const auto found = RunShell(Subtract() + " " + file("dirty.y4m") + " " + file("out.y4m") + " --log " + file("log"),
                              scratch.Path());
  ASSERT_EQ(found.status, 0) << found.err;
  std::set<int> removedFirst, removedSecond;
  std::ifstream log(file("log"));
  std::string line;
  while (std::getline(log, line)) {
    if (line.find("\"plane\":\"y\"") == std::string::npos || line.find("\"removed\"") == std::string::npos)
      continue;
    const double x = std::stod(line.substr(line.find("\"cycles_x\":") + 11));
    const int frame = std::stoi(line.substr(9));
    if (std::abs(x - first.cyclesX) < 0.5) removedFirst.insert(frame);
    if (std::abs(x - second.cyclesX) < 0.5) removedSecond.insert(frame);
  }
  EXPECT_EQ(removedFirst.size(), static_cast<size_t>(kFrames));
  EXPECT_EQ(removedSecond.size(), static_cast<size_t>(kFrames));
  const auto given = RunShell(Subtract() + " " + file("dirty.y4m") + " " + file("given.y4m") +
                                  " --wave 31.3:-12.6 --wave 33.3:-12.1",
                              scratch.Path());
  ASSERT_EQ(given.status, 0) << given.err;
  const double before = PlanePsnr(file("dirty.y4m"), file("clean.y4m"), 0);
  const double after = PlanePsnr(file("out.y4m"), file("clean.y4m"), 0);
  const double right = PlanePsnr(file("given.y4m"), file("clean.y4m"), 0);
  EXPECT_GT(after, before + 12.0);
  EXPECT_GT(after, right - 1.0);
}

// Frames of the log with a wave near cx across removed on plane y.
std::set<int> FramesRemoved(const std::string& log, double cx) {
  std::set<int> frames;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line))
    if (line.find("\"plane\":\"y\"") != std::string::npos && line.find("\"removed\"") != std::string::npos &&
        std::abs(std::stod(line.substr(line.find("\"cycles_x\":") + 11)) - cx) < 0.5)
      frames.insert(std::stoi(line.substr(9)));
  return frames;
}

TEST(SubtractReachTest, ACoarseWaveOfFourCyclesIsRemovedInEveryFrame) {
  if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  test_support::TempDir scratch;
  auto file = [&](const std::string& name) { return scratch.File(name); };
  // A soft sky-like gradient with a slow ripple of its own, 320x240: the spectral filter's
  // search leaves out 6 cells across and 4 down here.
  ASSERT_TRUE(test_support::MakeLavfiClip(
      "nullsrc=size=320x240:rate=25,geq=lum='40+150*Y/H+5*sin(X/50+N/20)':cb=110:cr='150-20*Y/H',gblur=sigma=2,"
      "noise=alls=6:allf=t",
      "yuv420p", kFrames, file("clean.y4m")));
  AddedWave coarse{4.3, -2.6, 10};
  coarse.rollCycles = 0.02;
  test_support::AddWaves(file("clean.y4m"), file("dirty.y4m"), {coarse});
  const auto found = RunShell(Subtract() + " " + file("dirty.y4m") + " " + file("out.y4m") + " --log " + file("log"),
                              scratch.Path());
  ASSERT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(FramesRemoved(file("log"), coarse.cyclesX).size(), static_cast<size_t>(kFrames));
  const auto given =
      RunShell(Subtract() + " " + file("dirty.y4m") + " " + file("given.y4m") + " --wave 4.3:-2.6", scratch.Path());
  ASSERT_EQ(given.status, 0) << given.err;
  const double after = PlanePsnr(file("out.y4m"), file("clean.y4m"), 0);
  EXPECT_GT(after, PlanePsnr(file("dirty.y4m"), file("clean.y4m"), 0) + 12.0);
  EXPECT_GT(after, PlanePsnr(file("given.y4m"), file("clean.y4m"), 0) - 1.0);
  // The same picture clean keeps every byte.
  const auto clean = RunShell(Subtract() + " " + file("clean.y4m") + " " + file("clean.out.y4m"), scratch.Path());
  ASSERT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(test_support::ReadFileBytes(file("clean.out.y4m")), test_support::ReadFileBytes(file("clean.y4m")));
}

}  // namespace
}  // namespace zelkor
