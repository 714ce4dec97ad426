// The container reader (through OpenVideoReader, which loads its module) against ffmpeg's own Y4M of the same file: every decoded picture
// byte for byte, in the same order, for the codecs and containers tapes come in (h264 with
// B-frames in mkv and mp4, DV at both its samplings, 10-bit 4:2:2 ProRes in mov, 16-bit
// FFV1), with the stream's description (size, rate, depth, field order, range, colours).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "io/video_files.h"
#include "io/y4m_reader.h"
#include "tests/io/io_test_support.h"

namespace zelkor {
namespace {

using test_support::TempDir;

// The picture's rows, without the padding after them.
std::string PictureOf(const VideoFrame& frame) {
  std::string bytes;
  for (const int plane : {PLANAR_Y, PLANAR_U, PLANAR_V})
    for (int y = 0; y < frame.GetHeight(plane); ++y)
      bytes.append(reinterpret_cast<const char*>(frame.GetReadPtr(plane) + y * frame.GetPitch(plane)),
                   static_cast<size_t>(frame.GetRowSize(plane)));
  return bytes;
}

bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

void Ffmpeg(const std::string& arguments) {
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y " + arguments).c_str()), 0) << arguments;
}

struct ContainerCase {
  const char* name;
  const char* file;
  const char* make;  // ffmpeg's arguments between the sources and the file
  const char* source;
  int bits;
  Sampling sampling;
  char interlacing;
  int range;
};

// Each clip: 0.4 s of a moving test picture and a tone.
const ContainerCase kCases[] = {
    {"h264 with B-frames and AAC in mkv", "tape.mkv", "-c:v libx264 -bf 3 -pix_fmt yuv420p -c:a aac",
     "testsrc2=size=64x48:rate=25", 8, Sampling::k420, 'p', 0},
    {"h264 in mp4, full range", "clip.mp4", "-c:v libx264 -bf 2 -pix_fmt yuvj420p -c:a aac",
     "testsrc2=size=64x48:rate=30000/1001", 8, Sampling::k420, 'p', 2},
    {"ProRes 10-bit 4:2:2 in mov", "master.mov", "-c:v prores_ks -pix_fmt yuv422p10le -c:a pcm_s16le",
     "testsrc2=size=64x48:rate=25", 10, Sampling::k422, 'p', 1},
    {"PAL DV, interlaced bottom first", "pal.dv", "-c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le",
     "testsrc2=size=720x576:rate=25", 8, Sampling::k420, 'b', 0},
    {"NTSC DV 4:1:1 in avi", "ntsc.avi", "-c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le",
     "testsrc2=size=720x480:rate=30000/1001", 8, Sampling::k411, 'b', 0},
    {"FFV1 16-bit 4:4:4 in mkv, top first", "scan.mkv",
     "-c:v ffv1 -level 3 -pix_fmt yuv444p16le -field_order tt -color_primaries bt709 -color_trc bt709 "
     "-colorspace bt709 -c:a libopus",
     "testsrc2=size=64x48:rate=24", 16, Sampling::k444, 't', 1},
};

TEST(ContainerReaderTest, DeliversTheDecodedPicturesByteForByteAsFfmpegsY4m) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  TempDir dir;
  for (const ContainerCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.Path() + "/" + c.file, y4m = file + ".y4m";
    ASSERT_NO_FATAL_FAILURE(Ffmpeg(std::string("-f lavfi -i ") + c.source + ":d=0.4 -f lavfi -i sine=f=440:r=48000:d=0.4,aformat=channel_layouts=stereo " +
           c.make + " " + file));
    // ffmpeg's own decode, every frame as it comes (passthrough: none added or dropped).
    ASSERT_NO_FATAL_FAILURE(Ffmpeg("-i " + file + " -map 0:v -fps_mode passthrough -strict -1 -f yuv4mpegpipe " + y4m));

    const std::unique_ptr<VideoReader> reader = OpenVideoReader(file);
    ASSERT_NE(reader->Container(), nullptr) << "chosen by content, not as Y4M";
    Y4mReader expected(y4m);
    const VideoInfo vi = reader->ReadHeader();
    const VideoInfo expectedVi = expected.ReadHeader();
    EXPECT_EQ(vi.width, expectedVi.width);
    EXPECT_EQ(vi.height, expectedVi.height);
    EXPECT_EQ(vi.pixel_type, expectedVi.pixel_type);
    EXPECT_EQ(reader->Header().fpsNumerator * expectedVi.fps_denominator,
              expectedVi.fps_numerator * reader->Header().fpsDenominator);
    EXPECT_EQ(reader->Header().bitsPerSample, c.bits);
    EXPECT_EQ(reader->Header().chroma, c.sampling);
    EXPECT_EQ(reader->Header().interlacing, c.interlacing);
    EXPECT_EQ(reader->Header().signal.range, c.range);
    if (std::string(c.file) == "scan.mkv") {
      EXPECT_EQ(reader->Header().signal.primaries, 1);
      EXPECT_EQ(reader->Header().signal.matrix, 1);
    }

    PVideoFrame frame = AllocateFrame(vi), want = AllocateFrame(vi);
    int64_t frames = 0;
    for (;; ++frames) {
      const bool more = expected.ReadFrame(*want);
      ASSERT_EQ(reader->ReadFrame(*frame), more) << "frame " << frames;
      if (!more) break;
      ASSERT_TRUE(PictureOf(*frame) == PictureOf(*want)) << "frame " << frames;
    }
    EXPECT_GE(frames, 10);  // 0.4 s
    EXPECT_EQ(reader->NextFrameNumber(), frames);
    // Every frame's time, strictly rising at the rate.
    const FrameTimes& times = *reader->Container()->times;
    ASSERT_EQ(times.Count(), frames);
    for (int64_t n = 1; n < frames; ++n) EXPECT_GT(times.At(n)->pts, times.At(n - 1)->pts);
  }
}

TEST(ContainerReaderTest, SkippedFramesAreDecodedSoTheNextIsTheSamePicture) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  TempDir dir;
  const std::string file = dir.Path() + "/tape.mkv";
  ASSERT_NO_FATAL_FAILURE(Ffmpeg("-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 10 -c:v libx264 -bf 3 " + file));
  const auto read = [&](int skipped) {
    const std::unique_ptr<VideoReader> reader = OpenVideoReader(file);
    const VideoInfo vi = reader->ReadHeader();
    for (int i = 0; i < skipped; ++i) EXPECT_TRUE(reader->SkipFrame());
    EXPECT_FALSE(reader->AtEnd());
    PVideoFrame frame = AllocateFrame(vi);
    EXPECT_TRUE(reader->ReadFrame(*frame));
    return PictureOf(*frame);
  };
  const std::unique_ptr<VideoReader> inOrder = OpenVideoReader(file);
  const VideoInfo vi = inOrder->ReadHeader();
  PVideoFrame frame = AllocateFrame(vi);
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(inOrder->ReadFrame(*frame));
  EXPECT_TRUE(read(6) == PictureOf(*frame));
  const std::unique_ptr<VideoReader> toTheEnd = OpenVideoReader(file);
  toTheEnd->ReadHeader();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(toTheEnd->SkipFrame());
  EXPECT_TRUE(toTheEnd->AtEnd());
  EXPECT_FALSE(toTheEnd->SkipFrame());
}

}  // namespace
}  // namespace zelkor
