// docs/containers.md's command lines, run as written (the built command for zelkor) on
// small clips of the names they use, so that what it tells a user keeps working.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/command_runner.h"

namespace zelkor {
namespace {

using namespace test_support;

// Every line of an `sh` block that runs zelkor, ffmpeg or parallel-clean.
std::vector<std::string> DocLines() {
  std::ifstream file(std::string(ZELKOR_SOURCE_DIR) + "/docs/containers.md");
  std::vector<std::string> lines;
  bool inShell = false, inBlock = false;
  for (std::string row; std::getline(file, row);) {
    if (row.rfind("```", 0) == 0) {
      inShell = !inBlock && row == "```sh";
      inBlock = !inBlock;
      continue;
    }
    if (inShell && (row.rfind("zelkor ", 0) == 0 || row.rfind("ffmpeg ", 0) == 0 ||
                    row.rfind("scripts/parallel-clean ", 0) == 0))
      lines.push_back(row);
  }
  return lines;
}

TEST(ContainerDocsTest, EveryCommandLineOfTheContainerDocsRunsAsWritten) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const TempDir scratch;
  const std::string dir = scratch.Path();
  const std::string wave = ",format=yuv420p,geq=lum='lum(X,Y)+14*sin(2*PI*(X*9/W+Y*5/H))':cb='cb(X,Y)':cr='cr(X,Y)'";
  const std::string sources =
      "ffmpeg -nostdin -v error -f lavfi -i \"testsrc2=size=64x48:rate=25:d=0.4" + wave +
      "\" -f lavfi -i sine=r=48000:d=0.4 -c:v libx264 -c:a aac tape.mkv && "
      "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=64x48:rate=25:d=0.4 -f lavfi -i sine=r=48000:d=0.4 "
      "-c:v prores_ks -pix_fmt yuv422p10le -c:a pcm_s16le -timecode 01:00:00:00 master.mov && "
      "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=720x576:rate=25:d=0.2 -f lavfi -i "
      "sine=r=48000:d=0.2,aformat=channel_layouts=stereo -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le clip.dv";
  ASSERT_EQ(RunShell("cd " + dir + " && " + sources, dir).status, 0);
  const std::vector<std::string> lines = DocLines();
  ASSERT_GE(lines.size(), 12u) << "the docs' command lines were not found";
  const std::string zelkor = ZELKOR_COMMAND;
  for (std::string line : lines) {
    SCOPED_TRACE(line);
    if (line.rfind("zelkor ", 0) == 0) line = zelkor + line.substr(6);
    line = Replaced(line, "| zelkor ", "| " + zelkor + " ");
    line = Replaced(line, "scripts/parallel-clean ",
                    "env ZELKOR=" + zelkor + " " + ZELKOR_SOURCE_DIR + "/scripts/parallel-clean ");
    line = Replaced("| " + line, "| ffmpeg ", "| ffmpeg -nostdin -y -v error ").substr(2);
    const RunResult r = RunShell("set -o pipefail; cd " + dir + " && " + line + " > /dev/null", dir);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  // What the docs promise of them.
  EXPECT_EQ(ProbeEntries("stream=codec_type", dir + "/clean.mkv", dir), "video\naudio\n");
  EXPECT_EQ(ProbeEntries("stream=codec_type", dir + "/piped.mkv", dir), "video\naudio\n");
  // ProRes as asked, the sound, and the timecode track made again from the tag.
  EXPECT_EQ(ProbeEntries("stream=codec_name,codec_tag_string:stream_tags=timecode", dir + "/clean.mov", dir),
            "prores,apch,01:00:00:00\npcm_s16le,sowt\nunknown,tmcd,01:00:00:00\n");
}

}  // namespace
}  // namespace zelkor
