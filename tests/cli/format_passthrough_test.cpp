// Every planar format ffmpeg writes, through a frame server with nothing to do, from a
// file and through pipes between real ffmpeg processes: ffmpeg decodes the same frames
// (framecrc) and a file comes back byte for byte, header included. (ffmpeg writes no
// 14-bit mono Y4M; the reader's tests cover Cmono14.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/cli/command_runner.h"

namespace zelkor {
namespace {

using test_support::ReadFileBytes;
using test_support::RunShell;
using test_support::WriteFileBytes;

struct FormatRow {
  const char* pixFmt;
  const char* size;
  const char* cTag;        // expected in the header ffmpeg writes
  const char* renamedTag;  // the C tag to put in its place, "" to drop it, null to keep it
  bool planar422;          // read 8-bit 4:2:2 as three planes instead of YUY2
};

const FormatRow kRows[] = {
    {"yuv420p", "96x64", "C420jpeg", nullptr, false},
    {"yuv420p", "96x64", "C420jpeg", "C420", false},
    {"yuv420p", "96x64", "C420jpeg", "C420mpeg2", false},
    {"yuv420p", "96x64", "C420jpeg", "C420paldv", false},
    {"yuv420p", "96x64", "C420jpeg", "", false},
    {"yuv422p", "96x64", "C422", nullptr, false},
    {"yuv422p", "96x64", "C422", nullptr, true},
    {"yuv444p", "33x17", "C444", nullptr, false},
    {"yuv411p", "96x17", "C411", nullptr, false},
    {"gray", "33x17", "Cmono", nullptr, false},
    {"yuv420p9le", "96x64", "C420p9", nullptr, false},
    {"yuv420p10le", "96x64", "C420p10", nullptr, false},
    {"yuv420p12le", "96x64", "C420p12", nullptr, false},
    {"yuv420p14le", "96x64", "C420p14", nullptr, false},
    {"yuv420p16le", "96x64", "C420p16", nullptr, false},
    {"yuv422p9le", "96x17", "C422p9", nullptr, false},
    {"yuv422p10le", "96x17", "C422p10", nullptr, false},
    {"yuv422p12le", "96x17", "C422p12", nullptr, false},
    {"yuv422p14le", "96x17", "C422p14", nullptr, false},
    {"yuv422p16le", "96x17", "C422p16", nullptr, false},
    {"yuv444p9le", "33x17", "C444p9", nullptr, false},
    {"yuv444p10le", "33x17", "C444p10", nullptr, false},
    {"yuv444p12le", "33x17", "C444p12", nullptr, false},
    {"yuv444p14le", "33x17", "C444p14", nullptr, false},
    {"yuv444p16le", "33x17", "C444p16", nullptr, false},
    {"gray9le", "33x17", "Cmono9", nullptr, false},
    {"gray10le", "33x17", "Cmono10", nullptr, false},
    {"gray12le", "33x17", "Cmono12", nullptr, false},
    {"gray16le", "33x17", "Cmono16", nullptr, false},
};

class FormatPassthroughTest : public ::testing::Test {
 protected:
  std::string Run(const std::string& line) {
    const test_support::RunResult r = RunShell("set -o pipefail; " + line, dir);
    EXPECT_EQ(r.status, 0) << line << "\n" << r.err;
    return r.err;
  }
  test_support::TempDir scratch;
  std::string dir = scratch.Path();
};

std::string Source(const FormatRow& row) {
  return std::string("ffmpeg -v error -f lavfi -i testsrc2=size=") + row.size +
         ":rate=25 -frames:v 4 -pix_fmt " + row.pixFmt + " -strict -1 -f yuv4mpegpipe -";
}

std::string Passthrough(const FormatRow& row) {
  return std::string(Y4M_PASSTHROUGH) + (row.planar422 ? " --planar-422" : "");
}

// ffmpeg's decoded frames, one checksum line each; -f yuv4mpegpipe also for pipes.
std::string Framecrc(const std::string& input) {
  return "ffmpeg -v error -f yuv4mpegpipe -i " + input + " -f framecrc -";
}

TEST_F(FormatPassthroughTest, EveryFormatComesThroughUnchangedFromFilesAndPipes) {
  if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  for (const FormatRow& row : kRows) {
    const std::string label = std::string(row.pixFmt) +
                              (row.renamedTag ? std::string(" as C") + row.renamedTag : "") +
                              (row.planar422 ? " (planar)" : "");
    SCOPED_TRACE(label);
    const std::string in = dir + "/in.y4m", out = dir + "/out.y4m";
    Run(Source(row) + " > " + in);
    std::string bytes = ReadFileBytes(in);
    const size_t headerEnd = bytes.find('\n');
    const size_t tag = bytes.find(std::string(" ") + row.cTag + " ");
    ASSERT_LT(tag, headerEnd) << bytes.substr(0, headerEnd);
    if (row.renamedTag) {
      const std::string renamed = *row.renamedTag ? std::string(" ") + row.renamedTag : "";
      bytes.replace(tag, std::string(row.cTag).size() + 1, renamed);
      WriteFileBytes(in, bytes);
    }

    // A file: every byte, header included, and ffmpeg sees the same frames.
    Run(Passthrough(row) + " " + in + " " + out);
    EXPECT_EQ(ReadFileBytes(out), bytes);
    Run(Framecrc(in) + " > " + dir + "/in.crc");
    Run(Framecrc(out) + " > " + dir + "/out.crc");
    const std::string crc = ReadFileBytes(dir + "/in.crc");
    EXPECT_NE(crc.find("0,          3,"), std::string::npos) << crc;
    EXPECT_EQ(ReadFileBytes(dir + "/out.crc"), crc);

    // Pipes: ffmpeg writes into the frame server, ffmpeg reads what comes out.
    const std::string feed = row.renamedTag ? "cat " + in : Source(row);
    Run(feed + " | " + Passthrough(row) + " - - | " + Framecrc("-") + " > " + dir + "/pipe.crc");
    EXPECT_EQ(ReadFileBytes(dir + "/pipe.crc"), crc);
    Run(feed + " | " + Passthrough(row) + " - - > " + dir + "/pipe.y4m");
    EXPECT_EQ(ReadFileBytes(dir + "/pipe.y4m"), bytes);
  }
}

}  // namespace
}  // namespace zelkor
