// The gains of the remover on generated clips, each case with the least it must reach,
// and the clips it must leave alone to the last byte.
#include "filters/wave/wave_remover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include "filters/spectral/plane_passes.h"
#include "spectrum/workspace.h"
#include "filters/wave/wave_estimate.h"
#include "filters/wave/wave_samples.h"
#include "tests/filters/wave/wave_test_clip.h"

namespace zelkor::test {
namespace {

// The clip's frequency of each wave as the command will find it: the nearest cell of the
// spectrum, refined on every frame, the median taken.
std::vector<WaveFrequency> ClipFrequencies(WaveRemover& remover, const TestClip& clip,
                                           const std::vector<WaveFrequency>& cells) {
  std::vector<WaveFrequency> result;
  std::vector<TestPlane> frames;
  for (int i = 0; i < clip.frames; ++i) frames.push_back(RenderFrame(clip, i, true));
  if (frames[0].width == 0) return result;
  std::vector<std::vector<WaveFrequency>> perWave(cells.size());
  for (TestPlane& f : frames) {
    std::vector<WaveFrequency> refined(cells.size());
    RefinePlaneWaves(remover.Workspace(), f.View(), cells.data(), int(cells.size()), true, refined.data());
    for (size_t k = 0; k < cells.size(); ++k) perWave[k].push_back(refined[k]);
  }
  for (auto& estimates : perWave) result.push_back(MedianFrequency(estimates.data(), int(estimates.size())));
  return result;
}

WaveFrequency NearestCell(double cx, double cy) { return WaveFrequency{std::round(cx), std::round(cy)}; }

struct GainCase {
  const char* name;
  TestClip clip;
  double minGain;  // dB of luma PSNR against the clean picture, mean over the frames
};

// The case's name stands for it in test listings, which otherwise dump its bytes.
void PrintTo(const GainCase& c, std::ostream* out) { *out << c.name; }

TestClip Clip(std::vector<TestWave> waves, int bits = 8) {
  TestClip c;
  c.waves = std::move(waves);
  c.bits = bits;
  return c;
}

// Photograph-like pictures that ffmpeg makes: a zooming fractal and a moving test card,
// softened a little and with grain.
TestClip LavfiClip(const char* source, std::vector<TestWave> waves) {
  TestClip c = Clip(std::move(waves));
  c.lavfi = std::string(source) + "=size=384x288:rate=25,gblur=sigma=0.8,noise=alls=6:allf=t";
  return c;
}

// Mean PSNR gain of the remover over the clip, with the clip's frequencies estimated from
// the nearest cells.
struct Gain {
  double before = 0, after = 0;  // mean PSNR
  int written = 0;               // frames whose plane was written
  double Db() const { return after - before; }
};

Gain RemoverGain(const TestClip& clip, bool fields = false) {
  Gain g;
  WaveRemover remover;
  if (!remover.Build(clip.width, clip.height, int(clip.waves.size()))) return g;
  std::vector<WaveFrequency> cells;
  for (const TestWave& w : clip.waves)
    cells.push_back(NearestCell(w.cyclesX + w.driftX * (clip.frames - 1) / 2.0, w.cyclesY));
  const std::vector<WaveFrequency> freq = ClipFrequencies(remover, clip, cells);
  if (freq.size() != clip.waves.size()) return g;
  std::vector<WaveReport> reports(2 * freq.size());
  for (int i = 0; i < clip.frames; ++i) {
    const TestPlane clean = RenderFrame(clip, i, false);
    TestPlane plane = RenderFrame(clip, i, true);
    g.before += Psnr(plane, clean) / clip.frames;
    g.written += remover.Process(plane.View(), freq.data(), int(freq.size()), fields, reports.data());
    g.after += Psnr(plane, clean) / clip.frames;
  }
  return g;
}

// The spectral filter on 8-bit copies of the frames, window centred on `col` and the
// signed row offset of the peak, `radius` cells each way, suppressing whenever the peak
// stands above the window at all.
double SpectralGain(const TestClip& clip, int col, int rowOffset, int radius) {
  const int nx = clip.width, ny = clip.height, nxc = nx / 2 + 1;
  FilterSettings s = DefaultSettings();
  s.measure = false;
  s.peaks[0].fx = float((col + 0.5) * 100.0 / nxc);
  s.peaks[0].fy = float((200.0 * rowOffset + (rowOffset > 0 ? 100.0 : -100.0)) / ny);
  s.peaks[0].dx = float(radius * 100.0 / nxc + 1e-3);
  s.peaks[0].dy = float(radius * 200.0 / ny + 1e-3);
  s.peaks[0].sharp = 1.0f;
  SpectrumWorkspace ws;
  if (ws.Build({nx, ny, nxc}, PlannerFlag(s))) return -1e9;
  double gain = 0;
  std::vector<uint8_t> bytes(size_t(nx) * ny);
  for (int i = 0; i < clip.frames; ++i) {
    const TestPlane clean = RenderFrame(clip, i, false);
    TestPlane plane = RenderFrame(clip, i, true);
    const double before = Psnr(plane, clean);
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) bytes[size_t(y) * nx + x] = uint8_t(plane.At(x, y));
    PeakResult results[kPeakCount] = {};
    ProcessPlanarPlane(s, ws, PlaneView{bytes.data(), ny, nx, nx}, results);
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) plane.samples[size_t(y) * plane.pitch + x] = bytes[size_t(y) * nx + x];
    gain += Psnr(plane, clean) - before;
  }
  return gain / clip.frames;
}

