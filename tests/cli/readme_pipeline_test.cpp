// The manual's ffmpeg lines (of the files the README's manual moved into), run as written,
// with the command built here on PATH as zelkor (and for build/zelkor), on tiny clips of
// the names they use, so that what the manual tells a user keeps working with the ffmpeg
// this system ships. The README's own recipes are run by readme_recipes_test.cpp.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/command_runner.h"

namespace zelkor {
namespace {

using namespace test_support;

// Every line of a fenced block of the file that starts with "ffmpeg ", continuation lines
// joined.
std::vector<std::string> FfmpegLines(const std::string& path) {
  std::ifstream file(path);
  EXPECT_TRUE(file) << path;
  std::vector<std::string> lines;
  bool inBlock = false;
  std::string joined;
  for (std::string row; std::getline(file, row);) {
    if (row.rfind("```", 0) == 0) {
      inBlock = !inBlock;
      continue;
    }
    if (!inBlock) continue;
    const bool continues = !row.empty() && row.back() == '\\';
    joined += continues ? row.substr(0, row.size() - 1) : row;
    if (continues) continue;
    if (joined.rfind("ffmpeg ", 0) == 0) lines.push_back(joined);
    joined.clear();
  }
  return lines;
}

TEST(ReadmePipelineTest, EveryFfmpegLineOfTheManualRunsAsWritten) {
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
  std::vector<std::string> lines;
  for (const char* manual : {"docs/formats.md", "docs/spectral.md", "docs/subtract.md"}) {
    const std::vector<std::string> found = FfmpegLines(std::string(ZELKOR_SOURCE_DIR) + "/" + manual);
    EXPECT_FALSE(found.empty()) << "no ffmpeg line in " << manual;
    lines.insert(lines.end(), found.begin(), found.end());
  }
  // The command as the manual names it, installed.
  ASSERT_EQ(
      RunShell("mkdir -p " + dir + "/bin && ln -s " + ZELKOR_COMMAND + " " + dir + "/bin/zelkor", dir).status,
      0);
  for (std::string line : lines) {
    SCOPED_TRACE(line);
    line = Replaced(line, "build/zelkor", ZELKOR_COMMAND);
    // Quiet and never asking whether to overwrite.
    line = Replaced("| " + line, "| ffmpeg ", "| ffmpeg -nostdin -y -v error ").substr(2);
    const RunResult r =
        RunShell("set -o pipefail; export PATH=" + dir + "/bin:$PATH; cd " + dir + " && " + line, dir);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  // What the README promises of them.
  EXPECT_EQ(ProbeEntries("stream=color_primaries,color_transfer,color_space", dir + "/clean.mov", dir),
            "bt709,bt709,bt709\n");
  EXPECT_EQ(ProbeEntries("stream=codec_type", dir + "/clean-with-audio.mov", dir), "video\naudio\n");
}

}  // namespace
}  // namespace zelkor
