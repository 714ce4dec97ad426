// analyze suggests only what subtract itself takes as interference: clean moving pictures
// whose own texture has sharp peaks get no suggestion, and a real wave on any plane is
// listed as subtract removes it.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/command_runner.h"
#include "tests/cli/wave_clips.h"

namespace zelkor {
namespace {

using test_support::ReadFileBytes;
using test_support::RunShell;

class AnalyzeCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  }
  std::string File(const std::string& name) const { return scratch_.File(name); }
  test_support::RunResult Analyze(const std::string& input) {
    const auto r = RunShell(std::string(ZELKOR_COMMAND) + " analyze " + input + " > " + File("out.txt"),
                            scratch_.Path());
    out_ = ReadFileBytes(File("out.txt"));
    return r;
  }
  test_support::TempDir scratch_;
  std::string out_;
};

TEST_F(AnalyzeCheckTest, CleanMovingPicturesGetNoSuggestion) {
  const std::string pan = "crop=224:160:x='32+28*sin(0.4*t)':y=24";
  // The random sources seeded: each seed is another picture.
  for (const std::string source : {"testsrc2", "cellauto=seed=1:rule=110", "sierpinski=seed=1"}) {
    SCOPED_TRACE(source);
    const std::string graph = source.find('=') == std::string::npos ? source + "=" : source + ":";
    ASSERT_TRUE(test_support::MakeLavfiClip(
        graph + "size=288x216:rate=25," + pan + ",gblur=sigma=0.8,noise=alls=6:allf=t", "yuv420p", 48,
        File("clean.y4m")));
    const auto r = Analyze(File("clean.y4m"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(out_.find("no periodic interference found"), std::string::npos) << out_;
    EXPECT_EQ(out_.find("fx="), std::string::npos) << out_;
    EXPECT_EQ(out_.find("--wave"), std::string::npos) << out_;
  }
}

TEST_F(AnalyzeCheckTest, AWaveOnAnyPlaneIsListedAsSubtractRemovesIt) {
  ASSERT_TRUE(
      test_support::MakeLavfiClip("mandelbrot=size=288x216:rate=25,crop=224:160:x='32+28*sin(0.4*t)':y=24,"
                                  "gblur=sigma=0.8,noise=alls=6:allf=t",
                                  "yuv420p", 32, File("clean.y4m")));
  test_support::AddWaves(File("clean.y4m"), File("dirty.y4m"), {{20.3, 14.6, 12, 2}});
  const auto r = Analyze(File("dirty.y4m"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(out_.find("finds and removes, on every plane:\n  wave v 20."), std::string::npos) << out_;
  EXPECT_NE(out_.find("found and removed in 32 of 32 frames"), std::string::npos) << out_;
  // Luma, the plane of the table, has nothing to suggest.
  EXPECT_NE(out_.find("no periodic interference found"), std::string::npos) << out_;
}

}  // namespace
}  // namespace zelkor
