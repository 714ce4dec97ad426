// The built command on real files: parallel runs, ranges, errors and their statuses.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>

#include <string>

#include "cli/demo_sample.h"
#include "tests/cli/command_runner.h"

namespace zelkor {
namespace {

using test_support::PatternY4m;
using test_support::ReadFileBytes;
using test_support::RunResult;
using test_support::RunShell;
using test_support::WriteFileBytes;
using test_support::Zelkor;

// 128x96 with an interference inside the default search window (columns 5..7, rows
// 90..92 of the half spectrum), so the default settings rewrite every frame.
DemoClipSpec SmallDamagedClip(int frames = 8) {
  DemoClipSpec spec;
  spec.width = 128;
  spec.height = 96;
  spec.frames = frames;
  // Row -5 counts back from the end of the 96 rows: 96 - 5 = 91, the middle of rows 90..92, as
  // column 6 is of 5..7.
  spec.interference[0] = {6, -5, 10.0};
  spec.interferenceCount = 1;
  return spec;
}

// Gives each test its own folder with a freshly written eight-frame clip, so no test sees
// another's outputs.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input = dir + "/in.y4m";
    WriteDemoSample(SmallDamagedClip(), input);
  }
  // The arguments reach bash unquoted: spaces separate them, and a test can add redirections such
  // as "- - < in > out".
  RunResult Run(const std::string& arguments) { return RunShell(Zelkor() + " " + arguments, dir); }
  // Must stay declared before dir, whose initializer calls scratch.Path(); members are initialized
  // in declaration order.
  test_support::TempDir scratch;
  std::string dir = scratch.Path(), input;
};

TEST_F(CommandTest, ParallelInstancesGiveTheBytesOfOne) {
  // With measure=false FFTW estimates its plans instead of timing candidates. Timed planning can
  // pick different algorithms from run to run, whose rounding may differ, and separate runs could
  // then not be compared byte for byte.
  ASSERT_EQ(Run(input + " " + dir + "/j1.y4m -j 1 measure=false").status, 0);
  ASSERT_EQ(Run(input + " " + dir + "/j4.y4m -j 4 measure=false").status, 0);
  const std::string one = ReadFileBytes(dir + "/j1.y4m");
  EXPECT_EQ(one.size(), ReadFileBytes(input).size());
  EXPECT_NE(one, ReadFileBytes(input)) << "the interference should have been removed";
  EXPECT_EQ(one, ReadFileBytes(dir + "/j4.y4m"));
}

TEST_F(CommandTest, ChunksJoinedEqualOneRun) {
  ASSERT_EQ(Run(input + " " + dir + "/whole.y4m measure=false").status, 0);
  // Both ends of a range are included, so the three runs take 3 + 3 + 2 = 8 frames, with no gap or
  // overlap.
  ASSERT_EQ(Run(input + " " + dir + "/a.y4m --frames 0:2 measure=false").status, 0);
  ASSERT_EQ(Run(input + " " + dir + "/b.y4m --frames 3:5 measure=false").status, 0);
  ASSERT_EQ(Run(input + " " + dir + "/c.y4m --frames 6: measure=false").status, 0);
  // Every chunk carries the header; the join keeps the first one.
  const RunResult joined =
      RunShell("cd " + dir + " && { cat a.y4m; tail -n +2 b.y4m; tail -n +2 c.y4m; } > joined.y4m", dir);
  ASSERT_EQ(joined.status, 0);
  EXPECT_EQ(ReadFileBytes(dir + "/joined.y4m"), ReadFileBytes(dir + "/whole.y4m"));
}

