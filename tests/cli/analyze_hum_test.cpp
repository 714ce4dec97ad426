// analyze on hum bars and on what it tells zelkor subtract: the hum's rate per frame of the
// clip on a file longer than analyze's sample, the same from a pipe, and one line of
// subtract options that is whole in every case (waves and hum together, nothing when
// nothing is found) and removes what the default run removes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <string>

#include "tests/cli/command_runner.h"
#include "tests/cli/wave_clips.h"

namespace zelkor {
namespace {

using test_support::PlanePsnr;
using test_support::ReadFileBytes;
using test_support::RunShell;

// A slow pan over a still fractal with grain; small, so that long clips stay quick.
std::string Pan(int frames) {
  return "mandelbrot=size=640x360:rate=25,trim=end_frame=1,loop=loop=" + std::to_string(frames) +
         ":size=1,setpts=N/25/TB,crop=w=400:h=240:x='n*0.5':y=60,"
         "scale=160x96,gblur=sigma=1,noise=alls=6:allf=t";
}

// Additive hum of 14 levels, 1.7 cycles over the height, rolling 0.030 cycles a frame.
constexpr const char* kHum = "geq=lum='lum(X,Y)+14*cos(2*PI*(1.7*Y/H-0.030*N)+1)':cb='cb(X,Y)':cr='cr(X,Y)'";

class AnalyzeHumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  }
  std::string File(const std::string& name) const { return scratch_.File(name); }
  test_support::RunResult Run(const std::string& line) { return RunShell(line, scratch_.Path()); }
  // The clean pan of that length, and a copy with the hum when asked.
  void MakeClips(int frames, bool hum, const std::string& clean, const std::string& hummed) {
    ASSERT_TRUE(test_support::MakeLavfiClip(Pan(frames), "yuv420p", frames, clean));
    if (!hum) return;
    ASSERT_EQ(Run("ffmpeg -nostdin -v error -y -i " + clean + " -vf \"" + kHum +
                  "\" -pix_fmt yuv420p -f yuv4mpegpipe " + hummed)
                  .status,
              0);
  }
  // analyze's report (or, with --subtract-options, its one line).
  std::string Analyze(const std::string& arguments) {
    const auto r = Run(std::string(ZELKOR_COMMAND) + " analyze " + arguments + " > " + File("report.txt"));
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadFileBytes(File("report.txt"));
  }
  std::string Subtract() const { return std::string(ZELKOR_COMMAND) + " subtract --no-progress "; }

  test_support::TempDir scratch_;
};

// The rate of the hum in the report's "rolling R a frame".
double RateIn(const std::string& report) {
  const size_t at = report.find("rolling ");
  return at == std::string::npos ? -1.0 : std::atof(report.c_str() + at + 8);
}

TEST_F(AnalyzeHumTest, TheRateOfALongFileIsPerFrameAndItsLineGivesWhatTheDefaultGives) {
  // 420 frames: analyze's averaged spectrum takes 300 of them, 1.4 frames apart.
  const std::string clean = File("clean.y4m"), hummed = File("hummed.y4m");
  MakeClips(420, true, clean, hummed);
  const std::string file = Analyze(hummed);
  EXPECT_NEAR(RateIn(file), 0.030, 0.002) << file;
  for (const std::string& stream : {"- < " + hummed, "- < <(cat " + hummed + ")"}) {
    SCOPED_TRACE(stream);
    const std::string report = Analyze(stream);
    EXPECT_NEAR(RateIn(report), 0.030, 0.002) << report;
  }

  const std::string options = Analyze(hummed + " --subtract-options");
  ASSERT_EQ(options.rfind("--hum 1.7", 0), 0u) << options;
  ASSERT_EQ(Run(Subtract() + hummed + " " + File("suggested.y4m") + " " + options).status, 0);
  ASSERT_EQ(Run(Subtract() + hummed + " " + File("default.y4m")).status, 0);
  const double suggested = PlanePsnr(clean, File("suggested.y4m"), 0);
  const double byDefault = PlanePsnr(clean, File("default.y4m"), 0);
  EXPECT_GE(suggested, byDefault - 0.2) << options;
  EXPECT_GE(byDefault - PlanePsnr(clean, hummed, 0), 15.0);
}

TEST_F(AnalyzeHumTest, TheSubtractLineIsWholeInEveryCase) {
  constexpr int kFrames = 96;
  MakeClips(kFrames, true, File("clean.y4m"), File("hum.y4m"));
  test_support::AddWaves(File("clean.y4m"), File("wave.y4m"), {{40.5, -30.25, 12}});
  test_support::AddWaves(File("hum.y4m"), File("both.y4m"), {{40.5, -30.25, 12}});
  // On V, beside a wave on the analyzed plane: its cycles as subtract measured them.
  test_support::AddWaves(File("wave.y4m"), File("planes.y4m"), {{20.3, 14.6, 12, 2}});
  struct Case {
    const char* name;
    const char* input;
    const char* options;  // the whole line; for the V wave its cycles are read back (below)
  } cases[] = {
      {"nothing", "clean.y4m", ""},
      {"hum alone", "hum.y4m", "--hum 1.7:0.03\n"},
      {"a wave alone", "wave.y4m", "--wave 40.5:-30.25\n"},
      {"a wave and hum", "both.y4m", "--wave 40.5:-30.25 --hum 1.7:0.03\n"},
      {"waves on two planes", "planes.y4m", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = File(c.input);
    const std::string report = Analyze(input);
    const std::string options = Analyze(input + " --subtract-options");
    if (std::string(c.name) == "waves on two planes") {
      // The V wave as subtract measured it: near 20.3:14.6, to the second decimal.
      double x = 0, y = 0;
      char end = 0;
      EXPECT_EQ(std::sscanf(options.c_str(), "--wave 40.5:-30.25 --wave %lf:%lf:v%c", &x, &y, &end), 3) << options;
      EXPECT_NEAR(x, 20.3, 0.1) << options;
      EXPECT_NEAR(y, 14.6, 0.1) << options;
      EXPECT_EQ(end, '\n') << options;
    } else {
      EXPECT_EQ(options, c.options);
    }
    // The report's line holds the same options.
    if (options.empty())
      EXPECT_EQ(report.find("zelkor subtract " + input + " OUTPUT"), std::string::npos) << report;
    else
      EXPECT_NE(report.find("\nzelkor subtract " + input + " OUTPUT " + options), std::string::npos)
          << report;
    // As the help shows it: the options in the line of a run.
    const auto run = Run(Subtract() + input + " " + File("out.y4m") + " $(cat " + File("report.txt") + ")");
    EXPECT_EQ(run.status, 0) << run.err;
  }
}

}  // namespace
}  // namespace zelkor