// Off the cycle grid the spectral filter leaves the wave's leakage along the borders; the
// remover must beat its best window (found by trying them) by 6 dB.
TEST(WaveRemover, BeatsTheBestSpectralWindowOffTheGrid) {
  for (const TestWave& w : {TestWave{40.5, -30.25, 12}, TestWave{37.3, 21.7, 12}}) {
    const TestClip clip = Clip({w});
    SCOPED_TRACE(std::to_string(w.cyclesX) + " x " + std::to_string(w.cyclesY));
    double best = -1e9;
    int bestRadius = 0;
    const int rowOffset =
        int(std::lround(w.cyclesY)) < 0 ? int(std::lround(w.cyclesY)) + 1 : int(std::lround(w.cyclesY));
    for (int col : {int(std::floor(w.cyclesX)), int(std::ceil(w.cyclesX))})
      for (int radius : {1, 2, 3, 4, 6, 8, 12, 16}) {
        const double g = SpectralGain(clip, col, rowOffset, radius);
        if (g > best) best = g, bestRadius = radius;
      }
    const double ours = RemoverGain(clip).Db();
    std::printf(
        "[ compare  ] %.2f x %.2f: spectral filter, best window (radius %d) %+.2f dB; remover %+.2f dB\n",
        w.cyclesX, w.cyclesY, bestRadius, best, ours);
    EXPECT_GE(ours, best + 6.0);
  }
}

// Interference that is not there, a striped patch that moves with the picture at the very
// frequency asked for, and the periodic detail of ffmpeg's pictures (the test card's
// checkers, the fractal's edges): every frame keeps every sample.
TEST(WaveRemover, LeavesCleanClipsByteForByte) {
  TestClip striped;
  striped.stripedPatch = true;
  for (const TestClip& clip : {striped, LavfiClip("testsrc2", {}), LavfiClip("mandelbrot", {})}) {
    SCOPED_TRACE(clip.lavfi.empty() ? "striped patch" : clip.lavfi);
    WaveRemover remover;
    ASSERT_TRUE(remover.Build(clip.width, clip.height, 2));
    // As a detector would hand them over: the stripes' own peak and a frequency where
    // there is nothing, refined on the frames.
    const std::vector<WaveFrequency> asked =
        ClipFrequencies(remover, clip, {NearestCell(40.5, -30.25), NearestCell(37.3, 21.7)});
    ASSERT_EQ(asked.size(), 2u);
    for (int i = 0; i < clip.frames; ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      const TestPlane original = RenderFrame(clip, i, true);
      TestPlane plane = original;
      for (int count : {1, 2}) {
        WaveReport reports[2];
        EXPECT_FALSE(remover.Process(plane.View(), asked.data(), count, false, reports));
        EXPECT_EQ(plane.samples, original.samples);
        for (int k = 0; k < count; ++k) EXPECT_NE(reports[k].verdict, WaveVerdict::Removed) << k;
      }
    }
  }
}

