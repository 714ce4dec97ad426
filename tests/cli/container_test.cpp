// `zelkor subtract tape.mkv clean.mkv` on tapes as they come: the video cleaned equals
// what the Y4M path gives on the same decoded frames, every other stream is the input's
// packet for packet (ffmpeg's md5 of the copied audio), the frames keep their count and
// times (ffprobe), the colour tags, field order, aspect, chapters and timecode stay.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "io/y4m_reader.h"
#include "tests/cli/command_runner.h"

namespace zelkor {
namespace {

using test_support::RunShell;
using test_support::TempDir;
using test_support::Zelkor;

std::string Subtract() { return std::string(ZELKOR_COMMAND) + " subtract --no-progress"; }

// Standard output of a shell line.
std::string Capture(const std::string& line) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(line.c_str(), "r"), &pclose);
  std::string out;
  char buffer[4096];
  size_t n;
  while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  return out;
}

// The pictures of a Y4M file, rows without padding, one string per frame.
std::vector<std::string> Pictures(const std::string& path) {
  Y4mReader reader(path);
  const VideoInfo vi = reader.ReadHeader();
  std::vector<std::string> pictures;
  PVideoFrame frame = AllocateFrame(vi);
  while (reader.ReadFrame(*frame)) {
    std::string bytes;
    for (const int plane : {PLANAR_Y, PLANAR_U, PLANAR_V})
      for (int y = 0; y < frame->GetHeight(plane); ++y)
        bytes.append(reinterpret_cast<const char*>(frame->GetReadPtr(plane) + y * frame->GetPitch(plane)),
                     static_cast<size_t>(frame->GetRowSize(plane)));
    pictures.push_back(bytes);
  }
  return pictures;
}

std::string Probe(const std::string& what, const std::string& file) {
  return Capture("ffprobe -v error " + what + " -of csv=p=0 '" + file + "'");
}
// One line per frame: its presentation time.
std::string FrameTimes(const std::string& file) {
  return Capture("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 '" + file +
                 "' | grep -o '^[-0-9.]*' | grep .");
}
std::string AudioMd5(const std::string& file) {
  return Capture("ffmpeg -nostdin -v error -i '" + file + "' -map 0:a -c copy -f md5 -");
}
std::string VideoTags(const std::string& file) {
  return Probe("-select_streams v:0 -show_entries stream=color_range,color_primaries,color_transfer,color_space,"
               "field_order,sample_aspect_ratio",
               file);
}

// A moving test picture with a wave across it, which subtract finds and removes.
std::string WavySource(const char* size, const char* rate, const char* seconds = "0.4") {
  return std::string("-f lavfi -i \"testsrc2=size=") + size + ":rate=" + rate + ":d=" + seconds + ",format=yuv420p,geq=lum='lum(X,Y)+14*sin(2*PI*(X*9/W+Y*5/H))':cb='cb(X,Y)':cr='cr(X,Y)'\"";
}

struct Tape {
  const char* name;
  const char* input;
  std::string make;  // ffmpeg's arguments for the input, sources included
  const char* output;
  bool losslessVideo;  // the output's video decodes to the cleaned frames exactly
  bool colourTagsKept;  // the output's codec and container store them all
  const char* fieldOrder;  // of the output's video
};

// The stream types, the timecode track left out where the container keeps the timecode
// as a tag of the video instead (everywhere but mov).
std::string StreamTypes(const std::string& file, bool timecodeTrack) {
  return Capture("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + file + "'" +
                 (timecodeTrack ? "" : " | grep -v '^data'"));
}

std::vector<Tape> Tapes() {
  const std::string tone = " -f lavfi -i sine=f=440:r=48000:d=0.4";
  const std::string stereo = " -f lavfi -i sine=f=440:r=48000:d=0.2,aformat=channel_layouts=stereo";
  return {
      {"h264 with AAC and Opus in mkv, bt709, chapters", "tape.mkv",
       WavySource("64x48", "25") + tone + " -f lavfi -i sine=f=220:r=48000:d=0.4 -i chapters.txt -map 0 -map 1 -map 2 "
       "-map_chapters 3 -c:v libx264 -bf 2 -crf 10 -color_primaries bt709 -color_trc bt709 -colorspace bt709 "
       "-color_range tv -c:a:0 aac -c:a:1 libopus -metadata title=Tape",
       "clean.mkv", true, true, "progressive"},
      {"h264 and AAC in mp4, NTSC rate", "clip.mp4",
       WavySource("64x48", "30000/1001") + tone + " -c:v libx264 -bf 2 -crf 10 -c:a aac", "clean.mp4", true, false, "progressive"},
      {"ProRes 10-bit 4:2:2 and PCM in mov, with a timecode", "master.mov",
       WavySource("64x48", "25") + tone + " -c:v prores_ks -pix_fmt yuv422p10le -c:a pcm_s24le -timecode 10:00:00:00",
       "clean.mov", true, false, "progressive"},
      {"ProRes 10-bit 4:2:2 into FFV1 in mkv", "master.mov",
       WavySource("64x48", "25") + tone + " -c:v prores_ks -pix_fmt yuv422p10le -c:a pcm_s24le -timecode 10:00:00:00",
       "master-clean.mkv", true, true, "progressive"},
      {"mpeg4 and PCM in avi", "capture.avi", WavySource("64x48", "25") + tone + " -c:v mpeg4 -q:v 2 -c:a pcm_s16le",
       "clean.avi", true, false, "unknown"},
      {"PAL DV with PCM, into DV", "clip.dv",
       WavySource("720x576", "25", "0.2") + stereo + " -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -timecode 00:01:00:00",
       "clean.dv", false, false, "unknown"},
      {"PAL DV with PCM, into FFV1 in mkv", "clip.dv",
       WavySource("720x576", "25", "0.2") + stereo + " -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -timecode 00:01:00:00",
       "clip-clean.mkv", true, false, "bb"},
  };
}

