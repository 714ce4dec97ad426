// Every planar format through the reader and writer: each plane's bytes land in the
// frame where the layout says, padding untouched, samples above the format's largest
// value kept, and the stream written back byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/frame.h"
#include "io/y4m_reader.h"
#include "io/y4m_writer.h"
#include "tests/io/io_test_support.h"

namespace zelkor {
namespace {

using test_support::Contains;
using test_support::ErrorOf;
using test_support::PictureBytes;

struct FormatCase {
  const char* header;
};

const FormatCase kFormats[] = {
    {"YUV4MPEG2 W12 H6 F25:1 C420jpeg"},
    {"YUV4MPEG2 W12 H6 F25:1 C422 XYSCSS=422"},
    {"YUV4MPEG2 W7 H5 F25:1 C444 XYSCSS=444"},
    {"YUV4MPEG2 W12 H5 F25:1 C411 XYSCSS=411"},
    {"YUV4MPEG2 W7 H5 F25:1 Cmono"},
    {"YUV4MPEG2 W12 H6 F25:1 C420p9 XYSCSS=420P9"},
    {"YUV4MPEG2 W12 H6 F25:1 C420p10 XYSCSS=420P10"},
    {"YUV4MPEG2 W12 H5 F25:1 C422p12 XYSCSS=422P12"},
    {"YUV4MPEG2 W7 H5 F25:1 C444p14 XYSCSS=444P14"},
    {"YUV4MPEG2 W70 H3 F25:1 C444p16 XYSCSS=444P16"},
    {"YUV4MPEG2 W7 H5 F25:1 Cmono16 XCOLORRANGE=FULL"},
    {"YUV4MPEG2 W12 H6 F25:1 XYSCSS=422P10"},
};

std::string StreamOf(const Y4mHeader& header, int frames) {
  std::string stream = FormatY4mHeader(header);
  for (int f = 0; f < frames; ++f) stream += "FRAME\n" + PictureBytes(f, header.FrameBytes());
  return stream;
}

// Each plane row of the frame against its place on disk, and the padding against guard.
// Counts 16-bit samples above the format's largest value on the way.
int CountWrongBytes(const VideoFrame& frame, const FrameLayout& layout, const std::string& picture,
                    uint8_t guard, int& aboveMax) {
  int wrong = 0;
  size_t offset = 0;
  for (int i = 0; i < layout.planeCount; ++i) {
    const PlaneLayout& p = layout.planes[i];
    for (int y = 0; y < p.height; ++y) {
      const uint8_t* row = frame.GetReadPtr(p.code) + static_cast<ptrdiff_t>(y) * frame.GetPitch(p.code);
      wrong += std::memcmp(row, picture.data() + offset, p.rowSize) != 0;
      for (int x = p.rowSize; x < frame.GetPitch(p.code); ++x) wrong += row[x] != guard;
      for (int x = 0; layout.format.BytesPerSample() == 2 && x < p.width; ++x) {
        uint16_t sample;
        std::memcpy(&sample, row + 2 * x, 2);
        aboveMax += sample > layout.format.MaxSample();
      }
      offset += p.rowSize;
    }
  }
  return wrong + (offset != picture.size());
}

TEST(Y4mFormatsTest, EveryFormatReadsIntoItsPlanesAndWritesBackByteForByte) {
  for (const FormatCase& c : kFormats) {
    for (bool fromPipe : {false, true}) {
      SCOPED_TRACE(std::string(c.header) + (fromPipe ? " from a pipe" : " from memory"));
      const Y4mHeader header = ParseY4mHeader(c.header);
      const std::string stream = StreamOf(header, 3);
      const test_support::StreamOver source(stream, fromPipe);
      Y4mReader reader(source.Stream());
      const VideoInfo vi = reader.ReadHeader();
      const FrameLayout layout = ComputeFrameLayout(vi);

      test_support::TempDir dir;
      Y4mWriter writer(dir.File("out.y4m"), reader.Header());
      PVideoFrame frame = AllocateFrame(vi);
      int aboveMax = 0;
      for (int f = 0; f < 3; ++f) {
        std::memset(frame->GetWritePtr(), 0xA5, layout.bufferSize);
        ASSERT_TRUE(reader.ReadFrame(*frame));
        EXPECT_EQ(CountWrongBytes(*frame, layout, PictureBytes(f, header.FrameBytes()), 0xA5, aboveMax), 0)
            << "frame " << f;
        writer.WriteFrame(*frame);
      }
      EXPECT_FALSE(reader.ReadFrame(*frame));
      writer.Close();
      EXPECT_EQ(test_support::ReadFileBytes(dir.File("out.y4m")), stream);
      if (layout.format.BytesPerSample() == 2 && layout.format.bitsPerSample < 16) {
        EXPECT_GT(aboveMax, 0) << "the pattern should hold samples above the largest value";
      }
    }
  }
}

// The file layer knows 8-bit 4:2:2 only as the three planes it stores; YUY2 rows for the
// plug-in are made above it.
TEST(Y4mFormatsTest, EightBitFourTwoTwoIsThreePlanes) {
  std::string stream = StreamOf(ParseY4mHeader("YUV4MPEG2 W12 H5 C422"), 1);
  test_support::UniqueFile memory = test_support::MemoryStream(stream);
  Y4mReader reader(memory.get());
  const VideoInfo planar = reader.ReadHeader();
  EXPECT_EQ(planar.pixel_type, SampledPlanarType(CS_SAMPLING_422, 8));
  EXPECT_EQ(reader.Header().ToVideoInfo().pixel_type, planar.pixel_type);
  // A YUY2 frame is not what this reader fills, nor what this writer takes.
  PVideoFrame packed = AllocateFrame(test_support::MakeInfo(CS_YUY2, 12, 5));
  EXPECT_TRUE(Contains(ErrorOf([&] { reader.ReadFrame(*packed); }), "does not fit"));
  test_support::TempDir dir;
  Y4mWriter writer(dir.File("out.y4m"), reader.Header());
  EXPECT_TRUE(Contains(ErrorOf([&] { writer.WriteFrame(*packed); }), "does not fit"));
}

TEST(Y4mFormatsTest, ATruncatedSixteenBitFrameNamesTheHalfSample) {
  const Y4mHeader header = ParseY4mHeader("YUV4MPEG2 W8 H4 C422p10");
  const std::string whole = StreamOf(header, 2);
  // The second picture loses its last byte: an odd count, half a sample.
  for (bool fromPipe : {false, true}) {
    SCOPED_TRACE(fromPipe ? "pipe" : "memory");
    const test_support::StreamOver source(whole.substr(0, whole.size() - 1), fromPipe);
    Y4mReader reader(source.Stream());
    PVideoFrame frame = AllocateFrame(reader.ReadHeader());
    ASSERT_TRUE(reader.ReadFrame(*frame));
    EXPECT_EQ(ErrorOf([&] { reader.ReadFrame(*frame); }),
              "input truncated in frame 1 (127 of 128 picture bytes, the last 16-bit sample "
              "cut in half)");
  }
}

}  // namespace
}  // namespace zelkor