// A wave that comes and goes: the frames without it keep every sample, the others gain.
TEST(WaveRemover, KeepsFramesWhereTheWaveIsAbsent) {
  TestClip clip = Clip({{40.5, -30.25, 12}});
  clip.waves[0].lastFrame = 2;
  WaveRemover remover;
  ASSERT_TRUE(remover.Build(clip.width, clip.height, 1));
  const WaveFrequency f{40.5, -30.25};
  for (int i = 0; i < clip.frames; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const TestPlane clean = RenderFrame(clip, i, false);
    const TestPlane original = RenderFrame(clip, i, true);
    TestPlane plane = original;
    WaveReport report;
    const bool written = remover.Process(plane.View(), &f, 1, false, &report);
    if (i <= 2) {
      EXPECT_TRUE(written);
      EXPECT_GE(Psnr(plane, clean) - Psnr(original, clean), 15.0);
    } else {
      EXPECT_FALSE(written) << WaveVerdictName(report.verdict);
      EXPECT_EQ(plane.samples, original.samples);
    }
  }
}

// Workers each hold their own remover: every instance, whatever the size it was built
// for, must give the same bytes, and so must a second run of the same frame.
TEST(WaveRemover, GivesTheSameBytesInEveryInstance) {
  const TestClip clip = Clip({{40.5, -30.25, 12}, {23.6, 47.3, 12}});
  const WaveFrequency f[2] = {{40.5, -30.25}, {23.6, 47.3}};
  WaveRemover first, larger;
  ASSERT_TRUE(first.Build(clip.width, clip.height, 2));
  ASSERT_TRUE(larger.Build(clip.width + 333, clip.height + 77, kMaxWaves));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    TestPlane a = RenderFrame(clip, i, true), b = a;
    WaveReport reports[2];
    ASSERT_TRUE(first.Process(a.View(), f, 2, false, reports));
    ASSERT_TRUE(larger.Process(b.View(), f, 2, false, reports));
    TestPlane again = RenderFrame(clip, i, true);
    ASSERT_TRUE(first.Process(again.View(), f, 2, false, reports));
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.samples, again.samples);
  }
}

// An 8-bit plane goes through words and back: unchanged when nothing is removed, the
// same bytes as the words when it is.
TEST(WaveRemover, CleansEightBitPlanesThroughWords) {
  const TestClip clip = Clip({{40.5, -30.25, 12}});
  const TestPlane damaged = RenderFrame(clip, 0, true);
  const int bytePitch = clip.width + 13;
  std::vector<uint8_t> bytes(size_t(bytePitch) * clip.height, 0xA5);
  for (int y = 0; y < clip.height; ++y)
    for (int x = 0; x < clip.width; ++x) bytes[size_t(y) * bytePitch + x] = uint8_t(damaged.At(x, y));
  const std::vector<uint8_t> original = bytes;
  TestPlane words(clip.width, clip.height, 8);
  WidenBytes(bytes.data(), bytePitch, words.View());
  EXPECT_EQ(words.samples, damaged.samples);
  WaveRemover remover;
  ASSERT_TRUE(remover.Build(clip.width, clip.height, 1));
  const WaveFrequency f{40.5, -30.25};
  WaveReport report;
  ASSERT_TRUE(remover.Process(words.View(), &f, 1, false, &report));
  NarrowToBytes(words.View(), bytes.data(), bytePitch);
  for (int y = 0; y < clip.height; ++y) {
    for (int x = 0; x < clip.width; ++x) ASSERT_EQ(bytes[size_t(y) * bytePitch + x], words.At(x, y));
    for (int x = clip.width; x < bytePitch; ++x) ASSERT_EQ(bytes[size_t(y) * bytePitch + x], 0xA5);
  }
  EXPECT_NE(bytes, original);
}

