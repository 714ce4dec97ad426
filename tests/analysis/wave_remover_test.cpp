// The gains of the remover on generated clips, each case with the least it must reach,
// and the clips it must leave alone to the last byte.
#include "analysis/wave_remover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/wave_estimate.h"
#include "wave_test_clip.h"

namespace zelkor::test {
namespace {

// The clip's frequency of each wave as the command will find it: the nearest cell of the
// spectrum, refined on every frame, the median taken.
std::vector<WaveFrequency> ClipFrequencies(WaveRemover& remover, const TestClip& clip,
                                           const std::vector<WaveFrequency>& cells) {
  std::vector<WaveFrequency> result;
  std::vector<TestPlane> frames;
  for (int i = 0; i < clip.frames; ++i) frames.push_back(RenderFrame(clip, i, true));
  for (const WaveFrequency& cell : cells) {
    std::vector<WaveFrequency> perFrame;
    for (TestPlane& f : frames)
      perFrame.push_back(RefineCoarseFrequency(remover.Workspace(), f.View(), cell));
    result.push_back(MedianFrequency(perFrame.data(), int(perFrame.size())));
  }
  return result;
}

WaveFrequency NearestCell(double cx, double cy) { return WaveFrequency{std::round(cx), std::round(cy)}; }

struct GainCase {
  const char* name;
  TestClip clip;
  double minGain;  // dB of luma PSNR against the clean picture, mean over the frames
};

TestClip Clip(std::vector<TestWave> waves, int bits = 8) {
  TestClip c;
  c.waves = std::move(waves);
  c.bits = bits;
  return c;
}

class WaveGain : public ::testing::TestWithParam<GainCase> {};

TEST_P(WaveGain, ReachesItsGain) {
  const GainCase& g = GetParam();
  WaveRemover remover;
  ASSERT_TRUE(remover.Build(g.clip.width, g.clip.height, int(g.clip.waves.size())));
  std::vector<WaveFrequency> cells;
  for (const TestWave& w : g.clip.waves) cells.push_back(NearestCell(w.cyclesX + w.driftX * (g.clip.frames - 1) / 2.0, w.cyclesY));
  const std::vector<WaveFrequency> freq = ClipFrequencies(remover, g.clip, cells);
  double before = 0, after = 0;
  std::vector<WaveReport> reports(freq.size());
  for (int i = 0; i < g.clip.frames; ++i) {
    const TestPlane clean = RenderFrame(g.clip, i, false);
    TestPlane plane = RenderFrame(g.clip, i, true);
    before += Psnr(plane, clean);
    EXPECT_TRUE(remover.Process(plane.View(), freq.data(), int(freq.size()), false, reports.data()))
        << "frame " << i << ": " << WaveVerdictName(reports[0].verdict);
    after += Psnr(plane, clean);
  }
  before /= g.clip.frames;
  after /= g.clip.frames;
  std::printf("[ gain     ] %-22s %6.2f -> %6.2f dB (%+.2f)\n", g.name, before, after, after - before);
  EXPECT_GE(after - before, g.minGain);
}

TestWave Drifting() {
  TestWave w{37.3, 21.7, 12.0};
  w.driftX = 0.05;
  w.phaseStep = 0.9;
  return w;
}
TestWave Modulated() {
  TestWave w{40.5, -30.25, 12.0};
  w.modulationX = 0.6;
  return w;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaveGain,
    ::testing::Values(GainCase{"on grid 40x-30", Clip({{40, -30, 12}}), 15.0},
                      GainCase{"off grid 40.5x-30.25", Clip({{40.5, -30.25, 12}}), 15.0},
                      GainCase{"off grid 37.3x21.7", Clip({{37.3, 21.7, 12}}), 15.0},
                      GainCase{"drifting 37.3+0.05/f", Clip({Drifting()}), 15.0},
                      GainCase{"modulated across x", Clip({Modulated()}), 15.0},
                      GainCase{"two waves", Clip({{40.5, -30.25, 12}, {23.6, 47.3, 12}}), 12.0},
                      GainCase{"10-bit amplitude 48", Clip({{40.5, -30.25, 48}}, 10), 15.0}),
    [](const ::testing::TestParamInfo<GainCase>& info) {
      std::string s = info.param.name;
      for (char& c : s) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return s;
    });

}  // namespace
}  // namespace zelkor::test