void PrintTo(const Tape& tape, std::ostream* os) { *os << tape.name; }

class ContainerTest : public ::testing::TestWithParam<Tape> {};

TEST_P(ContainerTest, SubtractKeepsEverythingButTheInterference) {
  if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  const Tape& t = GetParam();
  TempDir scratch;
  const std::string dir = scratch.Path();
  test_support::WriteFileBytes(dir + "/chapters.txt",
                               ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=200\ntitle=one\n[CHAPTER]\n"
                               "TIMEBASE=1/1000\nSTART=200\nEND=400\ntitle=two\n");
  {
    const std::string in = dir + "/" + t.input, out = dir + "/" + t.output;
    ASSERT_EQ(RunShell("cd " + dir + " && ffmpeg -nostdin -v error -y " + t.make + " " + t.input, dir).status, 0);
    const test_support::RunResult run = RunShell(Subtract() + " '" + in + "' '" + out + "'", dir);
    ASSERT_EQ(run.status, 0) << run.err;
    // (DV's blocks hide the wave from the search; its frames are written as they came.)
    if (std::string(t.input) != "clip.dv") {
      EXPECT_NE(run.err.find("found and removed"), std::string::npos) << run.err;
    }

    EXPECT_EQ(FrameTimes(out), FrameTimes(in));
    EXPECT_FALSE(FrameTimes(in).empty());
    EXPECT_EQ(AudioMd5(out), AudioMd5(in));
    EXPECT_NE(AudioMd5(in), "");
    const bool mov = std::string(t.output).find(".mov") != std::string::npos;
    EXPECT_EQ(StreamTypes(out, mov), StreamTypes(in, mov));
    EXPECT_EQ(Probe("-show_chapters", out), Probe("-show_chapters", in));
    EXPECT_EQ(Probe("-show_entries format_tags=title", out), Probe("-show_entries format_tags=title", in));
    const std::string timecode = Probe("-select_streams v:0 -show_entries stream_tags=timecode", in) +
                                 Probe("-show_entries format_tags=timecode", in);
    if (timecode.find(':') != std::string::npos) {
      EXPECT_NE(Probe("-show_entries stream_tags=timecode:format_tags=timecode", out).find(timecode.substr(0, 11)),
                std::string::npos);
    }
    if (t.colourTagsKept) {
      EXPECT_EQ(VideoTags(out), VideoTags(in));
    }
    // DV says its field order in its frames alone; the output's stream says it.
    EXPECT_EQ(Probe("-select_streams v:0 -show_entries stream=field_order", out), std::string(t.fieldOrder) + "\n");

    if (!t.losslessVideo) return;
    // The Y4M path on the same decoded frames.
    const std::string piped = dir + "/piped.y4m", decoded = dir + "/decoded.y4m";
    ASSERT_EQ(RunShell("ffmpeg -nostdin -v error -i '" + in + "' -map 0:v -fps_mode passthrough -strict -1 -f "
                       "yuv4mpegpipe - | " + Subtract() + " - '" + piped + "'",
                       dir).status,
              0);
    ASSERT_EQ(RunShell("ffmpeg -nostdin -v error -y -i '" + out + "' -map 0:v -fps_mode passthrough -strict -1 -f yuv4mpegpipe '" +
                       decoded + "'",
                       dir).status,
              0);
    const std::vector<std::string> want = Pictures(piped), got = Pictures(decoded);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "the decoded output differs from the Y4M path's frames";
    }
  // Nothing but the outputs: no temporary file left beside them.
  EXPECT_EQ(Capture("ls -A " + dir + " | grep '^\\.' | wc -l"), "0\n");
}

INSTANTIATE_TEST_SUITE_P(Tapes, ContainerTest, ::testing::ValuesIn(Tapes()), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

// The spectral command takes the same files, and the same guarantees hold for it.
TEST(ContainerSpectralTest, TheSpectralCommandWritesContainersToo) {
  if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  TempDir scratch;
  const std::string dir = scratch.Path(), in = dir + "/tape.mkv", out = dir + "/clean.mkv";
  ASSERT_EQ(RunShell("ffmpeg -nostdin -v error -y " + WavySource("64x48", "25") +
                         " -f lavfi -i sine=r=48000:d=0.4 -c:v libx264 -bf 3 -c:a aac '" + in + "'",
                     dir).status,
            0);
  const test_support::RunResult run = RunShell(Zelkor() + " '" + in + "' '" + out + "' fx=14 fy=10 measure=false", dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FrameTimes(out), FrameTimes(in));
  EXPECT_EQ(AudioMd5(out), AudioMd5(in));
  const std::string piped = dir + "/piped.y4m", decoded = dir + "/decoded.y4m";
  ASSERT_EQ(RunShell("ffmpeg -nostdin -v error -i '" + in + "' -fps_mode passthrough -f yuv4mpegpipe - | " + Zelkor() +
                         " - '" + piped + "' fx=14 fy=10 measure=false && ffmpeg -nostdin -v error -i '" + out +
                         "' -fps_mode passthrough -f yuv4mpegpipe '" + decoded + "'",
                     dir).status,
            0);
  EXPECT_TRUE(Pictures(decoded) == Pictures(piped));
  EXPECT_EQ(Pictures(piped).size(), 10u);
}

}  // namespace
}  // namespace zelkor
