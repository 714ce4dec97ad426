// Bad files and refused choices of output: each gets one line and its status, before any
// frame is written or at the frame where it shows, and leaves no container behind (an
// existing OUTPUT as it was, no temporary file beside it).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>

#include "tests/cli/command_runner.h"

namespace zelkor {
namespace {

using test_support::ReadFileBytes;
using test_support::RunShell;
using test_support::TempDir;
using test_support::WriteFileBytes;

// The sources the cases read, each made by ffmpeg in the case's folder.
const char* const kTape = "-f lavfi -i testsrc2=size=64x48:rate=25:d=0.4 -c:v ffv1 -attach notes.txt "
                          "-metadata:s:t mimetype=text/plain tape.mkv";
// An mp4 whose index (written last) is missing: a capture cut short.
const char* const kCutMp4 = "-f lavfi -i testsrc2=size=64x48:rate=25:d=0.4 -c:v libx264 cut.mp4 && head -c "
                            "$(($(stat -c %s cut.mp4) / 2)) cut.mp4 > cut-short.mp4";
const char* const kSound = "-f lavfi -i sine=r=48000:d=0.4 -c:a aac sound.mkv";
const char* const kGap = "-f lavfi -i testsrc2=size=64x48:rate=25:d=0.4 -vf \"setpts='(N+if(gte(N,5),3,0))/25/TB'\" "
                         "-fps_mode passthrough -c:v ffv1 gap.mkv";
// One frame dropped from an AVI, whose ticks are frames: a step of two.
const char* const kDropped = "-f lavfi -i testsrc2=size=64x48:rate=25:d=0.4 -vf "
                             "\"setpts='(N+if(gte(N,5),1,0))/25/TB'\" -fps_mode passthrough -c:v mpeg4 dropped.avi";
const char* const kRgb = "-f lavfi -i testsrc2=size=64x48:rate=25:d=0.4 -c:v ffv1 -pix_fmt bgr0 rgb.mkv";
const char* const kY4m = "-f lavfi -i testsrc2=size=64x48:rate=25:d=0.2 -f yuv4mpegpipe tape.y4m";

struct Case {
  const char* name;
  const char* make;       // ffmpeg's arguments for the input
  std::string arguments;  // run in the folder; OUTPUT is out.*; @Z is the command
  const char* output;
  int status;
  const char* message;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"an mp4 cut before its index", kCutMp4, "subtract cut-short.mp4 out.mkv", "out.mkv", 1,
     "nor a container that can be read: \"cut-short.mp4\""},
    {"no video stream", kSound, "subtract sound.mkv out.mkv", "out.mkv", 1, "\"sound.mkv\" holds no video stream"},
    {"a variable frame rate, met at frame 5", kGap, "subtract gap.mkv out.mkv", "out.mkv", 1,
     "\"gap.mkv\" has a variable frame rate: frame 5 comes 0.16 s after the frame before it"},
    {"a frame dropped from an avi", kDropped, "subtract dropped.avi out.avi", "out.avi", 1,
     "\"dropped.avi\" has a variable frame rate: frame 5 comes 0.08 s after the frame before it"},
    {"a format the filters do not take", kRgb, "subtract rgb.mkv out.mkv", "out.mkv", 1,
     "\"rgb.mkv\" decodes to bgr0, which the filters do not take"},
    {"an encoder that does not exist", kTape, "subtract tape.mkv out.mkv --encoder nosuch", "out.mkv", 2,
     "--encoder nosuch: no such video encoder"},
    {"an option the encoder does not have", kTape, "subtract tape.mkv out.mkv --encoder-option nosuch=1", "out.mkv", 2,
     "--encoder-option nosuch=1: the ffv1 encoder has no option nosuch"},
    {"a value the encoder refuses", kTape, "subtract tape.mkv out.mkv --encoder libx264 --encoder-option crf=abc",
     "out.mkv", 2, "--encoder-option crf=abc: the libx264 encoder refuses it"},
    {"a picture the encoder cannot encode (DV of 64x48)", kTape, "subtract tape.mkv out.dv", "out.dv", 2,
     "the dvvideo encoder cannot encode 64x48 8-bit 4:2:0"},
    {"a container that cannot hold a codec", kTape, "subtract tape.mkv out.mp4 --encoder ffv1", "out.mp4", 2,
     "cannot hold ffv1 video"},
    {"a stream the output cannot hold", kTape, "subtract tape.mkv out.mp4", "out.mp4", 2,
     "cannot hold stream #1 (attachment, none) of \"tape.mkv\""},
    {"an encoder for a Y4M output", kTape, "subtract tape.mkv out.y4m --encoder ffv1", "out.y4m", 2,
     "--encoder and --encoder-option are for a container OUTPUT"},
    {"an encoder option that is no KEY=VALUE", kTape, "subtract tape.mkv out.mkv --encoder-option crf", "out.mkv", 2,
     "--encoder-option crf: expected KEY=VALUE"},
    {"a part of a container into a container", kTape, "subtract tape.mkv out.mkv --frames 2:5", "out.mkv", 2,
     "--frames with a container INPUT and OUTPUT"},
    // A stop signal after frames were made: the container would be no result in part, so
    // none of them reached OUTPUT.
    {"interrupted after the first frames", kY4m, "--version >/dev/null; ( cat tape.y4m; sleep 6 ) | @Z - out.mkv "
     "fx=0 fy=0 --no-progress & pid=$!; sleep 2; kill -TERM $pid; wait $pid; exit $?; #",
     "out.mkv", 128 + SIGTERM,
     "interrupted after 0 frames; the container OUTPUT \"out.mkv\" was not completed and is not written"},
    // FFV1 takes 4, 6, 9, 12, 16, 24 ... slices, which only opening it tells.
    {"the spectral command, options the encoder cannot open with", kTape, "tape.mkv out.mkv fx=0 fy=0 --encoder-option slices=5",
     "out.mkv", 2, "the ffv1 encoder cannot encode 64x48 8-bit 4:2:0 at 25:1 fps with these options"},
};

class ContainerErrorsTest : public ::testing::TestWithParam<Case> {};

TEST_P(ContainerErrorsTest, SaysWhyInOneLineAndLeavesNoOutput) {
  if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  const Case& c = GetParam();
  TempDir scratch;
  const std::string dir = scratch.Path();
  WriteFileBytes(dir + "/notes.txt", "tape notes\n");
  ASSERT_EQ(RunShell("cd " + dir + " && ffmpeg -nostdin -v error -y " + c.make, dir).status, 0) << c.make;
  const std::string out = dir + "/" + c.output;
  WriteFileBytes(out, "kept");
  std::string command = std::string(ZELKOR_COMMAND) + " " + c.arguments;
  for (size_t at; (at = command.find("@Z")) != std::string::npos;) command.replace(at, 2, ZELKOR_COMMAND);
  const test_support::RunResult run =
      RunShell("cd " + dir + " && " + command + " --no-progress" + (c.arguments.rfind("subtract", 0) == 0 ? "" : " --no-wisdom"), dir);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  const std::string lastLine = run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1);
  EXPECT_EQ(lastLine.rfind("zelkor: ", 0), 0u) << run.err;
  EXPECT_TRUE(ReadFileBytes(out) == "kept") << "OUTPUT was overwritten";
  EXPECT_EQ(RunShell("test -z \"$(ls -A " + dir + " | grep '^\\.')\"", dir).status, 0) << "a temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(Cases, ContainerErrorsTest, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

}  // namespace
}  // namespace zelkor
