// zelkor subtract's search on a clip that went through a real codec, as almost every tape
// has: x264's motion compensation carries the wave along with the picture between intra
// frames, and a slow pan turns the picture's phase at the wave's frequency nearly as fast as
// the wave rolls on its own. The wave is still interference: it is removed in every frame,
// as well as the right --wave removes it, and the clean clip through the same codec comes
// back byte for byte. The log says why the search left each peak it did not offer to the fit.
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
using test_support::ReadFileBytes;
using test_support::RunShell;

// Half a sample a frame across and a fifth down: the picture drawn at twice the size,
// moved by whole samples and scaled down, so that it moves between samples as a camera's does.
constexpr const char* kSlowPan =
    "mandelbrot=size=800x640:rate=25,crop=720:576:x='20+n':y='10+0.4*n',scale=360:288,gblur=sigma=0.6,"
    "noise=alls=6:allf=t";
constexpr int kFrames = 48;

std::string Subtract() { return std::string(ZELKOR_COMMAND) + " subtract --no-progress"; }

bool HaveX264() {
  return std::system("ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libx264") == 0;
}

// Frames of the log with the wave near (cx, cy) removed on plane y.
std::set<int> FramesRemoved(const std::string& log, double cx, double cy) {
  std::ifstream in(log);
  std::set<int> frames;
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("\"plane\":\"y\"") == std::string::npos ||
        line.find("\"verdict\":\"removed\"") == std::string::npos)
      continue;
    const double x = std::stod(line.substr(line.find("\"cycles_x\":") + 11));
    const double y = std::stod(line.substr(line.find("\"cycles_y\":") + 11));
    if (std::abs(x - cx) < 0.5 && std::abs(y - cy) < 0.5) frames.insert(std::stoi(line.substr(9)));
  }
  return frames;
}

TEST(SubtractCodecTest, AWaveCarriedThroughX264IsRemovedInEveryFrameAndACleanClipKeepsItsBytes) {
  if (!test_support::HaveFfmpeg() || !HaveX264()) GTEST_SKIP() << "ffmpeg with libx264 is not installed";
  test_support::TempDir scratch;
  auto file = [&](const std::string& name) { return scratch.File(name); };
  auto run = [&](const std::string& command) { return RunShell(command, scratch.Path()); };
  ASSERT_TRUE(test_support::MakeLavfiClip(kSlowPan, "yuv420p", kFrames, file("clean.y4m")));
  // The picture turns by about 0.028 cycles a frame at the wave; the wave rolls by 0.015.
  AddedWave wave{20.2, -9.3, 10};
  wave.rollCycles = 0.015;
  test_support::AddWaves(file("clean.y4m"), file("dirty.y4m"), {wave});
  // x264 with its default GOP and B-frames, decoded back.
  for (const std::string name : {"clean", "dirty"}) {
    const auto coded = run("ffmpeg -v error -y -i " + file(name + ".y4m") +
                           " -c:v libx264 -crf 22 -preset fast " + file(name + ".mkv") + " && ffmpeg -v error -y -i " +
                           file(name + ".mkv") + " -f yuv4mpegpipe " + file(name + ".x264.y4m"));
    ASSERT_EQ(coded.status, 0) << coded.err;
  }
  const auto found = run(Subtract() + " " + file("dirty.x264.y4m") + " " + file("out.y4m") + " --log " + file("log"));
  ASSERT_EQ(found.status, 0) << found.err;
  const std::set<int> removed = FramesRemoved(file("log"), 20.2, -9.3);
  for (int f = 0; f < kFrames; ++f) EXPECT_TRUE(removed.count(f)) << "the wave is left in frame " << f;
  const auto given =
      run(Subtract() + " " + file("dirty.x264.y4m") + " " + file("given.y4m") + " --wave 20.2:-9.3");
  ASSERT_EQ(given.status, 0) << given.err;
  const double before = PlanePsnr(file("dirty.x264.y4m"), file("clean.x264.y4m"), 0);
  const double after = PlanePsnr(file("out.y4m"), file("clean.x264.y4m"), 0);
  const double right = PlanePsnr(file("given.y4m"), file("clean.x264.y4m"), 0);
  EXPECT_GT(after, before + 4.0);
  EXPECT_GT(after, right - 1.0);
  // The clean clip through the same codec: nothing is found, every byte comes back.
  const auto clean = run(Subtract() + " " + file("clean.x264.y4m") + " " + file("clean.out.y4m"));
  ASSERT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(ReadFileBytes(file("clean.out.y4m")), ReadFileBytes(file("clean.x264.y4m")));
}

// A brick lattice panned 3 samples a frame across and 1 down, through x264: its peaks turn
// with the picture, and the log says so on every frame, for each peak the search left,
// while every byte comes back.
TEST(SubtractCodecTest, TheLogSaysWhyTheSearchLeftEachPeakOfAMovingLattice) {
  if (!test_support::HaveFfmpeg() || !HaveX264()) GTEST_SKIP() << "ffmpeg with libx264 is not installed";
  test_support::TempDir scratch;
  auto file = [&](const std::string& name) { return scratch.File(name); };
  const std::string lattice =
      "nullsrc=size=400x300:rate=25,geq=lum='128+40*(lt(mod(Y,24),3)+lt(mod(X+12*mod(floor(Y/24),2),48),3))-20+"
      "10*sin(X/37)':cb=128:cr=128,crop=320:240:x='40+3*n':y='30+n',gblur=sigma=0.8,noise=alls=6:allf=t,"
      "format=yuv420p";
  const auto coded = RunShell("ffmpeg -v error -y -f lavfi -i \"" + lattice +
                                  "\" -frames:v 24 -c:v libx264 -crf 22 -preset fast " + file("lattice.mkv") +
                                  " && ffmpeg -v error -y -i " + file("lattice.mkv") + " -f yuv4mpegpipe " +
                                  file("lattice.y4m"),
                              scratch.Path());
  ASSERT_EQ(coded.status, 0) << coded.err;
  const auto r = RunShell(Subtract() + " " + file("lattice.y4m") + " " + file("out.y4m") + " --log " + file("log"),
                          scratch.Path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(file("out.y4m")), ReadFileBytes(file("lattice.y4m")));
  std::ifstream log(file("log"));
  std::set<int> framesWithTurning;
  std::string line;
  while (std::getline(log, line)) {
    EXPECT_EQ(line.find("\"verdict\":\"removed\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"reason\":"), std::string::npos) << line;
    if (line.find("\"reason\":\"turns with the picture\"") != std::string::npos)
      framesWithTurning.insert(std::stoi(line.substr(9)));
  }
  EXPECT_EQ(framesWithTurning.size(), 24u);
}

}  // namespace
}  // namespace zelkor
