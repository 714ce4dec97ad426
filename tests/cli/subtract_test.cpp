// zelkor subtract on generated clips: the gains it must reach, the bytes it must keep, and
// the --wave mistakes it must refuse before any output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/cli/command_runner.h"
#include "tests/cli/wave_clips.h"

namespace zelkor {
namespace {

using test_support::AddedWave;
using test_support::PlanePsnr;
using test_support::ReadFileBytes;
using test_support::RunShell;

// Textured moving pictures with noise, 384x288 like the library's clips.
constexpr const char* kFractal = "mandelbrot=size=384x288:rate=25,gblur=sigma=0.8,noise=alls=6:allf=t";
constexpr const char* kTestCard = "testsrc2=size=384x288:rate=25,gblur=sigma=0.8,noise=alls=6:allf=t";
// Clip length that the tests' own numbers lean on: the chunks 0:2 and 3: split it into three and
// five frames, frame 3 is the one sampled for untouched planes, the truncation cases expect a
// failure in frame 7, the last one, and frame 99 lies past the end. Change it and those have to
// follow.
constexpr int kFrames = 8;

// Start of each subtract command line here. Progress is switched off because the tests search
// stderr for messages.
std::string Subtract() { return std::string(ZELKOR_COMMAND) + " subtract --no-progress"; }

// Runs whole command lines on generated clips and judges them by exit status, stderr and the bytes
// of the files. googletest builds a new fixture object for each test, so each has its own scratch_
// and names such as out.y4m can't clash between tests. Within one test they are reused from case
// to case and overwritten. A skip in SetUp keeps the test body from running.
class SubtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  }
  std::string File(const std::string& name) const { return scratch_.File(name); }
  // The clean clip of a graph and format, and the same with the waves.
  std::string Clean(const char* graph, const std::string& pixFmt, const std::string& extra = "") {
    // The name is a key made of the pixel format and a hash of graph and extra options, so a
    // second request within a test reuses the clip. The frame count isn't part of the key, since
    // this helper makes clips of kFrames only; a test that needs another length calls
    // MakeLavfiClip itself.
    const std::string path = File(pixFmt + std::to_string(std::hash<std::string>()(graph + extra)) + ".y4m");
    if (access(path.c_str(), F_OK) != 0) {
      // EXPECT and not ASSERT, because the ASSERT macros return without a value and can't be used
      // in a function that returns a string. After a failure the path is still returned, and the
      // steps that read it go on.
      EXPECT_TRUE(test_support::MakeLavfiClip(graph, pixFmt, kFrames, path, extra));
    }
    return path;
  }
  // Writes the waves into a second file and leaves the clean one as the reference for PlanePsnr.
  // Calling it again with the same name replaces the earlier damaged clip.
  std::string Damaged(const std::string& clean, const std::vector<AddedWave>& waves,
                      const std::string& name) {
    test_support::AddWaves(clean, File(name), waves);
    return File(name);
  }
  // The argument is a whole shell line, so pipes and redirections can be used in it.
  test_support::RunResult Run(const std::string& arguments) { return RunShell(arguments, scratch_.Path()); }

  test_support::TempDir scratch_;
};

