// 8-bit 4:2:2 as the plug-in takes it: the file layer reads and writes its three planes,
// and the command packs them into YUY2 rows on the way in and unpacks them on the way out.
// Every byte lands where the layouts say, from files, pipes and memory, and a stream read
// and written back this way equals its input.
#include "cli/clip_files.h"

#include <gtest/gtest.h>

#include <string>

#include "core/frame.h"
#include "io/y4m_reader.h"
#include "tests/io/io_test_support.h"

namespace zelkor {
namespace {

using test_support::Layout;
using test_support::Y4mStream;

const Layout k422[] = {
    {"YUV4MPEG2 W18 H10 C422 F30:1", 18, 10, false},
    {"YUV4MPEG2 W6 H5 C422", 6, 5, false},
};

TEST(ClipFilesTest, FourTwoTwoIsPackedIntoYuy2RowsFromEverySource) {
  for (const Layout& layout : k422) {
    for (bool fromPipe : {false, true}) {
      SCOPED_TRACE(std::string(layout.header) + (fromPipe ? " from a pipe" : " from memory"));
      const test_support::StreamOver source(
          Y4mStream(layout.header, layout.width, layout.height, false, {"", "Ixyz XFOO=1", ""}), fromPipe);
      const std::unique_ptr<VideoReader> reader =
          InFramesLayout(std::make_unique<Y4mReader>(source.Stream()), Frames422::kYuy2);
      const VideoInfo vi = reader->ReadHeader();
      EXPECT_EQ(vi.pixel_type, CS_YUY2);
      EXPECT_EQ(vi.width, layout.width);
      EXPECT_FALSE(reader->ReadsByPosition()) << "packing reads in order only";
      PVideoFrame frame = AllocateFrame(vi);
      for (int f = 0; f < 3; ++f) {
        test_support::FillWhole(*frame, vi, 0xEE);
        ASSERT_TRUE(reader->ReadFrame(*frame)) << "frame " << f;
        EXPECT_EQ(test_support::CountWrongBytes(*frame, vi, f, 0xEE), 0) << "frame " << f;
      }
      EXPECT_FALSE(reader->ReadFrame(*frame));
    }
  }
}

TEST(ClipFilesTest, Yuy2FramesAreWrittenBackAsThePlanesTheyCameFrom) {
  for (const Layout& layout : k422) {
    SCOPED_TRACE(layout.header);
    test_support::TempDir dir;
    const std::string input = dir.File("in.y4m"), output = dir.File("out.y4m");
    const std::string stream = Y4mStream(layout.header, layout.width, layout.height, false, {"", "", ""});
    test_support::WriteFileBytes(input, stream);
    const std::unique_ptr<VideoReader> reader = OpenClipReader(input, Frames422::kYuy2);
    const VideoInfo vi = reader->ReadHeader();
    ASSERT_EQ(vi.pixel_type, CS_YUY2);
    {
      const std::unique_ptr<VideoWriter> writer =
          CreateClipWriter(output, reader->Header(), Frames422::kYuy2);
      // Frames the filter made, not the reader: filled here in YUY2 order.
      PVideoFrame frame = AllocateFrame(vi);
      for (int f = 0; f < 3; ++f) {
        test_support::FillWithPicture(*frame, vi, f);
        writer->WriteFrame(*frame);
      }
      EXPECT_EQ(writer->FramesWritten(), 3);
      writer->Close();
    }
    EXPECT_EQ(test_support::ReadFileBytes(output), stream);
  }
}

TEST(ClipFilesTest, PlanesPassAsTheyAreAndWrongFramesAreRefused) {
  test_support::TempDir dir;
  const Layout& layout = k422[0];
  test_support::WriteFileBytes(dir.File("in.y4m"),
                               Y4mStream(layout.header, layout.width, layout.height, false, {"", ""}));
  // For the frame server's own filters 4:2:2 stays three planes, read by position too.
  const std::unique_ptr<VideoReader> planes = OpenClipReader(dir.File("in.y4m"), Frames422::kPlanar);
  EXPECT_EQ(planes->ReadHeader().pixel_type, SampledPlanarType(CS_SAMPLING_422, 8));
  EXPECT_TRUE(planes->ReadsByPosition());

  // A reader and a writer that pack take YUY2 frames of the picture's size only.
  const std::unique_ptr<VideoReader> packing = OpenClipReader(dir.File("in.y4m"), Frames422::kYuy2);
  const VideoInfo vi = packing->ReadHeader();
  PVideoFrame planar = AllocateFrame(planes->Header().ToVideoInfo());
  PVideoFrame narrower = AllocateFrame(test_support::MakeInfo(CS_YUY2, layout.width - 2, layout.height));
  EXPECT_NE(test_support::ErrorOf([&] { packing->ReadFrame(*planar); }).find("does not fit"),
            std::string::npos);
  EXPECT_NE(test_support::ErrorOf([&] { packing->ReadFrame(*narrower); }).find("does not fit"),
            std::string::npos);
  PVideoFrame shared = AllocateFrame(vi);
  PVideoFrame second = shared;
  EXPECT_NE(test_support::ErrorOf([&] { packing->ReadFrame(*shared); }).find("not writable"),
            std::string::npos);
  second = PVideoFrame();
  // None of the refusals consumed a picture.
  test_support::FillWhole(*shared, vi, 0xEE);
  ASSERT_TRUE(packing->ReadFrame(*shared));
  EXPECT_EQ(test_support::CountWrongBytes(*shared, vi, 0, 0xEE), 0);

  const std::unique_ptr<VideoWriter> writer =
      CreateClipWriter(dir.File("out.y4m"), packing->Header(), Frames422::kYuy2);
  EXPECT_NE(test_support::ErrorOf([&] { writer->WriteFrame(*planar); }).find("does not fit"),
            std::string::npos);
  EXPECT_EQ(writer->FramesWritten(), 0);
}

}  // namespace
}  // namespace zelkor