TEST_F(CommandTest, ParallelChunkScriptEqualsOneRun) {
  if (std::system("command -v parallel >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "GNU parallel is not installed";
  ASSERT_EQ(Run(input + " " + dir + "/whole.y4m measure=false").status, 0);
  // The script gets the command through the ZELKOR variable, so it runs the built one, and passes
  // the filter argument on. Its output has to match a plain run with the same argument.
  const RunResult r =
      RunShell(std::string("ZELKOR=") + ZELKOR_COMMAND + " " + ZELKOR_SOURCE_DIR +
                   "/scripts/parallel-clean " + input + " " + dir + "/split.y4m 3 measure=false",
               dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(dir + "/split.y4m"), ReadFileBytes(dir + "/whole.y4m"));
}

TEST_F(CommandTest, WisdomIsCachedOnlyForMeasuredPlans) {
  // A cache would hand measured plans to an estimating planner too, so runs that
  // estimate neither read nor write it and stay independent of it.
  const std::string command =
      "XDG_CACHE_HOME=" + dir + "/cache " + ZELKOR_COMMAND + " --no-progress " + input + " /dev/null ";
  // These runs have to come before the measuring one: that one creates the wisdom file, after
  // which its absence could no longer be checked. The command line is built without Zelkor(),
  // whose --no-wisdom would keep the cache out of every run.
  for (const char* estimating : {"measure=false", "show=1", "info=true"}) {
    SCOPED_TRACE(estimating);
    ASSERT_EQ(RunShell(command + estimating, dir).status, 0);
    EXPECT_EQ(access((dir + "/cache/zelkor/wisdom").c_str(), F_OK), -1);
  }
  ASSERT_EQ(RunShell(command + "--frames 0:0", dir).status, 0);
  EXPECT_EQ(access((dir + "/cache/zelkor/wisdom").c_str(), R_OK), 0);
}

// With fx=0 and fy=0 the output equals the input byte for byte. The truncation and interrupt tests
// rely on this when they compare output with input.
TEST_F(CommandTest, NothingToRemoveKeepsEveryByte) {
  ASSERT_EQ(Run(input + " " + dir + "/same.y4m fx=0 fy=0").status, 0);
  EXPECT_EQ(ReadFileBytes(dir + "/same.y4m"), ReadFileBytes(input));
}

TEST_F(CommandTest, ArgumentErrorsCarryTheFilterMessage) {
  struct Case {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"bogus=1", "Zelkor: no argument named \"bogus\"; valid arguments: FX, FY"},
      {"show=1.5", "SHOW"},
      {"fx=101", "Zelkor: fx,fx2,fx3,fx4 must be from 0.0 to 100.0% !"},
      {"FY2=-150", "Zelkor: fy,fy2,fy3,f4 must be from -100.0 to 100.0% !"},
      {"dy=nan", "Zelkor: dy,dy2,dy3,dy4 must be from 0.0 to 50.0% !"},
      {"plane=3", "Zelkor: plane must be 0,1,2"},
      {"fx=1 fx=2", "FX"},
      {"fx", "NAME=VALUE"},
  };
  // Nothing in this loop may create out.y4m. A file left by one case would make the later cases
  // fail too, as they share the folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const RunResult r = Run(input + " " + dir + "/out.y4m " + c.arguments);
    // Status 2 stands for refused arguments; bad input and failures while running give 1.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(access((dir + "/out.y4m").c_str(), F_OK), -1) << "no output after a refusal";
  }
}

