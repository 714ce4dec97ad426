// zelkor subtract's search in the frames around each frame, as a user meets it: waves that
// drift far, start late in a pipe, stop or last a few frames are removed exactly where they
// are, one that flickers in and out is left; a file, a pipe, --frames chunks joined and any -j give the same
// bytes; a damaged frame outside what a range looks at does not stop it; --log, --removed and --timeline say
// what was removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/command_runner.h"
#include "tests/cli/wave_clips.h"

namespace zelkor {
namespace {

using test_support::AddedWave;
using test_support::PlaneBytes;
using test_support::PlanePsnr;
using test_support::ReadFileBytes;
using test_support::RunShell;

// The crop window starts at x = 32 and follows a slow sine: at frame 63, 2.52 seconds in, x is 32
// + 28*sin(1.008), about 55.7. It can reach 60 at most, and 60 + 224 = 284 stays within the 288
// columns drawn, so the pan is never stopped by the edge.
constexpr const char* kPanning =
    "mandelbrot=size=288x216:rate=25,crop=224:160:x='32+28*sin(0.4*t)':y=24,gblur=sigma=0.8,noise=alls=6:"
    "allf=t";
// The frame numbers in the cases below are written for this length: a burst up to frame 49, a
// chunk from frame 46 on and a broken frame 40 must all lie inside the clip.
constexpr int kFrames = 64;

std::string Subtract() { return std::string(ZELKOR_COMMAND) + " subtract --no-progress"; }

class SubtractTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    clean_ = File("clean.y4m");
    // A skip or a fatal failure in SetUp keeps the test body from running, so the bodies can rely
    // on clean_ being written.
    ASSERT_TRUE(test_support::MakeLavfiClip(kPanning, "yuv420p", kFrames, clean_));
  }
  std::string File(const std::string& name) const { return scratch_.File(name); }
  test_support::RunResult Run(const std::string& arguments) { return RunShell(arguments, scratch_.Path()); }
  // The picture bytes of frames a..b of a Y4M file, frame lines included.
  std::string Frames(const std::string& path) {
    // The stream header ends at the first newline. What follows is a run of equal records, a frame
    // line and its planes, so a caller can divide the length by the number of frames.
    const std::string all = ReadFileBytes(path);
    return all.substr(all.find('\n') + 1);
  }

  test_support::TempDir scratch_;
  std::string clean_;
};

