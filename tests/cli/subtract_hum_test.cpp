// zelkor subtract on hum bars that ffmpeg adds to a moving picture: found and reported (on
// stderr, in --log and in --removed),
// the same bytes from a file, a pipe, joined --frames chunks and any -j, --hum off and a
// given hum as asked, analyze's line for it, and a --wave that is a hum bar refused with a
// pointer to --hum; a hum that stops taken out of its own frames only; light that sweeps
// the scene left as it came.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/cli/command_runner.h"
#include "tests/cli/wave_clips.h"

namespace zelkor {
namespace {

using test_support::PlaneBytes;
using test_support::PlanePsnr;
using test_support::ReadFileBytes;
using test_support::RunShell;

// A slow pan over a still fractal, with noise in every frame; 96 frames so that the hum
// rolls through more than one window.
constexpr const char* kPan =
    "mandelbrot=size=640x360:rate=25,trim=end_frame=1,loop=loop=96:size=1,setpts=N/25/TB,"
    "crop=w=400:h=240:x='n*1.5':y=60,scale=256x192,gblur=sigma=1,noise=alls=6:allf=t";
constexpr int kFrames = 96;

std::string Subtract() { return std::string(ZELKOR_COMMAND) + " subtract --no-progress"; }

// The pixels of a grey PNG darker than the paper's light grid: the ink of its drawing.
long InkOf(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return -1;
  image.format = PNG_FORMAT_GRAY;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return -1;
  return static_cast<long>(std::count_if(pixels.begin(), pixels.end(), [](png_byte v) { return v < 200; }));
}

class SubtractHumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    clean_ = File("clean.y4m");
    ASSERT_TRUE(test_support::MakeLavfiClip(kPan, "yuv420p", kFrames, clean_));
    hummed_ = File("hummed.y4m");
    // 14 levels, 1.7 cycles over the height, rolling down 0.035 cycles a frame.
    ASSERT_EQ(Run("ffmpeg -nostdin -v error -y -i " + clean_ +
                  " -vf \"geq=lum='lum(X,Y)+14*cos(2*PI*(1.7*Y/H-0.035*N)+1)':cb='cb(X,Y)':cr='cr(X,Y)'\" "
                  "-pix_fmt yuv420p -f yuv4mpegpipe " +
                  hummed_)
                  .status,
              0);
  }
  std::string File(const std::string& name) const { return scratch_.File(name); }
  test_support::RunResult Run(const std::string& arguments) { return RunShell(arguments, scratch_.Path()); }

  test_support::TempDir scratch_;
  std::string clean_, hummed_;
};

