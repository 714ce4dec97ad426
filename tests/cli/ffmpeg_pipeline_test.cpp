// The command between two real ffmpeg processes, as users run it.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/command_runner.h"

namespace zelkor {
namespace {

using test_support::ReadFileBytes;
using test_support::RunShell;
using test_support::Zelkor;

// Width, height, pix_fmt and rate of the first video stream, as ffprobe reports them,
// followed by the number of frames it decodes.
std::string Probe(const std::string& file, const std::string& dir) {
  // Calls that share a dir overwrite the same probe.txt, so the text is read back and returned
  // before the next call can replace it.
  const std::string out = dir + "/probe.txt";
  // -count_frames makes ffprobe decode the whole stream to fill nb_read_frames, and csv=p=0 prints
  // the bare values without a section name in front.
  RunShell(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=width,height,pix_fmt,r_frame_rate,nb_read_frames -of csv=p=0 " +
          file + " > " + out,
      dir);
  return ReadFileBytes(out);
}

// Compares the clip that went through the filter with one that skipped it, both stored as raw
// video in NUT, so whatever ffmpeg and the container do to the stream properties is the same on
// both sides. Picture contents are not compared, since an active peak may change them.
TEST(FfmpegPipelineTest, FormatSizeRateAndCountSurviveAPipeThroughTheFilter) {
  if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  struct Case {
    const char* pixFmt;
    // Pasted into the source filter and into the expected probe text alike. ffprobe prints rates
    // as fractions, and "25" still matches as the start of "25/1".
    const char* rate;
  } cases[] = {{"yuv420p", "25"}, {"yuv422p", "30000/1001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixFmt);
    const test_support::TempDir scratch;
    const std::string dir = scratch.Path();
    const std::string source = std::string("ffmpeg -v error -f lavfi -i testsrc2=size=96x64:rate=") + c.rate +
                               " -frames:v 7 -pix_fmt " + c.pixFmt + " -f yuv4mpegpipe -";
    const auto r = RunShell(source + " | " + Zelkor() + " - - -j 2 fx=20 fy=10 sharp=1 measure=false | " +
                                "ffmpeg -v error -y -i - -c:v rawvideo " + dir + "/out.nut",
                            dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto ref = RunShell(source + " | ffmpeg -v error -y -i - -c:v rawvideo " + dir + "/ref.nut", dir);
    ASSERT_EQ(ref.status, 0) << ref.err;
    const std::string probe = Probe(dir + "/out.nut", dir);
    EXPECT_EQ(probe, Probe(dir + "/ref.nut", dir));
    // Two empty probes would also compare equal, so the literal size, format and rate are looked
    // for as well, and the frame count after them.
    EXPECT_NE(probe.find(std::string("96,64,") + c.pixFmt + "," + c.rate), std::string::npos) << probe;
    EXPECT_NE(probe.find(",7"), std::string::npos) << probe;
  }
}

TEST(FfmpegPipelineTest, UnchangedPackedClipComesBackByteForByte) {
  if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const test_support::TempDir scratch;
  const std::string dir = scratch.Path();
  ASSERT_EQ(RunShell("ffmpeg -v error -f lavfi -i testsrc2=size=80x48:rate=25 -frames:v 5 -pix_fmt yuv422p "
                     "-f yuv4mpegpipe " +
                         dir + "/in.y4m",
                     dir)
                .status,
            0);
  // fx=0 fy=0 leaves no peak active: every sample goes through packing and unpacking only.
  const auto r = RunShell(Zelkor() + " " + dir + "/in.y4m " + dir + "/out.y4m fx=0 fy=0", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string in = ReadFileBytes(dir + "/in.y4m");
  // Makes sure ffmpeg really wrote 4:2:2, the format that is packed. With another tag the
  // comparison below could pass without any packing having been tested.
  ASSERT_NE(in.find("C422"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(dir + "/out.y4m"), in);
}

}  // namespace
}  // namespace zelkor
