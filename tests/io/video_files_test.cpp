// The reader and the writer chosen by OpenVideoReader and CreateVideoWriter: a stream
// goes through the interfaces alone, by order and by position, and comes out byte for byte.
#include "io/video_files.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/io/io_test_support.h"

namespace zelkor {
namespace {

// Mixes both ways of reading on one reader. The frames written are 0, 2 and 2 again, so the output
// is as long as the input but differs from it after the first frame.
TEST(VideoFilesTest, AStreamPassesThroughTheInterfacesByteForByte) {
  test_support::TempDir dir;
  const std::string input = dir.Path() + "/in.y4m", output = dir.Path() + "/out.y4m";
  const Y4mHeader header = ParseY4mHeader("YUV4MPEG2 W12 H6 F25:1 C420p10 XYSCSS=420P10");
  std::string stream = FormatY4mHeader(header);
  for (int f = 0; f < 3; ++f) stream += "FRAME\n" + test_support::PictureBytes(f, header.FrameBytes());
  test_support::WriteFileBytes(input, stream);

  const std::unique_ptr<VideoReader> reader = OpenVideoReader(input);
  const VideoInfo vi = reader->ReadHeader();
  ASSERT_EQ(reader->KnownFrameCount(), 3);
  ASSERT_TRUE(reader->ReadsByPosition());
  const std::unique_ptr<VideoWriter> writer = CreateVideoWriter(output, reader->Header());
  PVideoFrame frame = AllocateFrame(vi);
  // Frame 2 by position first, which leaves the reading in order where it was.
  ASSERT_TRUE(reader->ReadFrameAt(2, *frame));
  PVideoFrame last = AllocateFrame(vi);
  ASSERT_TRUE(reader->ReadFrameAt(2, *last));
  // Frames count from 0, so 3 is the first position past the end; that is answered with false, not
  // with an error.
  EXPECT_FALSE(reader->ReadFrameAt(3, *frame));
  ASSERT_TRUE(reader->ReadFrame(*frame));
  writer->WriteFrame(*frame);
  // Skipping moves the reading in order past frame 1, so the next ReadFrame delivers frame 2.
  ASSERT_TRUE(reader->SkipFrame());
  EXPECT_EQ(reader->NextFrameNumber(), 2);
  ASSERT_TRUE(reader->ReadFrame(*frame));
  writer->WriteFrame(*frame);
  EXPECT_FALSE(reader->ReadFrame(*frame));
  // The copy fetched by position must equal the one read in order, as both are compared with the
  // same input bytes below.
  writer->WriteFrame(*last);
  writer->Close();
  EXPECT_EQ(writer->FramesWritten(), 3);

  // The 6 is the length of "FRAME\n". A 12x6 picture of 10-bit 4:2:0 has 216 bytes, so each frame
  // takes 222.
  const size_t headerBytes = FormatY4mHeader(header).size(), frameBytes = 6 + header.FrameBytes();
  const std::string written = test_support::ReadFileBytes(output);
  ASSERT_EQ(written.size(), stream.size());
  EXPECT_EQ(written.substr(0, headerBytes + frameBytes), stream.substr(0, headerBytes + frameBytes));
  EXPECT_EQ(written.substr(headerBytes + frameBytes),
            stream.substr(headerBytes + 2 * frameBytes) + stream.substr(headerBytes + 2 * frameBytes));
}

// The message must carry the path, so that a user can tell which input failed.
TEST(VideoFilesTest, AnInputThatCannotBeOpenedIsRefusedWithItsName) {
  const std::string message = test_support::ErrorOf([] { OpenVideoReader("/nonexistent/in.y4m"); });
  EXPECT_NE(message.find("/nonexistent/in.y4m"), std::string::npos) << message;
}

}  // namespace
}  // namespace zelkor
