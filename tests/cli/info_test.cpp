// zelkor info: the facts of a stream's header and its frame count, from a file's size, a
// pipe read through, or FRAME lines that carry parameters; a truncated last picture fails.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/command_runner.h"

namespace zelkor {
namespace {

using test_support::PatternY4m;
using test_support::ReadFileBytes;
using test_support::RunResult;
using test_support::RunShell;
using test_support::WriteFileBytes;

// Runs the info command through the shell on small generated Y4M streams and checks its exit
// status, standard output and standard error. Each test writes its stream to input, runs a line
// built from Command() through Info(), and compares the facts read back from a file in the scratch
// folder. The members must stay in this order, since dir is initialised from scratch and input
// from dir.
class InfoTest : public ::testing::Test {
 protected:
  // The command's standard output, its status and standard error.
  RunResult Info(const std::string& line, std::string& out) {
    // The redirect binds to the last command of a pipeline, so a line starting with cat still
    // captures zelkor's output. The shell empties facts.txt before each run, so no facts survive
    // from an earlier one.
    const RunResult r = RunShell(line + " > " + dir + "/facts.txt", dir);
    out = ReadFileBytes(dir + "/facts.txt");
    return r;
  }
  std::string Command() const { return std::string(ZELKOR_COMMAND) + " info "; }
  test_support::TempDir scratch;
  std::string dir = scratch.Path(), input = dir + "/in.y4m";
};

TEST_F(InfoTest, CountsTheFramesOfEveryFormatFromAFileAndAPipe) {
  struct Case {
    const char* header;
    // Bytes of one picture at 16x8: 4:2:0 in 8 bits is 128 luma plus two 8x4 planes of 32, so 192;
    // samples deeper than 8 bits take two bytes, so 4:2:2 in 10 bits is 256 samples and 512 bytes.
    int pictureBytes;
    const char* facts;  // the lines after frame_rate ... aspect
  } cases[] = {
      {"YUV4MPEG2 W16 H8 F25:1 C420jpeg", 192, "sampling=4:2:0\nbits=8\nframe_bytes=192\n"},
      {"YUV4MPEG2 W16 H8", 192, "sampling=4:2:0\nbits=8\nframe_bytes=192\n"},
      {"YUV4MPEG2 W16 H8 C422p10 XYSCSS=422P10", 512, "sampling=4:2:2\nbits=10\nframe_bytes=512\n"},
      {"YUV4MPEG2 W16 H8 C444p16", 768, "sampling=4:4:4\nbits=16\nframe_bytes=768\n"},
      {"YUV4MPEG2 W16 H8 C420p12", 384, "sampling=4:2:0\nbits=12\nframe_bytes=384\n"},
      {"YUV4MPEG2 W16 H8 Cmono", 128, "sampling=mono\nbits=8\nframe_bytes=128\n"},
      {"YUV4MPEG2 W16 H8 C411", 192, "sampling=4:1:1\nbits=8\nframe_bytes=192\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    WriteFileBytes(input, PatternY4m(c.header, c.pictureBytes, 5));
    for (const std::string& line : {Command() + input, "cat " + input + " | " + Command() + "-"}) {
      std::string out;
      const RunResult r = Info(line, out);
      ASSERT_EQ(r.status, 0) << r.err;
      // Comparison starts at sampling=, so the cases need not repeat the size, rate and aspect
      // lines.
      const size_t facts = out.find("sampling=");
      ASSERT_NE(facts, std::string::npos) << out;
      EXPECT_EQ(out.substr(facts), std::string(c.facts) + "frames=5\n") << line;
    }
  }
}

TEST_F(InfoTest, PrintsTheHeadersFactsAndReadsThroughFrameParameters) {
  // FRAME lines of any length put the size out of step with the count: read through.
  std::string stream = "YUV4MPEG2 W16 H8 F30000:1001 Ib A10:11 C422p10 XYSCSS=422P10\n";
  // The header lines take 6, 9, 10 and 11 bytes, so dividing the file size by one fixed frame
  // length would miscount.
  for (int f = 0; f < 4; ++f)
    stream +=
        (f == 0 ? std::string("FRAME") : "FRAME X" + std::string(f, 'x')) + "\n" + std::string(512, 'a');
  WriteFileBytes(input, stream);
  std::string out;
  const RunResult r = Info(Command() + input, out);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      out,
      "width=16\nheight=8\nframe_rate=30000:1001\ninterlacing=b\naspect=10:11\nsampling=4:2:2\nbits=10\n"
      "frame_bytes=512\nframes=4\n");
}

TEST_F(InfoTest, FailsOnWhatARunWouldFailOn) {
  const std::string whole = PatternY4m(test_support::k420Header, test_support::k420Picture, 3);
  struct Case {
    const char* name;
    std::string bytes;
    int status;
    const char* message;
  } cases[] = {
      {"a truncated last picture", whole.substr(0, whole.size() - 1), 1,
       "zelkor: input truncated in frame 2 (191 of 192 picture bytes)\n"},
      {"not Y4M", "RIFF....AVI LIST", 1, "zelkor: "},
      // Counted by the file's size, it passed for three frames.
      {"a broken FRAME line after the first",
       std::string(whole).replace(whole.find("FRAME", whole.find("FRAME") + 1), 5, "FRAMX"), 1,
       "zelkor: bad frame header in frame 1 (expected FRAME)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(input, c.bytes);
    std::string out;
    const RunResult r = Info(Command() + input, out);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(out, "") << "facts printed for a stream that fails";
  }
  std::string out;
  EXPECT_EQ(Info(Command(), out).status, 2);
}

}  // namespace
}  // namespace zelkor
