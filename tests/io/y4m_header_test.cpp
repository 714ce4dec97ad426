/*
 * Checks how a Y4M header line is parsed, described and written out again. Most tests are tables:
 * a line goes through ParseY4mHeader, and the resulting fields, frame size, clip type or error
 * text are compared with the entry. Accepted lines in the two large tables also go back through
 * FormatY4mHeader and must come out unchanged, which ties the parsed fields to the tags kept
 * beside them. The last test goes the other way and makes headers from clip descriptions.
 */
#include "io/y4m_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/io_error.h"

namespace zelkor {
namespace {

// What a line should parse to, including the values filled in for absent tags: a rate of 25:1 with
// frameRateGiven false, 4:2:0 sampling and '?' for the interlacing.
struct ValidHeader {
  const char* line;
  int width;
  int height;
  unsigned fpsNumerator;
  unsigned fpsDenominator;
  bool frameRateGiven;
  Y4mChroma chroma;
  char interlacing;
};

TEST(Y4mHeaderTest, ParsesValidHeadersAndRepeatsTheirTags) {
  // The tags may come in any order, as the second entry shows with its chroma first and its width
  // after the height. The last entry sits exactly on the size limit of 16384, which is still
  // accepted.
  const ValidHeader cases[] = {
      {"YUV4MPEG2 W6 H4 F25:1 Ip A1:1 C420jpeg", 6, 4, 25, 1, true, Y4mChroma::k420, 'p'},
      {"YUV4MPEG2 C422 F30000:1001 H10 W18 It A0:0", 18, 10, 30000, 1001, true, Y4mChroma::k422, 't'},
      {"YUV4MPEG2 W8 H2", 8, 2, 25, 1, false, Y4mChroma::k420, '?'},
      {"YUV4MPEG2 W8 H2 C420", 8, 2, 25, 1, false, Y4mChroma::k420, '?'},
      {"YUV4MPEG2 W8 H2 C420mpeg2 Ib", 8, 2, 25, 1, false, Y4mChroma::k420, 'b'},
      {"YUV4MPEG2 W8 H2 C420paldv Im", 8, 2, 25, 1, false, Y4mChroma::k420, 'm'},
      // Odd heights are fine for 4:2:2, whose chroma is not subsampled vertically.
      {"YUV4MPEG2 W6 H5 C422 F24:1", 6, 5, 24, 1, true, Y4mChroma::k422, '?'},
      // Unknown tags and extensions are kept in place.
      {"YUV4MPEG2 Zfoo W6 H4 XYSCSS=420JPEG XCOLORRANGE=LIMITED F1:1 Q", 6, 4, 1, 1, true, Y4mChroma::k420,
       '?'},
      // Without a C tag the XYSCSS extension decides the sampling.
      {"YUV4MPEG2 W6 H5 XYSCSS=422", 6, 5, 25, 1, false, Y4mChroma::k422, '?'},
      {"YUV4MPEG2 W6 H4 C420 XYSCSS=420P8", 6, 4, 25, 1, false, Y4mChroma::k420, '?'},
      {"YUV4MPEG2 W16384 H16384", 16384, 16384, 25, 1, false, Y4mChroma::k420, '?'},
  };
  for (const ValidHeader& c : cases) {
    SCOPED_TRACE(c.line);
    const Y4mHeader header = ParseY4mHeader(c.line);
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
    EXPECT_EQ(header.fpsNumerator, c.fpsNumerator);
    EXPECT_EQ(header.fpsDenominator, c.fpsDenominator);
    EXPECT_EQ(header.frameRateGiven, c.frameRateGiven);
    EXPECT_EQ(header.chroma, c.chroma);
    EXPECT_EQ(header.interlacing, c.interlacing);
    // The line is repeated from the tags as they were given, so defaults must not leak into it:
    // "YUV4MPEG2 W8 H2" gains no F or C tag, although the header reports 25:1 and 4:2:0.
    EXPECT_EQ(FormatY4mHeader(header), std::string(c.line) + "\n");
  }
}

TEST(Y4mHeaderTest, TakesEveryPlanarFormatFfmpegWrites) {
  struct Format {
    const char* line;
    Y4mChroma chroma;
    int bits;
    size_t frameBytes;  // of a 8x4 picture
    int pixelType;
    // Quotes the tag that decided the format. The C tag goes before XYSCSS when both are there,
    // and "no C tag" stands in when neither is.
    const char* name;
  };
  const int k422 = SampledPlanarType(CS_SAMPLING_422, 8);
  // Sizes are for 32 luma samples. C420 adds two planes of 4x2 and makes 48; C411 adds two of 2x4
  // and makes 48 as well, so the size alone does not tell them apart. Above 8 bits each sample
  // takes two bytes, even at 9: C422p12 has (32 + 2 * 16) * 2 = 128. 8-bit 4:2:0 is expected as
  // CS_YV12.
  const Format cases[] = {
      {"C420jpeg XYSCSS=420JPEG", Y4mChroma::k420, 8, 48, CS_YV12, "8-bit 4:2:0 (C420jpeg)"},
      {"", Y4mChroma::k420, 8, 48, CS_YV12, "8-bit 4:2:0 (no C tag)"},
      {"C422 XYSCSS=422", Y4mChroma::k422, 8, 64, k422, "8-bit 4:2:2 (C422)"},
      {"C444 XYSCSS=444", Y4mChroma::k444, 8, 96, SampledPlanarType(CS_SAMPLING_444, 8),
       "8-bit 4:4:4 (C444)"},
      {"C411 XYSCSS=411", Y4mChroma::k411, 8, 48, SampledPlanarType(CS_SAMPLING_411, 8),
       "8-bit 4:1:1 (C411)"},
      {"Cmono XCOLORRANGE=FULL", Y4mChroma::kMono, 8, 32, SampledPlanarType(CS_SAMPLING_MONO, 8),
       "8-bit mono (Cmono)"},
      {"C420p9 XYSCSS=420P9", Y4mChroma::k420, 9, 96, SampledPlanarType(CS_SAMPLING_420, 9),
       "9-bit 4:2:0 (C420p9)"},
      {"C420p10 XYSCSS=420P10", Y4mChroma::k420, 10, 96, SampledPlanarType(CS_SAMPLING_420, 10),
       "10-bit 4:2:0 (C420p10)"},
      {"C422p12 XYSCSS=422P12", Y4mChroma::k422, 12, 128, SampledPlanarType(CS_SAMPLING_422, 12),
       "12-bit 4:2:2 (C422p12)"},
      {"C444p14 XYSCSS=444P14", Y4mChroma::k444, 14, 192, SampledPlanarType(CS_SAMPLING_444, 14),
       "14-bit 4:4:4 (C444p14)"},
      {"C444p16 XYSCSS=444P16", Y4mChroma::k444, 16, 192, SampledPlanarType(CS_SAMPLING_444, 16),
       "16-bit 4:4:4 (C444p16)"},
      {"Cmono10", Y4mChroma::kMono, 10, 64, SampledPlanarType(CS_SAMPLING_MONO, 10), "10-bit mono (Cmono10)"},
      {"Cmono14", Y4mChroma::kMono, 14, 64, SampledPlanarType(CS_SAMPLING_MONO, 14), "14-bit mono (Cmono14)"},
      {"Cmono16", Y4mChroma::kMono, 16, 64, SampledPlanarType(CS_SAMPLING_MONO, 16), "16-bit mono (Cmono16)"},
      // Without a C tag XYSCSS names sampling and depth.
      {"XYSCSS=422P10", Y4mChroma::k422, 10, 128, SampledPlanarType(CS_SAMPLING_422, 10),
       "10-bit 4:2:2 (XYSCSS=422P10)"},
      {"XYSCSS=444", Y4mChroma::k444, 8, 96, SampledPlanarType(CS_SAMPLING_444, 8),
       "8-bit 4:4:4 (XYSCSS=444)"},
  };
  for (const Format& c : cases) {
    // The separating space is left out for the entry without tags, since the line must match the
    // formatted header exactly.
    const std::string line = std::string("YUV4MPEG2 W8 H4 F25:1") + (*c.line ? " " : "") + c.line;
    SCOPED_TRACE(line);
    const Y4mHeader header = ParseY4mHeader(line);
    EXPECT_EQ(header.chroma, c.chroma);
    EXPECT_EQ(header.bitsPerSample, c.bits);
    EXPECT_EQ(header.FrameBytes(), c.frameBytes);
    EXPECT_EQ(header.ToVideoInfo().pixel_type, c.pixelType);
    EXPECT_EQ(header.FormatName(), c.name);
    EXPECT_EQ(FormatY4mHeader(header), line + "\n");
  }
  // 8-bit 4:2:2 is three planes here as at every depth; the plug-in's YUY2 is made above.
  EXPECT_EQ(ParseY4mHeader("YUV4MPEG2 W8 H4 C422").ToVideoInfo().pixel_type,
            SampledPlanarType(CS_SAMPLING_422, 8));
  EXPECT_EQ(ParseY4mHeader("YUV4MPEG2 W8 H4 C422p10").ToVideoInfo().pixel_type,
            SampledPlanarType(CS_SAMPLING_422, 10));
  // Odd sizes where the chroma is not subsampled that way.
  EXPECT_EQ(ParseY4mHeader("YUV4MPEG2 W7 H5 C444p16").FrameBytes(), 7u * 5 * 3 * 2);
  // Mono has no chroma at all, so odd sizes are fine both ways: 35 bytes for 7x5.
  EXPECT_EQ(ParseY4mHeader("YUV4MPEG2 W7 H5 Cmono").FrameBytes(), 7u * 5);
  // 4:1:1 divides only the width: each chroma plane is 2 wide and the full 5 high, which makes 40
  // + 20 = 60 bytes.
  EXPECT_EQ(ParseY4mHeader("YUV4MPEG2 W8 H5 C411").FrameBytes(), 8u * 5 + 2 * 2 * 5);
}

TEST(Y4mHeaderTest, KeepsTagsVerbatimInOrder) {
  const Y4mHeader header = ParseY4mHeader("YUV4MPEG2 F50:2 Zq=1 W6 XFOO=a:b H4 A10:11");
  // The leading YUV4MPEG2 word is not among the tags. Tokens are split at spaces alone, so
  // "XFOO=a:b" stays whole, and "F50:2" is kept without being reduced to 25:1.
  const std::vector<std::string> expected = {"F50:2", "Zq=1", "W6", "XFOO=a:b", "H4", "A10:11"};
  EXPECT_EQ(header.tags, expected);
  EXPECT_EQ(header.aspectNumerator, 10u);
  EXPECT_EQ(header.aspectDenominator, 11u);
}

TEST(Y4mHeaderTest, RefusesWhatItCannotCarry) {
  struct Refusal {
    std::string line;
    // Matching a part keeps an entry to the words that matter for it; an entry that ends in the
    // tail also pins the list of supported formats.
    std::string message;  // a substring of the error
  };
  const std::string tail =
      " (supported: C420, C420jpeg, C420mpeg2, C420paldv, C422, C444, "
      "C411 and Cmono at 8 bits; C420pN, C422pN, C444pN and CmonoN at "
      "N = 9, 10, 12, 14 or 16 bits)";
  // Some entries also fix which check speaks first. A height of 16385 is odd as well as too large,
  // yet must be called bad, not odd, so the range comes before the parity. The width 16386 is
  // even, which leaves its size as the one reason. An unknown depth is named as such in
  // XYSCSS=420P11, while C420p11 counts as an unknown colour space. Long tokens are cut in
  // messages: of C and 100 letters, the first 40 characters remain, followed by dots.
  const Refusal cases[] = {
      {"", "not a Y4M stream"},
      {"YUV4MPEG W6 H4", "not a Y4M stream"},
      {"YUV4MPEG2X W6 H4", "not a Y4M stream"},
      {"yuv4mpeg2 W6 H4", "not a Y4M stream"},
      {"YUV4MPEG2 H4", "no width (W tag)"},
      {"YUV4MPEG2 W6", "no height (H tag)"},
      {"YUV4MPEG2", "no width"},
      {"YUV4MPEG2 W0 H4", "bad width \"W0\""},
      {"YUV4MPEG2 W H4", "bad width \"W\""},
      {"YUV4MPEG2 Wsix H4", "bad width \"Wsix\""},
      {"YUV4MPEG2 W-6 H4", "bad width \"W-6\""},
      {"YUV4MPEG2 W6.0 H4", "bad width \"W6.0\""},
      {"YUV4MPEG2 W16386 H4", "bad width \"W16386\""},
      {"YUV4MPEG2 W99999999999999999999 H4", "bad width"},
      {"YUV4MPEG2 W6 H0", "bad height \"H0\""},
      {"YUV4MPEG2 W6 H16385", "bad height \"H16385\""},
      {"YUV4MPEG2 W7 H4", "odd width 7"},
      {"YUV4MPEG2 W7 H4 C422", "odd width 7"},
      {"YUV4MPEG2 W6 H5", "odd height 5"},
      {"YUV4MPEG2 W6 H5 C420jpeg", "odd height 5"},
      // Subsampled chroma needs whole chroma samples, at every depth.
      {"YUV4MPEG2 W7 H4 C422p10", "odd width 7"},
      {"YUV4MPEG2 W6 H5 C420p16", "odd height 5"},
      {"YUV4MPEG2 W7 H5 XYSCSS=420P12", "odd width 7"},
      {"YUV4MPEG2 W6 H4 C411", "width 6 is not a multiple of 4 (4:1:1 needs one)"},
      {"YUV4MPEG2 W6 H4 F0:0", "bad frame rate \"F0:0\""},
      {"YUV4MPEG2 W6 H4 F25", "bad frame rate \"F25\""},
      {"YUV4MPEG2 W6 H4 F25:0", "bad frame rate \"F25:0\""},
      {"YUV4MPEG2 W6 H4 F0:1", "bad frame rate \"F0:1\""},
      {"YUV4MPEG2 W6 H4 F:1", "bad frame rate"},
      {"YUV4MPEG2 W6 H4 F25:1:1", "bad frame rate"},
      {"YUV4MPEG2 W6 H4 F99999999999:1", "bad frame rate"},
      {"YUV4MPEG2 W6 H4 Ix", "bad interlacing \"Ix\""},
      {"YUV4MPEG2 W6 H4 Ipp", "bad interlacing \"Ipp\""},
      {"YUV4MPEG2 W6 H4 A1", "bad aspect ratio \"A1\""},
      {"YUV4MPEG2 W6 H4 A1:0", "bad aspect ratio \"A1:0\""},
      {"YUV4MPEG2 W6 H4 W8", "duplicate tag \"W8\""},
      {"YUV4MPEG2 W6 H4 C420 C420", "duplicate tag \"C420\""},
      // An alpha plane would need a fourth plane in every frame.
      {"YUV4MPEG2 W6 H4 C444alpha", "unsupported colour space \"C444alpha\"" + tail},
      // Whole tokens only: none of these may pass for one of their prefixes.
      {"YUV4MPEG2 W6 H4 C420p", "unsupported colour space \"C420p\"" + tail},
      {"YUV4MPEG2 W6 H4 C420p100", "unsupported colour space \"C420p100\"" + tail},
      {"YUV4MPEG2 W6 H4 C420p11", "unsupported colour space \"C420p11\"" + tail},
      {"YUV4MPEG2 W6 H4 C422p8", "unsupported colour space \"C422p8\"" + tail},
      {"YUV4MPEG2 W6 H4 Cmono16le", "unsupported colour space \"Cmono16le\""},
      {"YUV4MPEG2 W8 H4 C411p10", "unsupported colour space \"C411p10\""},
      {"YUV4MPEG2 W6 H4 C420jpegx", "unsupported colour space \"C420jpegx\""},
      {"YUV4MPEG2 W6 H4 C42", "unsupported colour space \"C42\""},
      {"YUV4MPEG2 W6 H4 C", "unsupported colour space \"C\""},
      {"YUV4MPEG2 W6 H4 XYSCSS=420P11",
       "unsupported bit depth \"XYSCSS=420P11\" (supported: 8, "
       "9, 10, 12, 14 and 16 bits)"},
      {"YUV4MPEG2 W6 H4 XYSCSS=420P99999999999", "unsupported colour space"},
      {"YUV4MPEG2 W8 H4 XYSCSS=411P10", "unsupported colour space \"XYSCSS=411P10\"" + tail},
      {"YUV4MPEG2 W6 H4 XYSCSS=444ALPHA", "unsupported colour space \"XYSCSS=444ALPHA\"" + tail},
      // The C tag and XYSCSS must agree on the depth, in either order.
      {"YUV4MPEG2 W6 H4 C420 XYSCSS=420P10",
       "bit depth disagrees: \"C420\" is 8 bits, \"XYSCSS=420P10\" is 10 bits"},
      {"YUV4MPEG2 W6 H4 XYSCSS=422P12 C422p10",
       "bit depth disagrees: \"C422p10\" is 10 bits, \"XYSCSS=422P12\" is 12 bits"},
      {"YUV4MPEG2 W6 H4 Cmono16 XYSCSS=420P10", "bit depth disagrees"},
      {"YUV4MPEG2 W6 H4 X" + std::string(5000, 'a'), "Y4M header too long"},
      // Messages stay one readable line whatever the token holds.
      {"YUV4MPEG2 W6 H4 C420jpeg\r", "unsupported colour space \"C420jpeg\\x0d\""},
      {"YUV4MPEG2 W6 H4 XA\r",
       "byte 0x0d in Y4M header tag \"XA\\x0d\" (a header holds printable ASCII and spaces only)"},
      {"YUV4MPEG2 W6 H4 Zx\ty", "byte 0x09 in Y4M header tag \"Zx\\x09y\""},
      {"YUV4MPEG2 W6 H4 XYSCSS=420\x01", "byte 0x01 in Y4M header tag \"XYSCSS=420\\x01\""},
      {"YUV4MPEG2 W6 H4 C" + std::string(100, 'x'),
       "unsupported colour space \"C" + std::string(39, 'x') + "...\" (supported"},
  };
  for (const Refusal& c : cases) {
    // Shortened because one of the lines holds more than 5000 characters.
    SCOPED_TRACE(c.line.substr(0, 60));
    // Only IoError is caught, so an exception of another type fails the test. An accepted line is
    // recorded as a failure and the loop goes on to the remaining entries.
    try {
      ParseY4mHeader(c.line);
      ADD_FAILURE() << "accepted";
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(Y4mHeaderTest, CapsTheLineAtItsLimitNewlineIncluded) {
  const std::string start = "YUV4MPEG2 W6 H4 X";
  // One byte of the limit is set aside for the newline, which is not part of the string passed in.
  // The filler goes into an X tag because unknown extensions are accepted whatever their text, so
  // the length is the only thing that can be refused.
  const std::string longest = start + std::string(kMaxY4mLineBytes - 1 - start.size(), 'a');
  EXPECT_EQ(ParseY4mHeader(longest).width, 6);
  EXPECT_THROW(ParseY4mHeader(longest + "a"), IoError);
}

TEST(Y4mHeaderTest, PictureSizesAndClips) {
  const Y4mHeader planar = ParseY4mHeader("YUV4MPEG2 W6 H4 F30:1");
  // 24 luma bytes and two chroma planes of 3x2 make 36.
  EXPECT_EQ(planar.FrameBytes(), 6u * 4 + 2 * 3 * 2);
  const VideoInfo planarClip = planar.ToVideoInfo();
  EXPECT_EQ(planarClip.pixel_type, CS_YV12);
  EXPECT_EQ(planarClip.width, 6);
  EXPECT_EQ(planarClip.height, 4);
  EXPECT_EQ(planarClip.fps_numerator, 30u);
  // A header says nothing about the length of the stream, so the clip starts out with 0 frames.
  EXPECT_EQ(planarClip.num_frames, 0);

  const Y4mHeader packed = ParseY4mHeader("YUV4MPEG2 W18 H5 C422");
  // 90 luma bytes and two chroma planes of 9x5 make 180. The odd height is allowed because 4:2:2
  // keeps every chroma row.
  EXPECT_EQ(packed.FrameBytes(), 18u * 5 + 2 * 9 * 5);
  const VideoInfo packedClip = packed.ToVideoInfo();
  EXPECT_EQ(packedClip.pixel_type, SampledPlanarType(CS_SAMPLING_422, 8));
  // The line has no F tag, so the clip gets the default rate of 25:1.
  EXPECT_EQ(packedClip.fps_numerator, 25u);
  EXPECT_EQ(packedClip.fps_denominator, 1u);
}

// One description is reused and altered step by step, so each check depends on the fields set
// before it. The made header always needs a rate and a size from the clip; progressive interlacing
// and a 1:1 aspect are added to them.
TEST(Y4mHeaderTest, MakesHeadersForClips) {
  VideoInfo vi;
  vi.width = 18;
  vi.height = 10;
  vi.fps_numerator = 30000;
  vi.fps_denominator = 1001;
  vi.pixel_type = CS_YV12;
  EXPECT_EQ(FormatY4mHeader(MakeY4mHeader(vi)), "YUV4MPEG2 W18 H10 F30000:1001 Ip A1:1 C420jpeg\n");
  vi.pixel_type = CS_YUY2;
  // Packed YUY2 and planar 4:2:2 share one chroma value in the header, as the sampling is the same
  // and only the layout in memory differs.
  EXPECT_EQ(MakeY4mHeader(vi).chroma, Y4mChroma::k422);
  vi.pixel_type = SampledPlanarType(CS_SAMPLING_422, 10);
  EXPECT_EQ(FormatY4mHeader(MakeY4mHeader(vi)), "YUV4MPEG2 W18 H10 F30000:1001 Ip A1:1 C422p10\n");
  vi.pixel_type = SampledPlanarType(CS_SAMPLING_MONO, 16);
  // Reading the last tag works because the C tag is put at the end of the made header.
  EXPECT_EQ(MakeY4mHeader(vi).tags.back(), "Cmono16");
  vi.pixel_type = SampledPlanarType(CS_SAMPLING_444, 11);  // frames have it, Y4M does not
  EXPECT_THROW(MakeY4mHeader(vi), IoError);
  // RGB has no counterpart among the supported colour spaces, so it is refused instead of being
  // written under another name.
  vi.pixel_type = CS_BGR24;
  EXPECT_THROW(MakeY4mHeader(vi), IoError);
  // Back to a type that was accepted above, so that the odd width, which would split a 4:2:0
  // chroma sample, is the only reason left to refuse.
  vi.pixel_type = CS_YV12;
  vi.width = 7;
  EXPECT_THROW(MakeY4mHeader(vi), IoError);
}

}  // namespace
}  // namespace zelkor
