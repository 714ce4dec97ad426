// gst-launch-1.0 with the elements against the command on the same input: 8-bit pictures
// through y4menc (widths a multiple of 16, which it writes correctly), deeper ones through
// FFV1 in Matroska, their decoded frames compared by ffmpeg's framemd5.
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/command_runner.h"
#include "tests/gst/gst_test_support.h"

namespace zelkor {
namespace {

using test_support::RunShell;

std::string GstLaunch() {
  const std::string preload = GST_LAUNCH_PRELOAD;
  // Under the sanitizers the uninstrumented gst-launch-1.0 needs their runtimes first; what it
  // and the system's plug-ins keep at exit is not ours (the element's own memory is checked
  // in-process by the harness tests).
  const std::string sanitized = "LD_PRELOAD=" + preload + " ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 ";
  return (preload.empty() ? std::string() : sanitized) + "gst-launch-1.0 -q -e";
}

// Moving pictures with noise and an off-grid wave on luma (and a weaker one on Cb).
std::string MakeSource(const std::string& dir, const std::string& pixFmt, int frames) {
  const std::string path = dir + "/source.mkv";
  const std::string line =
      "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=160x96:rate=25 -vf "
      "\"format=yuv444p,geq=lum='clip(lum(X,Y)+14*cos(2*PI*(X*12.3/W+Y*5.2/H+N/9)),0,255)':"
      "cb='clip(cb(X,Y)+6*cos(2*PI*(X*7.4/W+Y*3.3/H)),0,255)':cr='cr(X,Y)',noise=alls=4:allf=t,format=" +
      pixFmt + "\" -frames:v " + std::to_string(frames) + " -c:v ffv1 " + path;
  const test_support::RunResult r = RunShell(line, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  return path;
}

std::string ToY4m(const std::string& dir, const std::string& source) {
  const std::string path = dir + "/source.y4m";
  const test_support::RunResult r =
      RunShell("ffmpeg -loglevel error -y -i " + source + " -strict -1 -f yuv4mpegpipe " + path, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  return path;
}

// The md5 of every decoded frame, in order.
std::vector<std::string> FrameMd5(const std::string& dir, const std::string& file,
                                  const std::string& pixFmt) {
  const test_support::RunResult r = RunShell(
      "ffmpeg -loglevel error -i " + file + " -pix_fmt " + pixFmt + " -f framemd5 " + dir + "/md5.txt -y",
      dir);
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream lines(test_support::ReadFileBytes(dir + "/md5.txt"));
  std::vector<std::string> md5;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] != '#') md5.push_back(line.substr(line.rfind(' ') + 1));
  return md5;
}

struct Match {
  const char* name;
  const char* pixFmt;         // of the source and of both outputs
  bool y4m;                   // 8-bit: through y4mdec and y4menc; else FFV1 in Matroska
  std::string element;        // the element and what converts around it
  std::string command;        // the command's options (after "subtract" for subtract)
  std::string settings = "";  // the command's NAME=VALUE after INPUT OUTPUT
  bool pipe = false;          // the command reads a pipe (so a search looks at the first frames)
  bool wisdom = false;        // both plan with the measuring planner through the one cache
};

void PrintTo(const Match& m, std::ostream* os) { *os << m.name; }

class CommandMatch : public ::testing::TestWithParam<Match> {};

TEST_P(CommandMatch, GstLaunchGivesTheCommandsFrames) {
  const Match& m = GetParam();
  test_support::TempDir dir;
  const int frames = 40;
  const std::string source = MakeSource(dir.Path(), m.pixFmt, frames);
  const std::string y4m = ToY4m(dir.Path(), source);
  const bool subtract = m.command.rfind("subtract", 0) == 0;
  const std::string args = subtract ? m.command.substr(std::string("subtract").size()) : m.command;
  const std::string commandOut = dir.File("command.y4m");
  const std::string input = m.pipe ? "-" : y4m, redirect = m.pipe ? " < " + y4m : "";
  const test_support::RunResult c =
      RunShell(std::string(ZELKOR_COMMAND) + (subtract ? " subtract" : "") +
                   (m.wisdom ? " --no-progress " : " --no-wisdom --no-progress ") + args + " " + input + " " +
                   commandOut + " " + m.settings + redirect,
               dir.Path());
  ASSERT_EQ(c.status, 0) << c.err;

  const std::string gstOut = dir.File(m.y4m ? "gst.y4m" : "gst.mkv");
  const std::string in = m.y4m ? "filesrc location=" + y4m + " ! y4mdec"
                               : "filesrc location=" + source + " ! matroskademux ! avdec_ffv1";
  const std::string out = m.y4m ? "y4menc" : "avenc_ffv1 ! matroskamux";
  const test_support::RunResult g =
      RunShell(GstLaunch() + " " + in + " ! " + m.element + " ! " + out + " ! filesink location=" + gstOut,
               dir.Path());
  ASSERT_EQ(g.status, 0) << g.err;

  const std::vector<std::string> want = FrameMd5(dir.Path(), commandOut, m.pixFmt);
  EXPECT_EQ(want.size(), static_cast<size_t>(frames));
  EXPECT_EQ(FrameMd5(dir.Path(), gstOut, m.pixFmt), want);
  EXPECT_NE(FrameMd5(dir.Path(), y4m, m.pixFmt), want);  // the filter changed something
}

const char* kSpectral = "fx=15.4 fy=10.8 dx=4 dy=6 sharp=20 measure=false";

INSTANTIATE_TEST_SUITE_P(
    Formats, CommandMatch,
    ::testing::Values(
        Match{"spectral_420", "yuv420p", true, std::string("zelkor threads=4 ") + kSpectral, "-j 4",
              kSpectral},
        Match{"spectral_422_as_yuy2", "yuv422p", true,
              std::string("videoconvert ! video/x-raw,format=YUY2 ! zelkor threads=3 ") + kSpectral +
                  " ! videoconvert ! video/x-raw,format=Y42B",
              "-j 3", kSpectral},
        Match{"spectral_420_measured", "yuv420p", true, "zelkor threads=2 fx=15.4 fy=10.8 dx=4 dy=6", "-j 2",
              "fx=15.4 fy=10.8 dx=4 dy=6", false, true},
        Match{"subtract_420_found", "yuv420p", true, "zelkorsubtract threads=4", "subtract -j 4", "", true},
        Match{"subtract_444_given", "yuv444p", true, "zelkorsubtract waves=\"12.3:5.2 7.4:3.3:u\"",
              "subtract --wave 12.3:5.2 --wave 7.4:3.3:u"},
        Match{"subtract_420p10_found", "yuv420p10le", false, "zelkorsubtract threads=2", "subtract -j 2", "",
              true},
        Match{"subtract_422p10_given", "yuv422p10le", false, "zelkorsubtract waves=12.3:5.2",
              "subtract --wave 12.3:5.2"},
        Match{"subtract_444p12_given", "yuv444p12le", false,
              "zelkorsubtract waves=\"12.3:5.2 7.4:3.3:u\" threads=3",
              "subtract -j 3 --wave 12.3:5.2 --wave 7.4:3.3:u"},
        Match{"subtract_gray16_found", "gray16le", false, "zelkorsubtract", "subtract", "", true}),
    [](const ::testing::TestParamInfo<Match>& info) { return std::string(info.param.name); });

// A tape as it usually arrives, through a real encoder: h264 in Matroska, behind decodebin,
// whose parser sends tags between the frames. The element keeps its engine across them, so
// it gives the frames the command gives on the decoded Y4M read as a pipe.
TEST(GstLaunch, BehindDecodebinAnH264FileGivesTheCommandsFrames) {
  test_support::TempDir dir;
  const int frames = 80;
  const std::string source = dir.File("tape.mkv");
  const test_support::RunResult made = RunShell(
      "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=192x112:rate=25 -vf "
      "\"format=yuv444p,geq=lum='clip(lum(X,Y)+10*cos(2*PI*(X*13.3/W+Y*4.6/H+N/11))+"
      "7*cos(2*PI*(Y*1.5/H+N*0.03)),0,255)':cb='cb(X,Y)':cr='cr(X,Y)',noise=alls=3:allf=t,format=yuv420p\" "
      "-frames:v " + std::to_string(frames) + " -c:v libx264 -preset fast -crf 18 -threads 1 " + source,
      dir.Path());
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string y4m = ToY4m(dir.Path(), source);
  const std::string commandOut = dir.File("command.y4m");
  const test_support::RunResult c = RunShell(std::string(ZELKOR_COMMAND) + " subtract --no-wisdom --no-progress - " +
                                                 commandOut + " < " + y4m,
                                             dir.Path());
  ASSERT_EQ(c.status, 0) << c.err;
  const std::string gstOut = dir.File("gst.y4m");
  const test_support::RunResult g = RunShell(GstLaunch() + " filesrc location=" + source +
                                                 " ! decodebin ! zelkorsubtract ! y4menc ! filesink location=" + gstOut,
                                             dir.Path());
  ASSERT_EQ(g.status, 0) << g.err;
  const std::vector<std::string> want = FrameMd5(dir.Path(), commandOut, "yuv420p");
  EXPECT_EQ(want.size(), static_cast<size_t>(frames));
  EXPECT_EQ(FrameMd5(dir.Path(), gstOut, "yuv420p"), want);
  EXPECT_NE(FrameMd5(dir.Path(), y4m, "yuv420p"), want);  // the filter changed something
}

// A decoded stream of a size 4:2:0 cannot have: refused with its reason, and taken as Y444
// behind videoconvert.
TEST(GstLaunch, AnOddSizedFileBehindDecodebinIsRefusedSayingWhyOrTakenBehindVideoconvert) {
  test_support::TempDir dir;
  const std::string source = dir.File("odd.mkv");
  const test_support::RunResult made =
      RunShell("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=854x482:rate=25 -vf "
               "format=yuv444p,crop=853:481:0:0,format=yuv420p -frames:v 5 -c:v ffv1 " + source,
               dir.Path());
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string line = GstLaunch() + " filesrc location=" + source + " ! decodebin ! ";
  const test_support::RunResult refused = RunShell(line + "zelkorsubtract ! fakesink", dir.Path());
  EXPECT_NE(refused.status, 0);
  const std::string reason = "zelkor: I420 at 853x481 cannot be filtered: 4:2:0 needs an even width and height";
  const size_t at = refused.err.find(reason);
  EXPECT_NE(at, std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find(reason, at + 1), std::string::npos) << refused.err;
  const test_support::RunResult taken = RunShell(line + "videoconvert ! zelkorsubtract ! fakesink", dir.Path());
  EXPECT_EQ(taken.status, 0) << taken.err;
}

// The element plans from the wisdom the command left, so measured plans agree as well.
TEST(GstLaunch, TheElementSharesTheCommandsWisdomCache) {
  test_support::TempDir dir;
  const std::string cache = dir.File("cache/zelkor/wisdom");
  const std::string line =
      GstLaunch() + " videotestsrc num-buffers=2 ! video/x-raw,format=I420,width=96,height=64 ! ";
  ASSERT_EQ(RunShell(line + "zelkor wisdom=false ! fakesink", dir.Path()).status, 0);
  EXPECT_FALSE(test_support::Exists(cache));
  ASSERT_EQ(RunShell(line + "zelkor measure=false ! fakesink", dir.Path()).status, 0);
  EXPECT_FALSE(test_support::Exists(cache));
  const test_support::RunResult r = RunShell(line + "zelkor ! fakesink", dir.Path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(test_support::ReadFileBytes(cache).find("zelkor-wisdom v1"), std::string::npos);
}

TEST(GstLaunch, ABadSettingExitsWithTheFiltersMessageOnce) {
  test_support::TempDir dir;
  const test_support::RunResult r =
      RunShell(GstLaunch() +
                   " videotestsrc num-buffers=3 ! video/x-raw,format=I420,width=64,height=48 ! zelkor fx=500 "
                   "! fakesink",
               dir.Path());
  EXPECT_NE(r.status, 0);
  const std::string message = "Zelkor: fx,fx2,fx3,fx4 must be from 0.0 to 100.0% !";
  const size_t at = r.err.find(message);
  EXPECT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(message, at + 1), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zelkor