TEST_F(CommandTest, BadInputIsRefusedWithTheReason) {
  struct Case {
    const char* name;
    std::string stream;
    const char* message;
  } cases[] = {
      {"444", PatternY4m("YUV4MPEG2 W8 H4 F25:1 C444", 96, 1), "C444"},
      {"mono", PatternY4m("YUV4MPEG2 W8 H4 F25:1 Cmono", 32, 1), "Cmono"},
      {"10 bit", PatternY4m("YUV4MPEG2 W8 H4 F25:1 C420p10", 96, 1), "C420p10"},
      {"alpha", PatternY4m("YUV4MPEG2 W8 H4 F25:1 C444alpha", 128, 1), "C444alpha"},
      {"odd width", PatternY4m("YUV4MPEG2 W7 H4 F25:1 C420", 44, 1), "width"},
      {"odd height", PatternY4m("YUV4MPEG2 W8 H5 F25:1 C420", 64, 1), "height"},
      {"zero size", PatternY4m("YUV4MPEG2 W0 H4 F25:1", 0, 1), "width"},
      {"huge", "YUV4MPEG2 W20000 H16 F25:1\n", "width"},
      {"not y4m", "RIFF....AVI LIST\n", "YUV4MPEG2"},
      {"empty", "", "header"},
  };
  // The picture sizes fit the headers, so the format or size is what gets refused, not a short
  // frame. W7 H4 in 4:2:0 rounds chroma up: 28 + 2 * (4 * 2) = 44 bytes. The "huge" stream has no
  // frame at all, so its header alone must be enough for the refusal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir + "/bad.y4m", c.stream);
    const RunResult r = Run(dir + "/bad.y4m " + dir + "/out.y4m");
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 can match only at the start, so this checks the prefix of the message.
    EXPECT_EQ(r.err.rfind("zelkor: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(access((dir + "/out.y4m").c_str(), F_OK), -1);
  }
}

// Formats the frame server carries but the plug-in does not take: refused before any
// output, to a file and to a pipe, with the format named.
TEST_F(CommandTest, SpectralFilterRefusesFormatsItsPlugInCannotTake) {
  struct Case {
    const char* header;
    int pictureBytes;
    const char* format;
  } cases[] = {
      {"C444 XYSCSS=444", 96, "8-bit 4:4:4 (C444)"},
      {"C411 XYSCSS=411", 48, "8-bit 4:1:1 (C411)"},
      {"Cmono", 32, "8-bit mono (Cmono)"},
      {"C420p9 XYSCSS=420P9", 96, "9-bit 4:2:0 (C420p9)"},
      {"C420p10 XYSCSS=420P10", 96, "10-bit 4:2:0 (C420p10)"},
      {"XYSCSS=420P10", 96, "10-bit 4:2:0 (XYSCSS=420P10)"},
      {"C422p10 XYSCSS=422P10", 128, "10-bit 4:2:2 (C422p10)"},
      {"C422p12", 128, "12-bit 4:2:2 (C422p12)"},
      {"C444p14", 192, "14-bit 4:4:4 (C444p14)"},
      {"C444p16", 192, "16-bit 4:4:4 (C444p16)"},
      {"Cmono16", 64, "16-bit mono (Cmono16)"},
  };
  // Samples deeper than 8 bits take two bytes: an 8x4 picture in C422p10 has 32 + 2 * 16 = 64
  // samples, hence 128 bytes. The format text quotes the header tag that decided it, which is
  // XYSCSS where there is no C tag.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    WriteFileBytes(dir + "/deep.y4m",
                   PatternY4m(std::string("YUV4MPEG2 W8 H4 F25:1 ") + c.header, c.pictureBytes, 2));
    const std::string message = std::string("zelkor: the input is ") + c.format +
                                "; the spectral filter takes 8-bit 4:2:0 and 4:2:2 only"
                                "; zelkor subtract cleans every planar format\n";
    const RunResult toFile = Run(dir + "/deep.y4m " + dir + "/out.y4m --png 0:" + dir + "/out.png");
    EXPECT_EQ(toFile.status, 1);
    // Compared whole, so standard error may hold nothing besides this one line.
    EXPECT_EQ(toFile.err, message);
    EXPECT_EQ(access((dir + "/out.y4m").c_str(), F_OK), -1);
    EXPECT_EQ(access((dir + "/out.png").c_str(), F_OK), -1);
    const RunResult toPipe = Run("- - < " + dir + "/deep.y4m > " + dir + "/piped.y4m");
    EXPECT_EQ(toPipe.status, 1);
    EXPECT_EQ(toPipe.err, message);
    // The shell creates piped.y4m before the command starts, so the check is for an empty file,
    // not a missing one.
    EXPECT_EQ(ReadFileBytes(dir + "/piped.y4m"), "") << "nothing reached the pipe";
    // analyze suggests arguments for the spectral filter: the same refusal.
    const RunResult analyzed = RunShell(std::string(ZELKOR_COMMAND) + " analyze " + dir + "/deep.y4m", dir);
    EXPECT_EQ(analyzed.status, 1);
    EXPECT_EQ(analyzed.err, message);
  }
}