TEST_F(SubtractTest, RemovesRealInterferenceWithItsMinimumGain) {
  struct Case {
    const char* name;
    const char* graph;
    const char* pixFmt;
    // Cycles across, cycles down and amplitude, then optionally the plane and further traits of
    // the wave. The amplitude counts in sample levels of the format, so it grows with the bit
    // depth to stay equally strong: 12 at 8 bits is 48 at 10 bits (12*4), 192 at 12 bits (12*16)
    // and 3072 at 16 bits (12*256).
    std::vector<AddedWave> waves;
    int plane;  // where the gain is measured
    // Least rise of the PSNR against the clean clip, in dB. A cosine of amplitude 12 over a whole
    // 8-bit plane has a mean square error of 12*12/2 = 72, about 29.6 dB; 15 dB more leaves a mean
    // square of about 2.3.
    double minGain;
  } cases[] = {
      {"single off-grid", kFractal, "yuv420p", {{40.5, -30.25, 12}}, 0, 15},
      {"off-grid on the test card", kTestCard, "yuv420p", {{37.3, 21.7, 12}}, 0, 15},
      {"drifting", kFractal, "yuv420p", {{37.3, 21.7, 12, 0, 0.05}}, 0, 15},
      {"modulated", kFractal, "yuv420p", {{40.5, -30.25, 12, 0, 0, 0.8}}, 0, 15},
      {"two waves", kFractal, "yuv420p", {{40.5, -30.25, 12}, {23.7, 17.2, 8}}, 0, 12},
      {"chroma wave", kFractal, "yuv420p", {{20.3, 14.6, 12, 1}}, 1, 12},
      {"10-bit, amplitude 48", kFractal, "yuv420p10le", {{40.5, -30.25, 48}}, 0, 15},
      {"8-bit 4:2:2", kFractal, "yuv422p", {{40.5, -30.25, 12}}, 0, 15},
      {"12-bit 4:4:4 chroma", kFractal, "yuv444p12le", {{30.6, -20.4, 192, 2}}, 2, 12},
      {"16-bit mono", kFractal, "gray16le", {{40.5, -30.25, 3072}}, 0, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string clean = Clean(c.graph, c.pixFmt);
    const std::string damaged = Damaged(clean, c.waves, "damaged.y4m");
    const auto r = Run(Subtract() + " " + damaged + " " + File("out.y4m"));
    ASSERT_EQ(r.status, 0) << r.err;
    // Both figures are taken against the clean clip and on the plane that carries the wave, so
    // their difference is what the removal gained, whatever the format.
    const double before = PlanePsnr(clean, damaged, c.plane),
                 after = PlanePsnr(clean, File("out.y4m"), c.plane);
    EXPECT_GE(after - before, c.minGain) << before << " dB before, " << after << " after\n" << r.err;
    std::printf("  %-28s %6.2f dB -> %6.2f dB (%+.2f)\n", c.name, before, after, after - before);
    // The header and the planes without a wave come out as they went in.
    EXPECT_EQ(ReadFileBytes(File("out.y4m")).substr(0, 64), ReadFileBytes(damaged).substr(0, 64));
    // Looking at two waves is enough, as no case has more. The grey format is passed over because
    // it has no planes 1 and 2, and its only plane carries the wave. Frame 3 stands for the whole
    // clip.
    for (int p = 0; p < 3; ++p) {
      const bool waved = p == c.waves[0].plane || (c.waves.size() > 1 && p == c.waves[1].plane);
      if (!waved && std::string(c.pixFmt).find("gray") == std::string::npos) {
        EXPECT_EQ(test_support::PlaneBytes(File("out.y4m"), 3, p), test_support::PlaneBytes(damaged, 3, p))
            << p;
      }
    }
  }
}

TEST_F(SubtractTest, GainsSixDecibelsMoreThanTheSpectralFilterWithAnalyzesArgumentsOffTheGrid) {
  const std::string clean = Clean(kFractal, "yuv420p");
  const std::string damaged = Damaged(clean, {{40.5, -30.25, 12}}, "damaged.y4m");
  ASSERT_EQ(Run(std::string(ZELKOR_COMMAND) + " analyze " + damaged + " > " + File("analyze.txt")).status, 0);
  const std::string report = ReadFileBytes(File("analyze.txt"));
  // The arguments are the last line that analyze prints. The search starts at size - 2 to step
  // over the newline that ends the report, and the length below drops that newline too: in
  // "ab\ncd\n", 6 bytes long, it finds position 2, and substr(3, 2) gives "cd".
  const size_t lastLine = report.rfind('\n', report.size() - 2);
  const std::string arguments = report.substr(lastLine + 1, report.size() - lastLine - 2);
  // Has to stop the test here, since the text is pasted into a command line below.
  ASSERT_NE(arguments.find("fx="), std::string::npos) << report;
  // analyze also prints the subtract line with the cycles it measured.
  EXPECT_NE(report.find("zelkor subtract " + damaged + " OUTPUT --wave 40.5:-30.25\n"), std::string::npos)
      << report;

  ASSERT_EQ(Run(test_support::Zelkor() + " " + damaged + " " + File("spectral.y4m") + " " + arguments).status,
            0);
  const auto r = Run(Subtract() + " " + damaged + " " + File("subtract.y4m"));
  ASSERT_EQ(r.status, 0) << r.err;
  const double spectral = PlanePsnr(clean, File("spectral.y4m"), 0);
  const double subtract = PlanePsnr(clean, File("subtract.y4m"), 0);
  // 6 dB more means about a quarter of the spectral filter's mean square error. Both outputs come
  // from the same damaged clip and are measured against the same clean one.
  EXPECT_GE(subtract - spectral, 6.0) << "spectral " << spectral << " dB, subtract " << subtract;
}

// False alarms are what this guards against. The last two graphs have no noise, so their hard
// edges and regular patterns reach the search bare. Comparing whole files covers the header and
// the frame markers as well as the samples.
TEST_F(SubtractTest, CleanClipsComeOutByteForByteAndSaySo) {
  struct Case {
    const char* name;
    const char* graph;
    const char* pixFmt;
  } cases[] = {
      {"fractal 4:2:0", kFractal, "yuv420p"},
      {"test card 4:2:0", kTestCard, "yuv420p"},
      {"test card 10-bit 4:2:2", kTestCard, "yuv422p10le"},
      {"bare test card", "testsrc2=size=320x240:rate=25", "yuv420p"},
      {"colour bars", "smptehdbars=size=320x240:rate=25", "yuv444p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string clean = Clean(c.graph, c.pixFmt);
    const auto r = Run(Subtract() + " " + clean + " " + File("out.y4m"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(File("out.y4m")), ReadFileBytes(clean)) << r.err;
    EXPECT_NE(r.err.find("no interference found"), std::string::npos) << r.err;
  }
}

TEST_F(SubtractTest, FramesWithoutTheWaveKeepEveryByte) {
  struct Case {
    const char* name;
    const char* graph;
    int frames;
    // Both ends are included and count from 0: 36 to 47 is 12 frames, the last quarter of 48.
    int first, last;  // where the wave is
  } cases[] = {
      {"the first half", kFractal, kFrames, 0, 3},
      // Longer than the search's sample: the wave is found from the kept frames it is in.
      {"the last quarter of a long clip", "mandelbrot=size=192x144:rate=25,noise=alls=6:allf=t", 48, 36, 47},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made here and not by Clean(), which knows only clips of kFrames frames. Each case overwrites
    // the file of the one before.
    const std::string clean = File("clean-long.y4m");
    ASSERT_TRUE(test_support::MakeLavfiClip(c.graph, "yuv420p", c.frames, clean));
    AddedWave wave{20.5, -15.25, 12};
    wave.firstFrame = c.first;
    wave.lastFrame = c.last;
    const std::string damaged = Damaged(clean, {wave}, "damaged.y4m");
    const auto r = Run(Subtract() + " " + damaged + " " + File("out.y4m"));
    ASSERT_EQ(r.status, 0) << r.err;
    for (int f = 0; f < c.frames; ++f) {
      SCOPED_TRACE(f);
      const std::string in = test_support::PlaneBytes(damaged, f, 0);
      const std::string out = test_support::PlaneBytes(File("out.y4m"), f, 0);
      // Both directions are needed: an output that is a plain copy would pass the second check
      // alone, and one changed in every frame would pass the first.
      if (f >= c.first && f <= c.last)
        EXPECT_NE(out, in);
      else
        EXPECT_EQ(out, in);
    }
    // The summary must agree with the frames just compared: "removed in 4 of 8 frames" and
    // "removed in 12 of 48 frames".
    const std::string removed =
        "removed in " + std::to_string(c.last - c.first + 1) + " of " + std::to_string(c.frames) + " frames";
    EXPECT_NE(r.err.find(removed), std::string::npos) << r.err;
  }
}

TEST_F(SubtractTest, ThreadsAndChunksGiveTheBytesOfOneRun) {
  const std::string clean = Clean(kFractal, "yuv420p");
  // A drifting wave in luma and a steady one in plane 2, so that the runs must agree on a phase
  // that changes from frame to frame and on more than one plane.
  const std::string damaged =
      Damaged(clean, {{40.5, -30.25, 12, 0, 0.05}, {20.3, 14.6, 10, 2}}, "damaged.y4m");
  ASSERT_EQ(Run(Subtract() + " -j 1 " + damaged + " " + File("one.y4m")).status, 0);
  ASSERT_EQ(Run(Subtract() + " -j 4 " + damaged + " " + File("four.y4m")).status, 0);
  EXPECT_EQ(ReadFileBytes(File("four.y4m")), ReadFileBytes(File("one.y4m")));
  // LAST is included, so 0:2 and 3: meet without a gap or an overlap. The joined bytes can match
  // only if what is taken out of a frame doesn't depend on where its chunk begins or ends.
  ASSERT_EQ(Run(Subtract() + " --frames 0:2 " + damaged + " " + File("a.y4m")).status, 0);
  ASSERT_EQ(Run(Subtract() + " --frames 3: " + damaged + " " + File("b.y4m")).status, 0);
  const std::string b = ReadFileBytes(File("b.y4m"));
  // Each chunk is a complete Y4M file with its own header line. The second header is cut off up to
  // and including its newline, as the joined stream may hold only one.
  EXPECT_EQ(ReadFileBytes(File("a.y4m")) + b.substr(b.find('\n') + 1), ReadFileBytes(File("one.y4m")));
}

// A wave in a band a quarter down the picture, off the grid: found, removed there with the
// frames around each telling it from the picture's detail, and the same bytes from a file,
// a pipe, joined chunks and any number of threads.
TEST_F(SubtractTest, AWaveInPartOfThePictureIsRemovedAlikeFromFilePipeAndChunks) {
  const std::string clean = Clean(kFractal, "yuv420p");
  // Added to the clean clip's own samples (geq reading them exactly), so that the two
  // differ by the wave alone.
  const std::string damaged = File("band.y4m");
  // The inner clip is the strength of the wave by row. With H = 288 the band is centred on row 72,
  // at full strength within 0.12*H, about 34 rows, of it, and fades to nothing at 0.17*H, about 49
  // rows. Rows up to 23 and from 121 on thus get no wave, and the soft edges give the search no
  // sharp step to go by.
  ASSERT_EQ(Run("ffmpeg -nostdin -v error -y -i " + clean +
                " -vf \"geq=lum='clip(lum(X,Y)+10*clip((0.17*H-abs(Y-0.25*H))/(0.05*H),0,1)*"
                "cos(2*PI*(40.3*X/W-17.6*Y/H)),0,255)':cb='cb(X,Y)':cr='cr(X,Y)':i=n\" -pix_fmt yuv420p "
                "-f yuv4mpegpipe -strict -1 " +
                damaged)
                .status,
            0);
  const auto r = Run(Subtract() + " " + damaged + " " + File("file.y4m"));
  ASSERT_EQ(r.status, 0) << r.err;
  // Measured over the whole plane, so anything painted into the rows outside the band counts
  // against the gain.
  EXPECT_GE(PlanePsnr(clean, File("file.y4m"), 0) - PlanePsnr(clean, damaged, 0), 10.0) << r.err;
  ASSERT_EQ(Run("cat " + damaged + " | " + Subtract() + " - " + File("pipe.y4m")).status, 0);
  EXPECT_EQ(ReadFileBytes(File("pipe.y4m")), ReadFileBytes(File("file.y4m")));
  ASSERT_EQ(Run(Subtract() + " -j 3 " + damaged + " " + File("three.y4m")).status, 0);
  EXPECT_EQ(ReadFileBytes(File("three.y4m")), ReadFileBytes(File("file.y4m")));
  ASSERT_EQ(Run(Subtract() + " --frames 0:2 " + damaged + " " + File("a.y4m")).status, 0);
  ASSERT_EQ(Run(Subtract() + " --frames 3: " + damaged + " " + File("b.y4m")).status, 0);
  const std::string b = ReadFileBytes(File("b.y4m"));
  EXPECT_EQ(ReadFileBytes(File("a.y4m")) + b.substr(b.find('\n') + 1), ReadFileBytes(File("file.y4m")));
}

// An HD edit letterboxes a damaged picture: the bars keep every byte (the whole-plane fit
// would paint the wave into them), the picture inside comes clean, and --log says where the
// wave could be.
TEST_F(SubtractTest, LetterboxBarsAddedAfterTheDamageKeepEveryByteAndTheLogSaysTheSupport) {
  // The padding comes after the noise, so the bars are flat black. The 216 rows of picture land on
  // rows 36 to 251, with 36 rows of bar above and below.
  const std::string clean = Clean(
      "mandelbrot=size=384x216:rate=25,gblur=sigma=0.8,noise=alls=6:allf=t,pad=384:288:0:36:black",
      "yuv420p");
  const std::string damaged = File("letterbox.y4m");
  // The wave is counted over the picture's own height and starts at its top row: 13.2 cycles over
  // 216 rows are 13.2*288/216 = 17.6 cycles over the padded plane. between() includes both ends,
  // so no bar row is touched.
  ASSERT_EQ(Run("ffmpeg -nostdin -v error -y -i " + clean +
                " -vf \"geq=lum='clip(lum(X,Y)+between(Y,36,251)*10*cos(2*PI*(40.3*X/W-13.2*(Y-36)/216)),0,255)'"
                ":cb='cb(X,Y)':cr='cr(X,Y)'\" -pix_fmt yuv420p -f yuv4mpegpipe -strict -1 " +
                damaged)
                .status,
            0);
  const auto r = Run(Subtract() + " --log " + File("log.jsonl") + " " + damaged + " " + File("out.y4m"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GE(PlanePsnr(clean, File("out.y4m"), 0) - PlanePsnr(clean, damaged, 0), 12.0) << r.err;
  for (int frame = 0; frame < kFrames; ++frame) {
    const std::string in = test_support::PlaneBytes(damaged, frame, 0);
    const std::string out = test_support::PlaneBytes(File("out.y4m"), frame, 0);
    // Luma is one byte a sample and 384 bytes a row, so the top bar is the first 384*36 = 13824
    // bytes of the plane and the bottom bar runs from byte 384*252 = 96768 to the end.
    EXPECT_EQ(out.substr(0, 384 * 36), in.substr(0, 384 * 36)) << "top bar, frame " << frame;
    EXPECT_EQ(out.substr(384 * 252), in.substr(384 * 252)) << "bottom bar, frame " << frame;
  }
  const std::string log = ReadFileBytes(File("log.jsonl"));
  // Frame 0's luma: the rows between the bars, nothing left out inside them.
  const std::string first = log.substr(0, log.find('\n'));
  EXPECT_NE(first.find("\"frame\":0,\"plane\":\"y\""), std::string::npos) << first;
  // x1 and y1 are one past the last column and row: 36 to 252 are the 216 picture rows. The text
  // is matched as it stands, so the order and spacing of the keys in the log matter to this test.
  EXPECT_NE(first.find("\"support\":{\"x0\":0,\"y0\":36,\"x1\":384,\"y1\":252,\"dead_rows\":0"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("\"verdict\":\"removed\""), std::string::npos) << first;
}

TEST_F(SubtractTest, GivenWavesAreRemovedAndNothingElse) {
  const std::string clean = Clean(kFractal, "yuv420p");
  const std::string damaged = Damaged(clean, {{40.5, -30.25, 12}, {23.7, 17.2, 8}}, "damaged.y4m");
  const auto r = Run(Subtract() + " " + damaged + " " + File("out.y4m") + " --wave 40.5:-30.25");
  ASSERT_EQ(r.status, 0) << r.err;
  // The second wave stays: removing only the first gains its share and no more.
  const double before = PlanePsnr(clean, damaged, 0), after = PlanePsnr(clean, File("out.y4m"), 0);
  // The waves' mean squares are 12*12/2 = 72 and 8*8/2 = 32. Taking out only the first brings 104
  // down to 32, a gain of about 5.1 dB, which the two limits enclose. Removing both would go well
  // past the upper one.
  EXPECT_GT(after - before, 3.0);
  EXPECT_LT(after - before, 8.0);
  // Stops after the first digit on purpose: the measured amplitude may come out a little under or
  // over 12.
  EXPECT_NE(r.err.find("plane y, cycles 40.50:-30.25, amplitude 1"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("23.70:17.20"), std::string::npos) << r.err;
}

TEST_F(SubtractTest, InterlacedClipsAreFittedFieldByField) {
  // The extra options make ffmpeg mark the clip as top field first.
  const std::string clean = Clean(kFractal, "yuv420p", "-top 1 -field_order tt");
  const std::string damaged = Damaged(clean, {{40.5, -30.25, 12}}, "damaged.y4m");
  // Checks the premise: the Y4M header must carry the interlacing tag for top field first, or the
  // rest would only test a progressive clip again.
  ASSERT_NE(ReadFileBytes(damaged).substr(0, 80).find(" It"), std::string::npos);
  const auto r = Run(Subtract() + " " + damaged + " " + File("out.y4m"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("fields fitted apart"), std::string::npos) << r.err;
  EXPECT_GE(PlanePsnr(clean, File("out.y4m"), 0) - PlanePsnr(clean, damaged, 0), 12.0) << r.err;
}

TEST_F(SubtractTest, WaveMistakesAreUsageErrorsBeforeAnyOutput) {
  // Two inputs, because the last case needs a format without chroma. The table points to these
  // strings, so they must outlive it.
  const std::string color = Clean(kFractal, "yuv420p");
  const std::string gray = Clean(kFractal, "gray");
  struct Case {
    const char* wave;
    const std::string* input;
    const char* reason;
  } cases[] = {
      {"40", &color, "two numbers"},
      {"forty:30", &color, "\"forty\" is not a number"},
      {"40:-30:w", &color, "unknown plane \"w\""},
      {"40:nan", &color, "\"nan\" is not a number"},
      {"0:0", &color, "zero"},
      {"192:10", &color, "CX 192 is at or beyond the Nyquist limit of plane y"},
      {"10:-150", &color, "CY -150 is at or beyond the Nyquist limit of plane y"},
      {"100:10:u", &color, "CX 100 is at or beyond the Nyquist limit of plane u"},
      {"10:10:v", &gray, "has no plane v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wave);
    // A valid wave comes first, so the message has to name the one at fault and not just the
    // first.
    const auto r =
        Run(Subtract() + " " + *c.input + " " + File("out.y4m") + " --wave 20:10 --wave " + c.wave);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(std::string("zelkor: --wave ") + c.wave + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    // No case here may create the file, so it needs no removal between cases; one that did would
    // make the later ones fail too.
    EXPECT_EQ(access(File("out.y4m").c_str(), F_OK), -1);
  }
}

TEST_F(SubtractTest, CleansAPipeBetweenTwoFfmpegs) {
  const std::string clean = Clean(kFractal, "yuv420p");
  const std::string damaged = Damaged(clean, {{40.5, -30.25, 12}}, "damaged.y4m");
  const auto r = Run("ffmpeg -nostdin -v error -i " + damaged + " -f yuv4mpegpipe - | " + Subtract() +
                     " - - | ffmpeg -v error -y -f yuv4mpegpipe -i - -f yuv4mpegpipe " + File("piped.y4m"));
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(Run(Subtract() + " " + damaged + " " + File("file.y4m")).status, 0);
  // A clip shorter than the pipe's held frames is searched on the same frames as the file.
  EXPECT_GE(PlanePsnr(clean, File("piped.y4m"), 0) - PlanePsnr(clean, damaged, 0), 15.0) << r.err;
  // The second ffmpeg writes a header of its own, so the luma samples are compared and not the
  // files. An infinite PSNR means that no sample differs.
  EXPECT_EQ(PlanePsnr(File("file.y4m"), File("piped.y4m"), 0), std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace zelkor

namespace zelkor {
namespace {

// What docs/errors.md says of the spectral command holds for subtract: refused before any
// output, or every complete frame written before the failure.
TEST_F(SubtractTest, BadInputIsRefusedAsForTheSpectralCommand) {
  const std::string clean = Clean(kFractal, "yuv420p");
  const std::string damaged = Damaged(clean, {{40.5, -30.25, 12}}, "damaged.y4m");
  const std::string gray = Clean(kFractal, "gray");
  test_support::WriteFileBytes(File("empty.y4m"), "");
  test_support::WriteFileBytes(File("text.y4m"), "not a video\n");
  const std::string whole = ReadFileBytes(damaged);
  // Size of one frame with its FRAME line: what follows the header, divided by the frame count.
  // Taking half of that off the end leaves seven whole frames and a broken one, number 7 counting
  // from 0.
  const size_t frameBytes = (whole.size() - whole.find('\n') - 1) / kFrames;
  test_support::WriteFileBytes(File("cut.y4m"), whole.substr(0, whole.size() - frameBytes / 2));
  const std::string out = File("out.y4m");
  struct Case {
    const char* name;
    std::string line;
    // 2 is for command lines that are refused, 1 for failures met while opening, reading or
    // writing.
    int status;
    const char* message;
    int framesWritten;  // -1: no output file at all
  } cases[] = {
      {"missing file", File("missing.y4m") + " " + out, 1, "cannot open input", -1},
      {"empty input", File("empty.y4m") + " " + out, 1, "input is empty", -1},
      {"not y4m", File("text.y4m") + " " + out, 1, "not a Y4M stream", -1},
      {"output is the input", damaged + " " + damaged, 2, "is the same file as INPUT", -1},
      {"bad --frames", damaged + " " + out + " --frames 5:2", 2, "LAST is before FIRST", -1},
      {"bad --png", damaged + " " + out + " --png x", 2, "--png wants FRAME:FILE", -1},
      {"-j 0", damaged + " " + out + " -j 0", 2, "not in range 1 to 256", -1},
      {"both progress flags", damaged + " " + out + " --progress --no-progress", 2, "exclude each other", -1},
      {"unknown --plane", damaged + " " + out + " --plane w", 2, "--plane w: not y, u, v or all", -1},
      {"--plane the format lacks", gray + " " + out + " --plane u", 2, "has no such plane", -1},
      {"unknown --fields", damaged + " " + out + " --fields maybe", 2, "--fields maybe", -1},
      {"--png of a frame not written", damaged + " " + out + " --png 99:" + File("p.png"), 1, "no frame 99",
       kFrames},
      {"truncated file", File("cut.y4m") + " " + out, 1, "input truncated in frame 7", kFrames - 1},
      {"truncated pipe", "- " + out + " < " + File("cut.y4m"), 1, "input truncated in frame 7", kFrames - 1},
      {"full disk", damaged + " /dev/full", 1, "No space left on device", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file left by an earlier case would break the check that none was made. When there is none,
    // unlink just fails, which doesn't matter.
    unlink(out.c_str());
    const auto r = Run(Subtract() + " " + c.line);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (c.framesWritten < 0) {
      EXPECT_EQ(access(out.c_str(), F_OK), -1);
    } else {
      const std::string written = ReadFileBytes(out);
      // The header and the complete frames, not a byte more: half a frame written before the
      // failure would show up in the size. The unknown --png frame is noticed only after all eight
      // frames are out.
      EXPECT_EQ(written.size(), whole.find('\n') + 1 + c.framesWritten * frameBytes);
    }
  }
}

}  // namespace
}  // namespace zelkor

namespace zelkor {
namespace {

// The help tells the windows the run uses: each "in the N frames before and M after each
// frame" that the run says of its searches is in --help as well.
TEST_F(SubtractTest, TheHelpTellsTheWindowsTheRunUses) {
  const std::string clean = Clean(kFractal, "yuv420p");
  const auto run = Run(Subtract() + " " + clean + " " + File("out.y4m"));
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(Run(std::string(ZELKOR_COMMAND) + " subtract --help > " + File("help.txt")).status, 0);
  std::string help = ReadFileBytes(File("help.txt"));
  for (char& c : help)
    if (c == '\n') c = ' ';  // the help wraps its lines
  int windows = 0;
  const std::string lead = "in the ";
  // Other sentences may hold the same lead, so every place is tried, and those that don't speak of
  // frames before and after are passed over.
  for (size_t at = run.err.find(lead); at != std::string::npos; at = run.err.find(lead, at + 1)) {
    const size_t end = run.err.find(" each frame", at);
    // With no " each frame" from here on, no later place can have one either.
    if (end == std::string::npos) break;
    const std::string window = run.err.substr(at, end - at);
    if (window.find(" frames before and ") == std::string::npos) continue;
    ++windows;
    EXPECT_NE(help.find(window), std::string::npos) << window << "\n" << help;
  }
  // Without this count the test would pass with nothing compared if the wording of the run's
  // messages changed.
  EXPECT_EQ(windows, 2) << "the waves' and the hum's windows: " << run.err;
}

}  // namespace
}  // namespace zelkor