TEST_F(SubtractHumTest, FindsReportsAndRemovesTheHumTheSameWayFromEveryInput) {
  const auto one = Run(Subtract() + " -j 1 " + hummed_ + " " + File("one.y4m"));
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_NE(one.err.find("hum y 1.70 cycles, rolling 0.035 a frame, amplitude 1"), std::string::npos)
      << one.err;
  EXPECT_GE(PlanePsnr(clean_, File("one.y4m"), 0) - PlanePsnr(clean_, hummed_, 0), 15.0);
  // Chroma carries no hum and keeps every byte.
  EXPECT_EQ(PlanePsnr(hummed_, File("one.y4m"), 1), INFINITY);

  // --log holds a line per frame and plane where the hum was taken out; --removed shows the
  // hum as well as the waves: the input less the output, which is not mid-grey here.
  ASSERT_EQ(Run(Subtract() + " --log " + File("log.jsonl") + " --removed " + File("removed.y4m") + " " +
                hummed_ + " /dev/null")
                .status,
            0);
  for (int f : {0, kFrames - 1}) {
    SCOPED_TRACE(f);
    const std::string removed = PlaneBytes(File("removed.y4m"), f, 0);
    const std::string in = PlaneBytes(hummed_, f, 0), out = PlaneBytes(File("one.y4m"), f, 0);
    ASSERT_EQ(removed.size(), in.size());
    bool grey = true, matches = true;
    for (size_t i = 0; i < removed.size(); ++i) {
      grey = grey && static_cast<uint8_t>(removed[i]) == 128;
      const int expected = static_cast<uint8_t>(in[i]) - static_cast<uint8_t>(out[i]) + 128;
      matches = matches && static_cast<uint8_t>(removed[i]) == std::clamp(expected, 0, 255);
    }
    EXPECT_TRUE(matches);
    EXPECT_FALSE(grey);
  }
  const std::string log = ReadFileBytes(File("log.jsonl"));
  // The clip's first frame already: the window holds only the frames after it.
  const std::string first = "{\"frame\":0,\"plane\":\"y\",\"hum_cycles\":";
  const size_t at = log.find(first);
  ASSERT_NE(at, std::string::npos) << log.substr(0, 400);
  EXPECT_NEAR(std::stod(log.substr(at + first.size(), 6)), 1.7, 0.05) << log.substr(0, 400);
  EXPECT_NE(log.find("\"region\":\"rows\",\"verdict\":\"removed\"}"), std::string::npos);

  const std::string whole = ReadFileBytes(File("one.y4m"));
  ASSERT_EQ(Run(Subtract() + " -j 4 " + hummed_ + " " + File("four.y4m")).status, 0);
  EXPECT_TRUE(ReadFileBytes(File("four.y4m")) == whole);
  ASSERT_EQ(Run("cat " + hummed_ + " | " + Subtract() + " -j 3 - - > " + File("pipe.y4m")).status, 0);
  EXPECT_TRUE(ReadFileBytes(File("pipe.y4m")) == whole);
  ASSERT_EQ(Run(Subtract() + " --frames 0:40 " + hummed_ + " " + File("a.y4m")).status, 0);
  ASSERT_EQ(Run(Subtract() + " --frames 41: " + hummed_ + " " + File("b.y4m")).status, 0);
  const std::string b = ReadFileBytes(File("b.y4m"));
  EXPECT_TRUE(ReadFileBytes(File("a.y4m")) + b.substr(b.find('\n') + 1) == whole);
}

// A hum that stops half way (the same bars, gone from frame 48 on): the frames that carry it
// are cleaned, and those a few frames past its end come out as with --hum off, not with a
// band the window's fit would paint into them.
// The timeline showed the waves alone: a clip whose interference is hum drew an empty one.
TEST_F(SubtractHumTest, TheTimelineDrawsTheHum) {
  ASSERT_EQ(Run(Subtract() + " " + hummed_ + " /dev/null --timeline " + File("hum.png")).status, 0);
  ASSERT_EQ(Run(Subtract() + " --hum off " + hummed_ + " /dev/null --timeline " + File("off.png")).status, 0);
  const long hum = InkOf(File("hum.png")), off = InkOf(File("off.png"));
  ASSERT_GE(off, 0);
  // Its legend and its lines over the frames, in the amplitude and the cycles-down panels.
  EXPECT_GT(hum, off + 2 * kFrames) << hum << " against " << off;
}

TEST_F(SubtractHumTest, AHumThatStopsIsNotPaintedIntoTheFramesAfterIt) {
  constexpr int kStop = 48;
  const std::string stops = File("stops.y4m");
  ASSERT_EQ(Run("ffmpeg -nostdin -v error -y -i " + clean_ + " -vf \"geq=lum='lum(X,Y)+if(lt(N," +
                std::to_string(kStop) +
                "),14*cos(2*PI*(1.7*Y/H-0.035*N)+1),0)':cb='cb(X,Y)':cr='cr(X,Y)'\" "
                "-pix_fmt yuv420p -f yuv4mpegpipe " +
                stops)
                .status,
            0);
  const auto on = Run(Subtract() + " " + stops + " " + File("on.y4m"));
  ASSERT_EQ(on.status, 0) << on.err;
  ASSERT_EQ(Run(Subtract() + " --hum off " + stops + " " + File("off.y4m")).status, 0);
  auto psnr = [](const std::string& a, const std::string& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
      const double d = static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i]);
      sum += d * d;
    }
    return sum > 0.0 ? 10.0 * std::log10(255.0 * 255.0 * a.size() / sum) : INFINITY;
  };
  for (int f : {8, 24, kStop - 1}) {
    SCOPED_TRACE(f);
    const std::string clean = PlaneBytes(clean_, f, 0);
    EXPECT_GE(psnr(clean, PlaneBytes(File("on.y4m"), f, 0)) - psnr(clean, PlaneBytes(stops, f, 0)), 8.0);
  }
  for (int f = kStop + 4; f < kFrames; ++f) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(PlaneBytes(File("on.y4m"), f, 0) == PlaneBytes(File("off.y4m"), f, 0));
  }
}