// Checks where the removal acts, not how well: outside the wave's frames the plane must equal the
// input byte for byte, inside them it must differ. How much better the picture gets is measured by
// the next test.
TEST_F(SubtractTimeTest, RemovesEachWaveInTheFramesItIsInFromAPipe) {
  struct Case {
    const char* name;
    // The braces give cycles across and down the plane, amplitude, plane and drift. The seventh
    // and eighth places are the first and last frame, so {..., 44, 49} is six frames; a wave
    // without an eighth value runs to the end of the clip.
    AddedWave wave;
  } cases[] = {
      // 6 cycles over 64 frames: three times the drift of 6 cycles over 200.
      {"drift of 0.09 cycles a frame", {30.3, -20.4, 12, 0, 0.09}},
      {"starts after frame 36", {30.3, -20.4, 12, 0, 0, 0, 40}},
      {"stops midway", {30.3, -20.4, 12, 0, 0, 0, 0, 31}},
      {"a burst of 6 frames", {30.3, -20.4, 12, 0, 0, 0, 44, 49}},
      {"chroma, starting late", {20.3, 14.6, 12, 1, 0, 0, 37}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::AddWaves(clean_, File("dirty.y4m"), {c.wave});
    const auto r = Run("cat " + File("dirty.y4m") + " | " + Subtract() + " - " + File("out.y4m"));
    ASSERT_EQ(r.status, 0) << r.err;
    const int plane = c.wave.plane;
    for (int f = 0; f < kFrames; ++f) {
      SCOPED_TRACE(f);
      const std::string in = PlaneBytes(File("dirty.y4m"), f, plane);
      const std::string out = PlaneBytes(File("out.y4m"), f, plane);
      if (f < c.wave.firstFrame || f > c.wave.lastFrame) {
        EXPECT_EQ(out, in);
      } else {
        EXPECT_NE(out, in);
      }
    }
    // A wave with no end set has a last frame beyond the clip, so it is capped at 63 before
    // counting. A start at 40 gives 63 - 40 + 1, "removed in 24 of 64 frames"; the burst from 44
    // to 49 gives 6.
    const int last = std::min(c.wave.lastFrame, kFrames - 1);
    const std::string removed = "removed in " + std::to_string(last - c.wave.firstFrame + 1) + " of " +
                                std::to_string(kFrames) + " frames";
    EXPECT_NE(r.err.find(removed), std::string::npos) << r.err;
  }
}

TEST_F(SubtractTimeTest, GainsOverTheFramesWithTheWave) {
  struct Case {
    const char* name;
    AddedWave wave;
    // In dB. A wave of amplitude 12 has a mean square of 12*12/2 = 72, which puts the dirty clip
    // near 29.6 dB; a gain of 15 leaves at most about 1/32 of that error.
    double minGain;
  } cases[] = {
      {"drift of 0.09 cycles a frame", {30.3, -20.4, 12, 0, 0.09}, 15},
      {"starts at frame 40", {30.3, -20.4, 12, 0, 0, 0, 40}, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::AddWaves(clean_, File("dirty.y4m"), {c.wave});
    ASSERT_EQ(Run("cat " + File("dirty.y4m") + " | " + Subtract() + " - " + File("out.y4m")).status, 0);
    // Over the frames with the wave: the clip cut to them on both sides.
    const std::string header = ReadFileBytes(clean_).substr(0, ReadFileBytes(clean_).find('\n') + 1);
    // Cuts only the front of a clip, so a case here must have a wave that lasts to the final
    // frame. All three clips are cut at the same frame, otherwise PlanePsnr would compare
    // different pictures.
    auto cut = [&](const std::string& path, const std::string& to) {
      const std::string body = Frames(path);
      const size_t frame = body.size() / kFrames;
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before PlanePsnr opens it.
      std::ofstream(to, std::ios::binary) << header << body.substr(c.wave.firstFrame * frame);
    };
    cut(clean_, File("c.y4m"));
    cut(File("dirty.y4m"), File("d.y4m"));
    cut(File("out.y4m"), File("o.y4m"));
    const double before = PlanePsnr(File("c.y4m"), File("d.y4m"), 0);
    const double after = PlanePsnr(File("c.y4m"), File("o.y4m"), 0);
    EXPECT_GE(after - before, c.minGain) << before << " dB -> " << after;
  }
}

TEST_F(SubtractTimeTest, CleanMovingPicturesComeOutByteForByte) {
  // Periodic picture content that moves with the picture, or stands still in a pan along it.
  // The random sources are seeded: each seed is another picture.
  const std::string pan = "crop=224:160:x='32+28*sin(0.4*t)':y=24";
  const std::string brick =
      "nullsrc=size=288x216:rate=25,geq=lum='100+50*(lt(mod(Y,24),3)+lt(mod(X+24*mod(floor(Y/24),2),48),3))+"
      "20*sin(X/37)*cos(Y/23)':cb=128:cr=128";
  struct Case {
    const char* name;
    std::string graph;
  } cases[] = {
      {"cellular automaton, panning",
       "cellauto=size=288x216:rate=25:rule=110:seed=1," + pan + ",gblur=sigma=1,noise=alls=6:allf=t"},
      {"sierpinski, panning",
       "sierpinski=size=288x216:rate=25:seed=1," + pan + ",gblur=sigma=0.8,noise=alls=6:allf=t"},
      // Its own random walk and the crop add up to a pan along the crests of one of its
      // lattice's peaks, which stands still while the others turn.
      {"sierpinski, panning along a diagonal of its lattice",
       "sierpinski=size=288x216:rate=25:seed=3,crop=224:160:x='32+3*n':y='24+n',gblur=sigma=0.8,noise=alls=6:"
       "allf=t"},
      {"test card, panning", "testsrc2=size=288x216:rate=25," + pan + ",gblur=sigma=0.8,noise=alls=6:allf=t"},
      {"brick wall, vertical pan", brick + ",crop=224:160:x=32:y='n',gblur=sigma=1,noise=alls=6:allf=t"},
      {"brick wall, static with noise", brick + ",crop=224:160,gblur=sigma=1,noise=alls=6:allf=t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With 48 frames the vertical pan over the bricks ends at y = 47, inside the 216 - 160 = 56
    // lines of room the crop has.
    ASSERT_TRUE(test_support::MakeLavfiClip(c.graph, "yuv420p", 48, File("picture.y4m")));
    const auto r = Run(Subtract() + " " + File("picture.y4m") + " " + File("out.y4m"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadFileBytes(File("out.y4m")) == ReadFileBytes(File("picture.y4m"))) << r.err;
    // Equal bytes alone would not show what the user is told, so the report must say that nothing
    // was found as well.
    EXPECT_NE(r.err.find("no interference found"), std::string::npos) << r.err;
  }
}

TEST_F(SubtractTimeTest, AFileAPipeChunksAndAnyThreadsGiveTheSameBytes) {
  AddedWave drifting{30.3, -20.4, 12, 0, 0.05};
  AddedWave late{17.6, 11.2, 10, 2};
  late.firstFrame = 21;
  test_support::AddWaves(clean_, File("dirty.y4m"), {drifting, late});
  const std::string dirty = File("dirty.y4m");
  ASSERT_EQ(Run(Subtract() + " -j 1 " + dirty + " " + File("file.y4m")).status, 0);
  const std::string whole = ReadFileBytes(File("file.y4m"));
  // Guards the comparisons below: if nothing had been removed, every way of running could agree
  // just by copying its input.
  ASSERT_NE(whole, ReadFileBytes(dirty));
  // Ranges include both ends, so 0:12, 13:25 and 26: hold 13, 13 and 38 frames, 64 together. Each
  // chunk is a full Y4M file; tail -n +2 drops the header line of the later two so that the joined
  // file has one header. The second wave starts at frame 21, five frames before a cut.
  struct Case {
    const char* name;
    std::string line;
  } cases[] = {
      {"-j 5", Subtract() + " -j 5 " + dirty + " " + File("out.y4m")},
      {"a pipe", "cat " + dirty + " | " + Subtract() + " -j 3 - - > " + File("out.y4m")},
      {"chunks of 13 frames from a pipe and a file",
       Subtract() + " --frames 0:12 " + dirty + " " + File("a.y4m") + " && cat " + dirty + " | " +
           Subtract() + " --frames 13:25 - " + File("b.y4m") + " && " + Subtract() +
           " -j 2 --frames 26: " + dirty + " " + File("c.y4m") + " && (cat " + File("a.y4m") +
           "; tail -n +2 " + File("b.y4m") + "; tail -n +2 " + File("c.y4m") + ") > " + File("out.y4m")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Run(c.line);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadFileBytes(File("out.y4m")) == whole);
  }
}

TEST_F(SubtractTimeTest, AWaveThatFlickersIsLeftAndABurstIsRemovedHoweverTheRunIsCut) {
  // The same wave in lone frames, every other frame and a pair, then for 6 frames across
  // the cut between two chunks.
  std::vector<AddedWave> waves;
  // Adds the same wave to frames first to last. The ranges must not overlap, because AddWaves adds
  // every entry that covers a frame and the wave would be doubled there.
  auto in = [&](int first, int last) {
    AddedWave w{30.3, -20.4, 12};
    w.firstFrame = first;
    w.lastFrame = last;
    waves.push_back(w);
  };
  for (int f : {8, 12, 14, 16}) in(f, f);
  in(26, 27);
  in(43, 48);
  test_support::AddWaves(clean_, File("dirty.y4m"), waves);
  const std::string dirty = File("dirty.y4m");
  // The cut at 45|46 leaves three frames of the burst on each side, so neither chunk holds all six
  // among the frames it writes. The cut at 12|13 comes right after a frame that has the wave
  // alone.
  struct Case {
    const char* name;
    std::string line;
  } cases[] = {
      {"a file", Subtract() + " -j 1 " + dirty + " " + File("out.y4m")},
      {"a pipe at -j 3", "cat " + dirty + " | " + Subtract() + " -j 3 - - > " + File("out.y4m")},
      {"chunks cut inside the burst and after a lone frame",
       Subtract() + " --frames 0:12 " + dirty + " " + File("a.y4m") + " && cat " + dirty + " | " +
           Subtract() + " --frames 13:45 - " + File("b.y4m") + " && " + Subtract() +
           " -j 2 --frames 46: " + dirty + " " + File("c.y4m") + " && (cat " + File("a.y4m") +
           "; tail -n +2 " + File("b.y4m") + "; tail -n +2 " + File("c.y4m") + ") > " + File("out.y4m")},
  };
  std::string first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Run(c.line);
    ASSERT_EQ(r.status, 0) << r.err;
    for (int f = 0; f < kFrames; ++f) {
      SCOPED_TRACE(f);
      const bool burst = f >= 43 && f <= 48;
      // Compares "this frame was changed" with "this frame is in the burst", so it fails both when
      // a burst frame is left and when one of the frames 8, 12, 14, 16, 26 or 27 is touched.
      EXPECT_EQ(PlaneBytes(File("out.y4m"), f, 0) != PlaneBytes(dirty, f, 0), burst);
    }
    const std::string out = ReadFileBytes(File("out.y4m"));
    if (first.empty()) first = out;
    EXPECT_TRUE(out == first);
  }
}

TEST_F(SubtractTimeTest, ADamagedFrameOutsideWhatARangeLooksAtDoesNotStopIt) {
  test_support::AddWaves(clean_, File("dirty.y4m"), {{30.3, -20.4, 12}});
  std::string bytes = ReadFileBytes(File("dirty.y4m"));
  // A record is the frame line plus 35840 luma and twice 8960 chroma bytes. Dividing the body by
  // the frame count gives its size, and header + n * frame is where the line of frame n begins.
  const size_t header = bytes.find('\n') + 1, frame = (bytes.size() - header) / kFrames;
  ASSERT_EQ(Run(Subtract() + " --frames 0:10 " + File("dirty.y4m") + " " + File("good.y4m")).status, 0);
  for (int broken : {20, 40}) {
    SCOPED_TRACE(broken);
    std::string damaged = bytes;
    // The replacement is as long as the word it overwrites, so later frames keep their offsets and
    // just this one frame line is invalid.
    damaged.replace(header + broken * frame, 5, "FRAMX");
    test_support::WriteFileBytes(File("damaged.y4m"), damaged);
    // The second form feeds the same file through standard input; the shell takes the redirection
    // out of the argument list even though the output path follows it.
    for (const std::string& input : {File("damaged.y4m"), std::string("- < ") + File("damaged.y4m")}) {
      const auto r = Run(Subtract() + " --frames 0:10 " + input + " " + File("out.y4m"));
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(ReadFileBytes(File("out.y4m")) == ReadFileBytes(File("good.y4m")));
    }
    // A run that needs the frame still fails on it.
    EXPECT_EQ(Run(Subtract() + " " + File("damaged.y4m") + " " + File("out.y4m")).status, 1);
  }
}

TEST_F(SubtractTimeTest, TheLogTheRemovedSignalAndTheTimelineSayWhatWasRemoved) {
  AddedWave burst{30.3, -20.4, 12};
  burst.firstFrame = 20;
  burst.lastFrame = 29;
  test_support::AddWaves(clean_, File("dirty.y4m"), {burst});
  const auto r =
      Run(Subtract() + " -j 4 " + File("dirty.y4m") + " " + File("out.y4m") + " --log " + File("log"));
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream log(File("log"));
  std::string line;
  int removed = 0, previous = -1;
  while (std::getline(log, line)) {
    // The first colon of a log line follows the "frame" key, and stoi stops at the comma after the
    // number. This relies on the frame being the first field.
    const int frame = std::stoi(line.substr(line.find(':') + 1));
    // Four threads must still log in frame order. Equal numbers are allowed, since one frame can
    // have several lines.
    EXPECT_GE(frame, previous) << line;
    previous = frame;
    EXPECT_NE(line.find("\"region\":\"frame\""), std::string::npos) << line;
    if (line.find("\"verdict\":\"removed\"") != std::string::npos) {
      ++removed;
      EXPECT_TRUE(frame >= 20 && frame <= 29) << line;
      EXPECT_NE(line.find("\"plane\":\"y\""), std::string::npos) << line;
      // 11 is the length of the key with its quotes and colon, so x and y point at the first
      // character of each number, where stod starts.
      const size_t x = line.find("\"cycles_x\":") + 11, y = line.find("\"cycles_y\":") + 11;
      EXPECT_NEAR(std::stod(line.substr(x)), 30.3, 0.1) << line;
      EXPECT_NEAR(std::stod(line.substr(y)), -20.4, 0.1) << line;
    } else {
      EXPECT_NE(line.find("\"reason\":"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(removed, 10);
  // The signal removed, as a clip: mid-grey where nothing was, the wave in the burst, and
  // the input less it is the output.
  ASSERT_EQ(
      Run(Subtract() + " " + File("dirty.y4m") + " " + File("out.y4m") + " --removed " + File("removed.y4m"))
          .status,
      0);
  // The frames on both sides of each edge of the burst, 19 and 20, 29 and 30, plus the clip's
  // first and last.
  for (int f : {0, 19, 20, 29, 30, kFrames - 1}) {
    SCOPED_TRACE(f);
    const std::string removed = PlaneBytes(File("removed.y4m"), f, 0);
    const std::string in = PlaneBytes(File("dirty.y4m"), f, 0), out = PlaneBytes(File("out.y4m"), f, 0);
    ASSERT_EQ(removed.size(), in.size());
    bool grey = true, matches = true;
    for (size_t i = 0; i < removed.size(); ++i) {
      grey = grey && static_cast<uint8_t>(removed[i]) == 128;
      // The removed clip stores input minus output around 128: an input of 140 that comes out as
      // 130 gives 138. Differences beyond what a byte can hold are clamped.
      const int expected = static_cast<uint8_t>(in[i]) - static_cast<uint8_t>(out[i]) + 128;
      matches = matches && static_cast<uint8_t>(removed[i]) == std::clamp(expected, 0, 255);
    }
    EXPECT_TRUE(matches);
    EXPECT_EQ(grey, f < 20 || f > 29);
  }
  // The same run draws its timeline.
  ASSERT_EQ(Run(Subtract() + " " + File("dirty.y4m") + " " + File("out.y4m") + " --timeline " + File("t.png"))
                .status,
            0);
  // These eight bytes are the standard PNG signature; the drawing itself is not checked.
  EXPECT_EQ(ReadFileBytes(File("t.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// The workaround where the search misses a wave is to give it: the log, the removed signal
// and the timeline then tell what the given wave's fits did, frame by frame.
TEST_F(SubtractTimeTest, GivenWavesHaveTheirLogRemovedSignalAndTimelineToo) {
  AddedWave burst{30.3, -20.4, 12};
  burst.firstFrame = 20;
  burst.lastFrame = 29;
  test_support::AddWaves(clean_, File("dirty.y4m"), {burst});
  const auto r =
      Run(Subtract() + " -j 3 " + File("dirty.y4m") + " " + File("out.y4m") + " --wave 30.3:-20.4 --log " +
          File("log") + " --removed " + File("removed.y4m") + " --timeline " + File("t.png"));
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream log(File("log"));
  int lines = 0, removed = 0;
  // The counter goes up in the loop header, so the continue below still counts the line. With one
  // given wave there is one line a frame, which lets the counter serve as the expected frame
  // number too.
  for (std::string line; std::getline(log, line); ++lines) {
    EXPECT_EQ(line.find("{\"frame\":" + std::to_string(lines) + ",\"plane\":\"y\""), 0u) << line;
    if (line.find("\"verdict\":\"removed\"") == std::string::npos) continue;
    ++removed;
    EXPECT_TRUE(lines >= 20 && lines <= 29) << line;
  }
  EXPECT_EQ(lines, kFrames) << "one line a frame for the one wave";
  EXPECT_EQ(removed, 10);
  for (int f : {0, 25}) {
    SCOPED_TRACE(f);
    const std::string cut = PlaneBytes(File("removed.y4m"), f, 0);
    const std::string in = PlaneBytes(File("dirty.y4m"), f, 0), out = PlaneBytes(File("out.y4m"), f, 0);
    ASSERT_EQ(cut.size(), in.size());
    bool matches = true, grey = true;
    for (size_t i = 0; i < cut.size(); ++i) {
      grey = grey && static_cast<uint8_t>(cut[i]) == 128;
      const int expected = static_cast<uint8_t>(in[i]) - static_cast<uint8_t>(out[i]) + 128;
      matches = matches && static_cast<uint8_t>(cut[i]) == std::clamp(expected, 0, 255);
    }
    EXPECT_TRUE(matches);
    // Frame 0 has no wave and must be mid-grey throughout; frame 25 lies in the burst and must not
    // be.
    EXPECT_EQ(grey, f == 0);
  }
  EXPECT_EQ(ReadFileBytes(File("t.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
  // The files change nothing of the output.
  ASSERT_EQ(Run(Subtract() + " " + File("dirty.y4m") + " " + File("plain.y4m") + " --wave 30.3:-20.4").status,
            0);
  EXPECT_TRUE(ReadFileBytes(File("plain.y4m")) == ReadFileBytes(File("out.y4m")));
}

}  // namespace
}  // namespace zelkor