TEST_F(CommandTest, TruncatedInputWritesEveryCompleteFrameThenFails) {
  const std::string whole = ReadFileBytes(input);
  const size_t header = whole.find('\n') + 1;
  const size_t frame = 6 + 128 * 96 * 3 / 2;
  // A frame is 6 + 18432 = 18438 bytes. The cut keeps frames 0 to 4 and 100 bytes of frame 5: its
  // "FRAME" line and 94 bytes of picture.
  WriteFileBytes(dir + "/cut.y4m", whole.substr(0, header + 5 * frame + 100));
  const RunResult r = Run(dir + "/cut.y4m " + dir + "/out.y4m -j 3 fx=0 fy=0");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("frame 5"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes(dir + "/out.y4m"), whole.substr(0, header + 5 * frame));
}

TEST_F(CommandTest, OutputOverInputIsRefused) {
  const std::string before = ReadFileBytes(input);
  // The path leaves the folder and comes back into it, so it names the input with a different
  // string. Comparing the two paths as text would not catch it.
  const RunResult r = Run(input + " " + dir + "/../" + dir.substr(dir.rfind('/') + 1) + "/in.y4m");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("same file"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes(input), before);
}

TEST_F(CommandTest, WriteFailuresAreReported) {
  // Every write to /dev/full fails with ENOSPC, which gives a full disk without filling one.
  const RunResult full = Run(input + " /dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("No space left"), std::string::npos) << full.err;
  // head exits after 10 bytes and leaves the pipe without a reader. PIPESTATUS[0] picks the
  // command's status instead of head's. Status 1 also shows that the command reported the error
  // itself: death by SIGPIPE would give 128 + 13 = 141.
  const RunResult closed =
      RunShell(Zelkor() + " " + input + " - | head -c 10 >/dev/null; exit ${PIPESTATUS[0]}", dir);
  EXPECT_EQ(closed.status, 1);
  EXPECT_NE(closed.err.find("Broken pipe"), std::string::npos) << closed.err;
}

TEST_F(CommandTest, MissingPluginIsARuntimeFailure) {
  const RunResult r = Run(input + " " + dir + "/out.y4m --plugin " + dir + "/none.so");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("none.so"), std::string::npos) << r.err;
}

TEST_F(CommandTest, InterruptWritesTheFramesDoneAndExits130) {
  // The input stays open after its frames, so the command waits in a read when the
  // signal comes.
  const std::string line = "( cat " + input + "; sleep 6 ) | " + Zelkor() + " - " + dir +
                           "/out.y4m -j 2 fx=0 fy=0 & pid=$!; sleep 2; kill -INT $pid; wait $pid";
  // In a background pipeline $! is the last process, here the command, so the signal reaches it
  // and not cat. A script's background jobs start with SIGINT ignored, so the command has to set
  // its own handler to react at all. The input stays open for 6 seconds, well past the signal at
  // 2.
  const RunResult r = RunShell(line, dir);
  // 130 is 128 + 2, the number of SIGINT.
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(ReadFileBytes(dir + "/out.y4m"), ReadFileBytes(input));
}

TEST_F(CommandTest, InterruptEndsAStalledOutputWithinASecond) {
  // The reader of the output never reads, so the pipe fills (the clip is larger than it)
  // and stays full; the frames are all read long before the signal comes.
  for (const char* threads : {"-j 1", "-j 6"}) {
    SCOPED_TRACE(threads);
    // The background subshell holds the read end of the FIFO open without reading, so the command
    // can open its output but soon blocks in writing. The status is saved right after wait,
    // because the later commands would overwrite $?. Removing the FIFO at the end lets mkfifo
    // succeed again in the second round.
    const std::string line = "mkfifo " + dir + "/out; (exec 3<" + dir + "/out; sleep 8) & holder=$!; " +
                             Zelkor() + " " + input + " " + dir + "/out " + threads +
                             " fx=0 fy=0 & pid=$!; sleep 1; start=$(date +%s%N); kill -INT $pid; wait $pid; "
                             "status=$?; echo $(( ($(date +%s%N) - start) / 1000000 )) > " +
                             dir + "/ms; kill $holder; rm -f " + dir + "/out; exit $status";
    const RunResult r = RunShell(line, dir);
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_NE(r.err.find("is incomplete: the output took nothing for a second"), std::string::npos) << r.err;
    // The file holds milliseconds from signal to exit, as nanoseconds divided by 1000000. The
    // limit leaves half a second on top of the one-second wait for the output.
    EXPECT_LT(std::stoi(ReadFileBytes(dir + "/ms")), 1500);
  }
}

