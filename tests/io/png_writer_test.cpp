/*
 * Writes frames and grey buffers out as PNG files, reads them back through libpng and compares the
 * decoded pixels with values worked out beforehand. The colour tests share one path: a frame is
 * filled from kColours, WrittenAndReadBack sends it through WritePngRgb and ReadPng, and the
 * pixels are checked one by one. Those tests assert the picture's size before they index its
 * pixels, because ReadPng records a failure without stopping the test and may hand back an empty
 * picture. The last test covers refused arguments and failed writes, including what is left on
 * disk afterwards.
 */
#include "io/png_writer.h"

#include <png.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/frame.h"
#include "core/pixel_format.h"
#include "io/io_error.h"
#include "tests/io/io_test_support.h"

namespace zelkor {
namespace {

using test_support::Contains;
using test_support::ErrorOf;

// Stays 0 by 0 without pixels when the file cannot be opened as a PNG. Otherwise rows lie packed
// one after another, with as many bytes per pixel as the format asked of ReadPng.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

Picture ReadPng(const std::string& path, png_uint_32 format) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Picture picture;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << "cannot read " << path << ": " << image.message;
    return picture;
  }
  // Must be set between the two libpng calls: the first fills in the file's own format along with
  // its size, and both PNG_IMAGE_SIZE and the second call go by the value set here.
  image.format = format;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks for rows without padding, which the index sum in ExpectColour relies
  // on.
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
    ADD_FAILURE() << "cannot decode " << path << ": " << image.message;
  }
  return picture;
}

struct Colour {
  const char* name;
  uint8_t y, u, v;
  int r, g, b;  // R = 255/219 (Y-16) + 1.596 (V-128), G = ... - 0.392 (U-128) - 0.813 (V-128),
                // B = ... + 2.017 (U-128), rounded and clamped
};
// The last entry drives green past the top: 255 - 0.392 * -112 - 0.813 * -112 is about 390,
// clamped to 255, while red comes to 76 and blue to 29.
const Colour kColours[] = {
    {"grey", 126, 128, 128, 128, 128, 128},
    {"red", 81, 90, 240, 254, 0, 0},
    {"green", 145, 54, 34, 0, 255, 1},
    {"blue", 41, 240, 110, 0, 0, 255},
    {"white", 235, 128, 128, 255, 255, 255},
    {"black", 16, 128, 128, 0, 0, 0},
    {"below black", 0, 128, 128, 0, 0, 0},
    {"above white", 255, 128, 128, 255, 255, 255},
    {"green overflow", 235, 16, 16, 76, 255, 29},
};
constexpr int kColourCount = sizeof kColours / sizeof kColours[0];

// Needs an RGB picture with x and y inside it. In a picture 18 wide, pixel 2,1 starts at byte 3 *
// (1 * 18 + 2) = 60. The tolerance of 1 leaves room for a different rounding in the converter.
void ExpectColour(const Picture& picture, int x, int y, const Colour& colour) {
  SCOPED_TRACE(std::string(colour.name) + " at " + std::to_string(x) + "," + std::to_string(y));
  const uint8_t* rgb = picture.pixels.data() + 3 * (static_cast<size_t>(y) * picture.width + x);
  EXPECT_NEAR(rgb[0], colour.r, 1);
  EXPECT_NEAR(rgb[1], colour.g, 1);
  EXPECT_NEAR(rgb[2], colour.b, 1);
}

// Each colour fills a 2x2 block (one chroma sample of 4:2:0); the lower block row holds
// the colours in reverse, so that a chroma row taken from the wrong place shows.
// The frame as WritePngRgb writes it, read back as RGB.
Picture WrittenAndReadBack(const VideoFrame& frame, const VideoInfo& vi) {
  test_support::TempDir dir;
  WritePngRgb(dir.File("frame.png"), frame, vi);
  return ReadPng(dir.File("frame.png"), PNG_FORMAT_RGB);
}

TEST(PngWriterTest, Yv12FrameBecomesBt601Rgb) {
  const VideoInfo vi = test_support::MakeInfo(CS_YV12, 2 * kColourCount, 4);
  PVideoFrame frame = AllocateFrame(vi);
  for (int block = 0; block < 2 * kColourCount; ++block) {
    const int bx = block % kColourCount;
    const int by = block / kColourCount;
    // Block 10 is column 1 of the lower row and takes colour 9 - 1 - 1 = 7, "above white", where
    // the upper row has red. Only the middle column holds the same colour in both rows.
    const Colour& c = kColours[by == 0 ? bx : kColourCount - 1 - bx];
    for (int y = 2 * by; y < 2 * by + 2; ++y) {
      for (int x = 2 * bx; x < 2 * bx + 2; ++x) *test_support::BytePtr(*frame, PLANAR_Y, x, y) = c.y;
    }
    *test_support::BytePtr(*frame, PLANAR_U, bx, by) = c.u;
    *test_support::BytePtr(*frame, PLANAR_V, bx, by) = c.v;
  }
  const Picture picture = WrittenAndReadBack(*frame, vi);
  ASSERT_EQ(picture.width, vi.width);
  ASSERT_EQ(picture.height, vi.height);
  for (int y = 0; y < vi.height; ++y) {
    for (int x = 0; x < vi.width; ++x) {
      const int bx = x / 2;
      ExpectColour(picture, x, y, kColours[y < 2 ? bx : kColourCount - 1 - bx]);
    }
  }
}