// Interlaced: the wave moved between the two fields. Fitting each field on its own
// removes it; one fit over the frame cannot, the two phases look like two waves.
TEST(WaveRemover, FitsEachFieldOnItsOwn) {
  TestClip clip = Clip({{40.5, -30.25, 12}});
  clip.waves[0].fieldPhase = 1.9;
  const double byFields = RemoverGain(clip, true).Db();
  const double byFrame = RemoverGain(clip, false).Db();
  std::printf("[ fields   ] fields on %+.2f dB, off %+.2f dB\n", byFields, byFrame);
  EXPECT_GE(byFields, 15.0);
  EXPECT_GT(byFields, byFrame + 6.0);
}

// 16 frames: the wave moves by 0.75 cycles over the clip and its phase rolls.
TestClip DriftingClip() {
  TestWave w{37.3, 21.7, 12.0};
  w.driftX = 0.05;
  w.phaseStep = 0.9;
  TestClip c = Clip({w});
  c.frames = 16;
  return c;
}
TestClip ChromaClip() {
  TestClip c = Clip({{20.25, -15.5, 12}});
  c.width = 192;
  c.height = 144;
  return c;
}
TestClip SizedClip(int width, int height, int frames, std::vector<TestWave> waves) {
  TestClip c = Clip(std::move(waves));
  c.width = width;
  c.height = height;
  c.frames = frames;
  return c;
}
TestWave Modulated() {
  TestWave w{40.5, -30.25, 12.0};
  w.modulationX = 0.6;
  return w;
}

class WaveGain : public ::testing::TestWithParam<GainCase> {};

TEST_P(WaveGain, ReachesItsGain) {
  const GainCase& c = GetParam();
  const Gain g = RemoverGain(c.clip);
  std::printf("[ gain     ] %-22s %6.2f -> %6.2f dB (%+.2f)\n", c.name, g.before, g.after, g.Db());
  EXPECT_EQ(g.written, c.clip.frames);
  EXPECT_GE(g.Db(), c.minGain);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaveGain,
    ::testing::Values(GainCase{"on grid 40x-30", Clip({{40, -30, 12}}), 15.0},
                      GainCase{"off grid 40.5x-30.25", Clip({{40.5, -30.25, 12}}), 15.0},
                      GainCase{"off grid 37.3x21.7", Clip({{37.3, 21.7, 12}}), 15.0},
                      GainCase{"drifting 37.3+0.05/f", DriftingClip(), 15.0},
                      GainCase{"fractal 40.5x-30.25", LavfiClip("mandelbrot", {{40.5, -30.25, 12}}), 15.0},
                      GainCase{"test card 37.3x21.7", LavfiClip("testsrc2", {{37.3, 21.7, 12}}), 15.0},
                      GainCase{"modulated across x", Clip({Modulated()}), 15.0},
                      GainCase{"two waves", Clip({{40.5, -30.25, 12}, {23.6, 47.3, 12}}), 12.0},
                      GainCase{"two close waves", Clip({{40.5, -30.25, 12}, {41.7, -29.4, 8}}), 12.0},
                      GainCase{"wave and harmonic", Clip({{20.25, -15.1, 12}, {40.5, -30.2, 6}}), 12.0},
                      GainCase{"10-bit amplitude 48", Clip({{40.5, -30.25, 48}}, 10), 15.0},
                      GainCase{"chroma-sized plane", ChromaClip(), 12.0},
                      GainCase{"odd-sized plane 181x143", SizedClip(181, 143, 4, {{20.7, -16.4, 12}}), 12.0},
                      GainCase{"1080p 60.5x-45.3", SizedClip(1920, 1080, 2, {{60.5, -45.3, 12}}), 15.0},
                      GainCase{"16-bit amplitude 3072", Clip({{37.3, 21.7, 3072}}, 16), 15.0}),
    [](const ::testing::TestParamInfo<GainCase>& info) {
      std::string s = info.param.name;
      for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return s;
    });

}  // namespace
}  // namespace zelkor::test