TEST_F(CommandTest, PngSnapshotReadsBackWithTheFrameSize) {
  ASSERT_EQ(Run(input + " /dev/null show=1 info=true --png 3:" + dir + "/s.png").status, 0);
  png_image image{};
  // libpng's simplified API requires the version to be set in an otherwise zeroed structure before
  // the first call.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir + "/s.png").c_str()));
  EXPECT_EQ(image.width, 128u);
  EXPECT_EQ(image.height, 96u);
  EXPECT_EQ(image.format & PNG_FORMAT_FLAG_COLOR, static_cast<unsigned>(PNG_FORMAT_FLAG_COLOR));
  // Only the header was read. Without a finishing read, the state allocated by the begin call has
  // to be freed here.
  png_image_free(&image);

  // 99 is a well-formed frame number, but the clip has only frames 0 to 7, so this fails with 1
  // and not as an argument error.
  const RunResult missing = Run(input + " /dev/null --png 99:" + dir + "/none.png");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("99"), std::string::npos) << missing.err;
}

TEST_F(CommandTest, HelpListsTheFilterArgumentsOfThePlugin) {
  // Help goes to standard output, which RunShell does not collect, so the line redirects it to a
  // file.
  const RunResult r = RunShell(std::string(ZELKOR_COMMAND) + " --help > " + dir + "/help.txt", dir);
  EXPECT_EQ(r.status, 0);
  const std::string help = ReadFileBytes(dir + "/help.txt");
  for (const char* name : {"FX (float)", "SHARP4 (float)", "PLANE (int)", "INFO (bool)", "ffmpeg", "-j"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
  // An input without an output is refused as an argument error.
  EXPECT_EQ(RunShell(std::string(ZELKOR_COMMAND) + " a.y4m", dir).status, 2);
}

TEST(DemoTest, CleaningGainsAtLeastTenDecibels) {
  const test_support::TempDir scratch;
  const std::string dir = scratch.Path();
  const RunResult r =
      RunShell(std::string(ZELKOR_COMMAND) + " demo " + dir + "/demo > " + dir + "/out.txt", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string out = ReadFileBytes(dir + "/out.txt");
  const size_t at = out.find("  gain ");
  ASSERT_NE(at, std::string::npos) << out;
  // "  gain " is 7 characters long, so the number is parsed from just behind it.
  EXPECT_GE(std::stod(out.substr(at + 7)), 10.0) << out;
  for (const char* png : {"before.png", "after.png", "spectrum.png", "offgrid/after-subtract.png"})
    EXPECT_EQ(access((dir + "/demo/" + png).c_str(), R_OK), 0) << png;
  // The second sample, off the grid: the wave remover beats the spectral filter with
  // analyze's arguments by at least 6 dB, and the table says so.
  const size_t row = out.find("  off the grid (40.5 x -30.25)");
  ASSERT_NE(row, std::string::npos) << out;
  double before = 0, spectral = 0, subtract = 0;
  // The row label is 30 characters long and contains numbers itself, so parsing has to start after
  // it. All three columns must convert, or the comparisons below would use the zeros set above.
  ASSERT_EQ(std::sscanf(out.c_str() + row + 30, "%lf %lf %lf", &before, &spectral, &subtract), 3) << out;
  // With subtract at 40 dB, for example, spectral may be at most 34 and before at most 25.
  EXPECT_GE(subtract - spectral, 6.0) << out;
  EXPECT_GE(subtract - before, 15.0) << out;
}

}  // namespace
}  // namespace zelkor