TEST(PngWriterTest, Yuy2FrameBecomesBt601Rgb) {
  // An odd height is possible here because YUY2 shares chroma between two neighbours in a row, not
  // between rows.
  const VideoInfo vi = test_support::MakeInfo(CS_YUY2, 2 * kColourCount, 3);
  PVideoFrame frame = AllocateFrame(vi);
  for (int y = 0; y < vi.height; ++y) {
    for (int pair = 0; pair < kColourCount; ++pair) {
      // Each row starts one colour further on, so a row read from the wrong place shows: pair 8 of
      // row 2 takes colour 10 % 9 = 1, red.
      const Colour& c = kColours[(pair + y) % kColourCount];
      uint8_t* bytes = test_support::BytePtr(*frame, PLANAR_Y, 4 * pair, y);
      bytes[0] = c.y;
      bytes[1] = c.u;
      bytes[2] = c.y;
      bytes[3] = c.v;
    }
  }
  const Picture picture = WrittenAndReadBack(*frame, vi);
  ASSERT_EQ(picture.width, vi.width);
  ASSERT_EQ(picture.height, vi.height);
  for (int y = 0; y < vi.height; ++y) {
    for (int x = 0; x < vi.width; ++x) {
      ExpectColour(picture, x, y, kColours[(x / 2 + y) % kColourCount]);
    }
  }
}

// Here x counts samples, while BytePtr gets a byte offset, hence the product. Values are not
// checked against the format's depth, which lets a test store 0xFFFF in a 10-bit frame.
void PutSample(VideoFrame& frame, const PixelFormat& format, int plane, int x, int y, int value) {
  uint8_t* at = test_support::BytePtr(frame, plane, static_cast<size_t>(x) * format.BytesPerSample(), y);
  if (format.BytesPerSample() == 1) {
    *at = static_cast<uint8_t>(value);
  } else {
    const uint16_t word = static_cast<uint16_t>(value);
    std::memcpy(at, &word, 2);
  }
}

// Each chroma sample gets a colour of its own; the luma of every pixel it covers takes
// that colour's Y, scaled up to the depth. The picture must show the colours at 8 bits.
TEST(PngWriterTest, EveryPlanarFormatIsDrawnAtEightBits) {
  // Widths are multiples of the chroma step, so no chroma sample is cut: 4:1:1 takes 36 pixels for
  // 9 samples.
  struct Case {
    int sampling, bits, width, height;
  } cases[] = {
      {CS_SAMPLING_444, 8, 2 * kColourCount, 3},
      {CS_SAMPLING_444, 10, kColourCount, 2},
      {CS_SAMPLING_444, 16, kColourCount + 3, 3},
      {CS_SAMPLING_422, 8, 2 * kColourCount, 2},
      {CS_SAMPLING_422, 10, 2 * kColourCount, 3},
      {CS_SAMPLING_420, 12, 2 * kColourCount, 4},
      {CS_SAMPLING_411, 8, 4 * kColourCount, 2},
      {CS_SAMPLING_MONO, 8, 5, 3},
      {CS_SAMPLING_MONO, 16, 5, 3},
  };
  for (const Case& c : cases) {
    const VideoInfo vi = test_support::MakeInfo(SampledPlanarType(c.sampling, c.bits), c.width, c.height);
    const PixelFormat format = *DescribePixelType(vi.pixel_type);
    SCOPED_TRACE(format.Name());
    PVideoFrame frame = AllocateFrame(vi);
    // At 10 bits the shift is 2 and luma 235 is stored as 940; at 16 bits it is 8 and gives 60160,
    // which still fits a 16-bit word.
    const int shift = c.bits - 8;
    const int sx = format.ChromaShiftX(), sy = format.ChromaShiftY();
    // Pixels under one chroma sample get the same colour. With 4:2:0, pixel 5,2 belongs to sample
    // 2,1 and takes colour 2 + 3 * 1 = 5, black. The step of 3 makes adjoining chroma rows differ.
    const auto colourAt = [&](int x, int y) -> const Colour& {
      return kColours[((x >> sx) + 3 * (y >> sy)) % kColourCount];
    };
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const Colour& colour = colourAt(x, y);
        PutSample(*frame, format, PLANAR_Y, x, y, colour.y << shift);
        if (format.PlaneCount() == 1) continue;
        // Written once for every pixel the sample covers, each time with the same value, so the
        // order does not matter.
        PutSample(*frame, format, PLANAR_U, x >> sx, y >> sy, colour.u << shift);
        PutSample(*frame, format, PLANAR_V, x >> sx, y >> sy, colour.v << shift);
      }
    }
    // Above the largest value (possible in a file) is drawn as the brightest luma.
    if (c.bits == 10) PutSample(*frame, format, PLANAR_Y, 0, 0, 0xFFFF);
    const Picture picture = WrittenAndReadBack(*frame, vi);
    ASSERT_EQ(picture.width, vi.width);
    ASSERT_EQ(picture.height, vi.height);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        Colour expected = colourAt(x, y);
        if (c.bits == 10 && x == 0 && y == 0) expected.y = 255;
        // Mono luma is expected unchanged, without the stretch from 16..235 to 0..255: a Y of 16
        // reads back as 16, not 0. No rounding is involved, so the match is exact.
        if (format.PlaneCount() == 1) {
          const uint8_t* rgb = picture.pixels.data() + 3 * (static_cast<size_t>(y) * c.width + x);
          EXPECT_EQ(rgb[0], expected.y);
          EXPECT_EQ(rgb[1], expected.y);
          EXPECT_EQ(rgb[2], expected.y);
          continue;
        }
        // Pixel 0,0 has grey chroma: Y 255 is white.
        if (c.bits == 10 && x == 0 && y == 0) expected = Colour{"clamped", 255, 128, 128, 255, 255, 255};
        ExpectColour(picture, x, y, expected);
      }
    }
  }
}

