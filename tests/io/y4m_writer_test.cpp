/*
 * Checks Y4mWriter by comparing whole output files with expected streams, by making writes fail at
 * chosen points, and by letting ffmpeg decode the result. A writer takes a path or a descriptor
 * and a parsed header, then receives frames, and Close flushes what is still buffered. That
 * buffering shapes the failure tests: small frames seem to succeed and the error appears only in
 * Close, while large ones fail during WriteFrame.
 */
#include "io/y4m_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/frame.h"
#include "io/io_error.h"
#include "io/y4m_reader.h"
#include "tests/io/io_test_support.h"

namespace zelkor {
namespace {

using test_support::Contains;
using test_support::ErrorOf;
using test_support::Layout;
using test_support::PictureSize;
using test_support::Y4mStream;

// The headers carry parameters in varied order and even an unknown one, because the writer must
// reproduce the header line byte for byte.
const Layout kLayouts[] = {
    {"YUV4MPEG2 W6 H4 F25:1 Ip A1:1 C420jpeg", 6, 4, true},
    {"YUV4MPEG2 H10 W18", 18, 10, true},
    {"YUV4MPEG2 W18 H10 F30000:1001 It A0:0 C422 XYSCSS=422 Zunknown", 18, 10, false},
    {"YUV4MPEG2 W6 H5 C422", 6, 5, false},
};

TEST(Y4mWriterTest, ReadThenWrittenStreamEqualsTheInputWithoutFrameParameters) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.header);
    test_support::TempDir dir;
    test_support::WriteFileBytes(dir.File("in.y4m"), Y4mStream(layout.header, layout.width, layout.height,
                                                               layout.is420, {"Ip", "", "XFOO=bar"}));
    Y4mReader reader(dir.File("in.y4m"));
    const VideoInfo vi = reader.ReadHeader();
    {
      // The writer gets the reader's own header, so the output can match the input's first line.
      // Frame parameters such as "Ip" travel no further than the reader, which is why plain frame
      // lines are expected below.
      Y4mWriter writer(dir.File("out.y4m"), reader.Header());
      PVideoFrame frame = AllocateFrame(vi);
      while (reader.ReadFrame(*frame)) writer.WriteFrame(*frame);
      EXPECT_EQ(writer.FramesWritten(), 3);
      writer.Close();
    }
    EXPECT_EQ(test_support::ReadFileBytes(dir.File("out.y4m")),
              Y4mStream(layout.header, layout.width, layout.height, layout.is420, {"", "", ""}));
  }
}

TEST(Y4mWriterTest, WritesFramesFilledInTheFrameServersLayout) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.header);
    // No reader is involved here: the header is parsed from text and the frames are filled in
    // memory, so a mistake shared by reader and writer cannot cancel itself out.
    const Y4mHeader header = ParseY4mHeader(layout.header);
    const VideoInfo vi = header.ToVideoInfo();
    test_support::TempDir dir;
    {
      Y4mWriter writer(dir.File("out.y4m"), header);
      PVideoFrame frame = AllocateFrame(vi);
      for (int f = 0; f < 2; ++f) {
        test_support::FillWhole(*frame, vi, 0xEE);  // padding must not reach the output
        test_support::FillWithPicture(*frame, vi, f);
        writer.WriteFrame(*frame);
      }
      writer.Close();
    }
    EXPECT_EQ(test_support::ReadFileBytes(dir.File("out.y4m")),
              Y4mStream(layout.header, layout.width, layout.height, layout.is420, {"", ""}));
  }
}

class WriterFailureTest : public ::testing::Test {
 protected:
  // The order of these members matters, since vi_ is computed from header_ and frame_ is allocated
  // from vi_.
  const Y4mHeader header_ = ParseY4mHeader("YUV4MPEG2 W6 H4 C420");
  const VideoInfo vi_ = header_.ToVideoInfo();
  PVideoFrame frame_ = AllocateFrame(vi_);
  // "YUV4MPEG2 W6 H4 C420\n" and each frame: "FRAME\n" plus 36 picture bytes.
  static constexpr size_t kHeaderBytes = 21;
  static constexpr size_t kFrameBytes = 42;
};

TEST_F(WriterFailureTest, FullDeviceFailsOnCloseNamingWhatWasLost) {
  // Header and two frames make 21 + 2 * 42 = 105 bytes, which stay in the buffer, so neither
  // WriteFrame call fails. The device refuses them only when Close flushes, and the first thing
  // lost is then the header.
  Y4mWriter writer("/dev/full", header_);
  writer.WriteFrame(*frame_);
  writer.WriteFrame(*frame_);
  EXPECT_EQ(ErrorOf([&] { writer.Close(); }), "write error in the Y4M header: No space left on device");
  EXPECT_NO_THROW(writer.Close());  // reported once
  EXPECT_TRUE(Contains(ErrorOf([&] { writer.WriteFrame(*frame_); }), "no longer open"));
}

