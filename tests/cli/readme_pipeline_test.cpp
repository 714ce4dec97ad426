// The README's ffmpeg lines, run as written (the command built here for build/zelkor) on
// tiny clips of the names they use, so that what the README tells a user keeps working
// with the ffmpeg this system ships.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/command_runner.h"

namespace zelkor {
namespace {

using namespace test_support;

// Every line of a fenced block that starts with "ffmpeg ", continuation lines joined.
std::vector<std::string> ReadmeFfmpegLines() {
  std::ifstream file(std::string(ZELKOR_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << file.rdbuf();
  const std::string readme = text.str();
  std::vector<std::string> lines;
  const std::regex fence("```\\n([^`]*)```");
  for (std::sregex_iterator it(readme.begin(), readme.end(), fence), end; it != end; ++it) {
    const std::string block = std::regex_replace((*it)[1].str(), std::regex("\\\\\\n"), " ");
    std::istringstream rows(block);
    for (std::string row; std::getline(rows, row);)
      if (row.rfind("ffmpeg ", 0) == 0) lines.push_back(row);
  }
  return lines;
}

std::string Probe(const std::string& entries, const std::string& file, const std::string& dir) {
  RunShell("ffprobe -v error -show_entries " + entries + " -of csv=p=0 " + file + " > " + dir + "/probe.txt",
           dir);
  return ReadFileBytes(dir + "/probe.txt");
}

TEST(ReadmePipelineTest, EveryFfmpegLineOfTheReadmeRunsAsWritten) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const TempDir scratch;
  const std::string dir = scratch.Path();
  // The sources the README names: a tape with an 8-bit picture and a 10-bit 4:2:2 capture,
  // both with sound.
  const std::string sources =
      "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=96x64:rate=25 -f lavfi -i sine=frequency=440 "
      "-t 0.4 -pix_fmt yuv420p -c:v ffv1 -c:a flac tape.mkv && "
      "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=96x64:rate=25 -f lavfi -i sine=frequency=440 "
      "-t 0.4 -pix_fmt yuv422p10le -c:v prores_ks -c:a pcm_s16le capture.mov";
  ASSERT_EQ(RunShell("cd " + dir + " && " + sources, dir).status, 0);
  const std::vector<std::string> lines = ReadmeFfmpegLines();
  ASSERT_GE(lines.size(), 3u) << "the README's pipelines were not found";
  for (std::string line : lines) {
    SCOPED_TRACE(line);
    line = std::regex_replace(line, std::regex("build/zelkor"), ZELKOR_COMMAND);
    // Quiet and never asking whether to overwrite.
    line = std::regex_replace(line, std::regex("(^|\\| *)ffmpeg "), "$1ffmpeg -nostdin -y -v error ");
    const RunResult r = RunShell("set -o pipefail; cd " + dir + " && " + line, dir);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  // What the README promises of them.
  EXPECT_EQ(Probe("stream=color_primaries,color_transfer,color_space", dir + "/clean.mov", dir),
            "bt709,bt709,bt709\n");
  EXPECT_EQ(Probe("stream=codec_type", dir + "/clean-with-audio.mov", dir), "video\naudio\n");
}

}  // namespace
}  // namespace zelkor