TEST_F(SubtractHumTest, AnalyzeGivesTheLineThatRemovesIt) {
  ASSERT_EQ(Run(std::string(ZELKOR_COMMAND) + " analyze " + hummed_ + " > " + File("hummed.txt")).status, 0);
  const std::string out = ReadFileBytes(File("hummed.txt"));
  EXPECT_NE(out.find("Hum bars: 1.7"), std::string::npos) << out;
  EXPECT_NE(out.find("zelkor subtract " + hummed_ + " OUTPUT --hum 1.7"), std::string::npos) << out;
  ASSERT_EQ(Run(std::string(ZELKOR_COMMAND) + " analyze " + clean_ + " > " + File("clean.txt")).status, 0);
  EXPECT_EQ(ReadFileBytes(File("clean.txt")).find("Hum bars"), std::string::npos);
}

TEST_F(SubtractHumTest, OffGivenAndMistakenAsAsked) {
  const auto off = Run(Subtract() + " --hum off " + hummed_ + " " + File("off.y4m"));
  ASSERT_EQ(off.status, 0) << off.err;
  EXPECT_EQ(off.err.find("hum y"), std::string::npos) << off.err;
  EXPECT_TRUE(ReadFileBytes(File("off.y4m")) == ReadFileBytes(hummed_));

  const auto given = Run(Subtract() + " --hum 1.7:0.035 " + hummed_ + " " + File("given.y4m"));
  ASSERT_EQ(given.status, 0) << given.err;
  EXPECT_NE(given.err.find("hum y 1.70 cycles"), std::string::npos) << given.err;

  struct Case {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"--hum 7", "zelkor: --hum 7: the cycles over the height must lie between 0.5 and 4"},
      {"--hum loud", "zelkor: --hum loud: not off, auto or CYCLES[:RATE]"},
      {"--wave 0:1.5",
       "zelkor: --wave 0:1.5: a band constant along each row is a hum bar, which a wave "
       "cannot fit; give it with --hum 1.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto r = Run(Subtract() + " " + c.arguments + " " + hummed_ + " " + File("refused.y4m"));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(access(File("refused.y4m").c_str(), F_OK), -1);
  }
}

// A soft light sweeping diagonally over a panned picture, as a gain on luma and chroma:
// slower over the height than any hum bar, its fit was refined below the bands a hum can
// be and taken out of 16 frames as "hum y 0.40 cycles".
TEST(SubtractLightTest, ASlowDiagonalSweepOfLightIsPicture) {
  if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const test_support::TempDir scratch;
  const std::string dir = scratch.Path(), clip = scratch.File("light.y4m"), out = scratch.File("out.y4m");
  const std::string light = "(0.7+0.3*cos(2*PI*(0.6*X/W+0.4*Y/H-N/50)))";
  const std::string picture =
      "mandelbrot=size=960x540:rate=25,trim=end_frame=1,loop=loop=48:size=1,setpts=N/25/TB,scale=1920:1080,"
      "crop=w=1440:h=1080:x='n*3.3':y='60+n*0.7',scale=720:576,gblur=sigma=0.8,noise=alls=6:allf=t,"
      "geq=lum='lum(X,Y)*" + light + "':cb='128+(cb(X,Y)-128)*" + light + "':cr='128+(cr(X,Y)-128)*" + light + "'";
  ASSERT_TRUE(test_support::MakeLavfiClip(picture, "yuv420p", 48, clip));
  const test_support::RunResult r = RunShell(Subtract() + " " + clip + " " + out, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("hum y"), std::string::npos) << r.err;
  EXPECT_TRUE(ReadFileBytes(out) == ReadFileBytes(clip)) << r.err;
}

}  // namespace
}  // namespace zelkor