TEST_F(WriterFailureTest, LargeFramesFailWhileWriting) {
  // One picture takes 1024 * 1024 * 3 / 2 = 1572864 bytes, too much to wait in the buffer, so the
  // error must come from WriteFrame without any call to Close.
  const Y4mHeader big = ParseY4mHeader("YUV4MPEG2 W1024 H1024");
  PVideoFrame frame = AllocateFrame(big.ToVideoInfo());
  Y4mWriter writer("/dev/full", big);
  const std::string error = ErrorOf([&] {
    for (int f = 0; f < 2; ++f) writer.WriteFrame(*frame);
  });
  EXPECT_TRUE(Contains(error, "No space left on device")) << error;
}

TEST_F(WriterFailureTest, ErrorNamesTheFirstFrameNotCompletelyWritten) {
  struct Case {
    size_t limit;
    const char* message;
  };
  // The limits are 20, 21, 126, 146 and 147 bytes. Frames 0 and 1 end at byte 105, so 126 cuts
  // frame 2 in half and 146 leaves it one byte short. At 147 frame 2 is complete, and the blame
  // moves to frame 3.
  const Case cases[] = {
      {kHeaderBytes - 1, "write error in the Y4M header: File too large"},
      {kHeaderBytes, "write error in frame 0: File too large"},
      {kHeaderBytes + 2 * kFrameBytes + kFrameBytes / 2, "write error in frame 2: File too large"},
      {kHeaderBytes + 3 * kFrameBytes - 1, "write error in frame 2: File too large"},
      {kHeaderBytes + 3 * kFrameBytes, "write error in frame 3: File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    test_support::TempDir dir;
    std::string error;
    {
      // The limit lives only in this block, so it is gone before the file is read back. Five
      // frames need 231 bytes, more than any limit here, and the file must end up filled exactly
      // to the limit.
      test_support::FileSizeLimit limit(c.limit);
      Y4mWriter writer(dir.File("out.y4m"), header_);
      for (int f = 0; f < 5; ++f) writer.WriteFrame(*frame_);
      error = ErrorOf([&] { writer.Close(); });
    }
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(test_support::ReadFileBytes(dir.File("out.y4m")).size(), c.limit);
  }
}

TEST_F(WriterFailureTest, ClosedPipeIsABrokenPipeError) {
  // Without this, writing to a pipe that has no reader would kill the test process by signal
  // instead of returning an error.
  signal(SIGPIPE, SIG_IGN);  // as the command does
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  std::string error;
  {
    Y4mWriter writer(fds[1], header_);
    writer.WriteFrame(*frame_);
    error = ErrorOf([&] { writer.Close(); });
  }
  close(fds[1]);
  EXPECT_TRUE(Contains(error, "Broken pipe")) << error;
}

TEST_F(WriterFailureTest, RefusesFramesOfAnotherSizeAndUnopenableFiles) {
  // The null device accepts every write, so an error can only come from the writer's own check of
  // the frame.
  Y4mWriter writer("/dev/null", header_);
  PVideoFrame packed = AllocateFrame(test_support::MakeInfo(CS_YUY2, 6, 4));
  PVideoFrame wider = AllocateFrame(test_support::MakeInfo(CS_YV12, 8, 4));
  EXPECT_TRUE(Contains(ErrorOf([&] { writer.WriteFrame(*packed); }), "does not fit"));
  EXPECT_TRUE(Contains(ErrorOf([&] { writer.WriteFrame(*wider); }), "does not fit"));
  EXPECT_EQ(writer.FramesWritten(), 0);
  test_support::TempDir dir;
  EXPECT_EQ(ErrorOf([&] { Y4mWriter bad(dir.File("no/such/dir.y4m"), header_); }),
            "cannot open output \"" + dir.File("no/such/dir.y4m") + "\": No such file or directory");
}

// ffmpeg must read our streams as we mean them: its raw decode gives the pictures back.
TEST(Y4mWriterFfmpegTest, FfmpegDecodesOurPlanesInOrder) {
  // A non-zero status from the shell means that ffmpeg was not found, and the test is skipped
  // rather than failed.
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
  for (const Layout& layout : {kLayouts[1], kLayouts[2]}) {
    SCOPED_TRACE(layout.header);
    const Y4mHeader header = ParseY4mHeader(layout.header);
    const VideoInfo vi = header.ToVideoInfo();
    test_support::TempDir dir;
    std::string expected;
    {
      Y4mWriter writer(dir.File("out.y4m"), header);
      PVideoFrame frame = AllocateFrame(vi);
      for (int f = 0; f < 3; ++f) {
        test_support::FillWithPicture(*frame, vi, f);
        writer.WriteFrame(*frame);
        expected += test_support::PictureBytes(f, PictureSize(layout.width, layout.height, layout.is420));
      }
      writer.Close();
    }
    // With -nostdin ffmpeg leaves the test's own input alone, and rawvideo on standard output
    // gives the bare planes, frame after frame, in the same order as expected.
    const std::string command = "ffmpeg -nostdin -v error -i '" + dir.File("out.y4m") + "' -f rawvideo -";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string decoded;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) decoded.append(chunk, n);
    EXPECT_EQ(pclose(pipe), 0);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing the binary pictures; the message
    // gives only the two sizes.
    EXPECT_TRUE(decoded == expected) << "ffmpeg decoded " << decoded.size() << " bytes, " << expected.size()
                                     << " expected";
  }
}

}  // namespace
}  // namespace zelkor