TEST(PngWriterTest, GreyBufferKeepsItsRowsAndDropsThePadding) {
  // The pitch exceeds the width by two bytes, marked 99 in the data; the second row therefore
  // starts at byte 5, with the value 10.
  const int width = 3, height = 2, pitch = 5;
  const uint8_t data[] = {0, 1, 255, 99, 99, 10, 128, 200, 99, 99};
  test_support::TempDir dir;
  WritePngGray(dir.File("grey.png"), data, width, height, pitch);
  const Picture picture = ReadPng(dir.File("grey.png"), PNG_FORMAT_GRAY);
  ASSERT_EQ(picture.width, width);
  ASSERT_EQ(picture.height, height);
  EXPECT_EQ(picture.pixels, (std::vector<uint8_t>{0, 1, 255, 10, 128, 200}));
}

TEST(PngWriterTest, FailuresAreReportedAndLeaveNoPartialFile) {
  const VideoInfo vi = test_support::MakeInfo(CS_YV12, 256, 256);
  PVideoFrame frame = AllocateFrame(vi);
  test_support::FillWithPicture(*frame, vi, 0);  // busy enough not to compress to nothing
  test_support::TempDir dir;

  EXPECT_EQ(ErrorOf([&] { WritePngRgb(dir.File("no/dir.png"), *frame, vi); }),
            "cannot write PNG \"" + dir.File("no/dir.png") + "\": No such file or directory");

  std::string error;
  {
    // The limit lives only inside these braces, while the error text is declared outside so that
    // it can be checked afterwards.
    test_support::FileSizeLimit limit(1000);
    error = ErrorOf([&] { WritePngRgb(dir.File("partial.png"), *frame, vi); });
  }
  EXPECT_TRUE(Contains(error, "cannot write PNG \"" + dir.File("partial.png") + "\"")) << error;
  struct stat st;
  EXPECT_NE(stat(dir.File("partial.png").c_str(), &st), 0) << "the partial file is still there";

  // A device that fails is reported, and is not removed like a partial file.
  EXPECT_TRUE(
      Contains(ErrorOf([&] { WritePngRgb("/dev/full", *frame, vi); }), "cannot write PNG \"/dev/full\""));
  // Writes to /dev/full fail for lack of space on Linux. Had the clean-up unlinked it, stat would
  // fail here.
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  // Two separate refusals: a pitch of 3 is shorter than a row of 4, and a width of 0 leaves
  // nothing to draw.
  const uint8_t grey[4] = {};
  EXPECT_TRUE(Contains(ErrorOf([&] { WritePngGray(dir.File("g.png"), grey, 4, 1, 3); }), "bad picture size"));
  EXPECT_TRUE(Contains(ErrorOf([&] { WritePngGray(dir.File("g.png"), grey, 0, 1, 4); }), "bad picture size"));
  VideoInfo rgb = vi;
  rgb.pixel_type = CS_BGR24;
  EXPECT_TRUE(Contains(ErrorOf([&] { WritePngRgb(dir.File("rgb.png"), *frame, rgb); }),
                       "YV12, I420, YUY2 and planar YUV or mono"));
  // The frame is still 256 wide; only the description claims 512.
  VideoInfo larger = vi;
  larger.width = 512;
  EXPECT_TRUE(Contains(ErrorOf([&] { WritePngRgb(dir.File("big.png"), *frame, larger); }), "does not match"));
}

}  // namespace
}  // namespace zelkor
