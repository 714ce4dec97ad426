/*
 * Checks the peak report by reading it back from the picture: a frame is filled with one luma
 * value, DrawPeakReport draws into it, and each 10 by 20 cell is matched against GlyphFont to
 * recover the text. Draw and ReadReport do this for whole reports, ReadLine for a single line. The
 * fill has to come before the drawing, because a line is taken to end at the first cell holding a
 * value that is neither ink nor box. Some tests also look at the raw bytes to see what the drawing
 * left alone.
 */
#include "filters/spectral/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "filters/spectral/font.h"
#include "tests/filters/spectral/test_frame.h"

namespace zelkor {
namespace {

using test_support::HeldFrame;
using test_support::TestFrame;

// Every luma byte starts at kUntouched; a drawn cell holds only kInk and kBox.
constexpr uint8_t kUntouched = 200;
constexpr uint8_t kBox = 150;  // 3/4 of 200
constexpr uint8_t kInk = 250;

// Reads the characters of one line from the given column on, as long as whole drawn cells
// follow one another. The cell left of the column must be untouched.
std::string ReadLine(const TestFrame& frame, int column, int line, int step, int width) {
  // Coordinates count luma samples; a step of 2 turns them into byte offsets in YUY2, where luma
  // lies in the even bytes.
  auto byteAt = [&](int x, int y) { return frame.At(x * step, y); };
  if (column > 0) {
    for (int y = 20 * line; y < 20 * line + 20; ++y)
      for (int x = 10 * (column - 1); x < 10 * column; ++x)
        if (byteAt(x, y) != kUntouched) ADD_FAILURE() << "line " << line << " starts left of its column";
  }
  std::string text;
  // Only cells that fit entirely into the width are read: with width 45 and column 3, cell 3
  // covers 30 to 39, and cell 4 would need 50.
  for (int cell = column; 10 * (cell + 1) <= width; ++cell) {
    uint16_t rows[20] = {};
    for (int r = 0; r < 20; ++r) {
      for (int c = 0; c < 10; ++c) {
        const uint8_t v = byteAt(10 * cell + c, 20 * line + r);
        if (v != kInk && v != kBox) return text;
        // Packs the row as the font does, with the leftmost pixel in bit 15. Ten pixels use bits
        // 15 to 6 and the low six stay zero, which the memcmp below relies on.
        if (v == kInk) rows[r] |= static_cast<uint16_t>(1u << (15 - c));
      }
    }
    // Linear search through the 95 printable characters of 20 rows each; reaching 95 means that no
    // glyph has exactly these pixels.
    int glyph = 0;
    while (glyph < 95 && std::memcmp(rows, GlyphFont + 20 * glyph, sizeof rows) != 0) ++glyph;
    if (glyph == 95) {
      ADD_FAILURE() << "cell " << cell << " of line " << line << " is no printable character";
      return text;
    }
    // Glyph 0 is the space, code 32, so glyph 33 becomes 'A', code 65.
    text += static_cast<char>(glyph + 32);
  }
  return text;
}

// All lines from line 0 down until the first one without text.
std::vector<std::string> ReadReport(const TestFrame& frame, int column, int step, int width) {
  std::vector<std::string> lines;
  // Ten lines of 20 rows fill 200 rows, so the frame passed in must be at least that high.
  for (int line = 0; 20 * (line + 1) <= 200; ++line) {
    std::string text = ReadLine(frame, column, line, step, width);
    if (text.empty()) break;
    lines.push_back(text);
  }
  return lines;
}

// Both fx and fy are 0, which is what makes a peak inactive; the other values are the defaults.
PeakSpec Inactive() { return PeakSpec{0.0f, 0.0f, 1.5f, 2.0f, 50.0f}; }
PeakSpec Active(float fx, float fy, float sharp) { return PeakSpec{fx, fy, 1.5f, 2.0f, sharp}; }

FilterSettings WithPeaks(PeakSpec p1, PeakSpec p2, PeakSpec p3, PeakSpec p4) {
  FilterSettings s = DefaultSettings();
  s.peaks[0] = p1;
  s.peaks[1] = p2;
  s.peaks[2] = p3;
  s.peaks[3] = p4;
  s.info = true;
  return s;
}

// A 720-pixel clip: the report starts at column 37.
class PeakReport : public ::testing::Test {
 protected:
  static constexpr int kWidth = 720;
  // 720 / 20 + 1 = 37, in cells of 10 pixels.
  static constexpr int kColumn = 37;

  std::vector<std::string> Draw(const FilterSettings& settings, const PeakResult (&results)[4],
                                bool yuy2 = false) {
    const int step = yuy2 ? 2 : 1;
    // YUY2 takes two bytes per pixel, hence the doubled row length. The frame is kept in the
    // fixture so that a test can inspect its bytes after Draw has returned.
    frame_ = std::make_unique<HeldFrame>(kWidth * step, 200, !yuy2);
    frame_->frame->FillRows([](int, int) { return kUntouched; });
    DrawPeakReport(frame_->handle, kWidth, settings, text_, results, yuy2);
    return ReadReport(*frame_->frame, kColumn, step, kWidth);
  }

  std::unique_ptr<HeldFrame> frame_;
  // Passed to DrawPeakReport as its text buffer; 32 bytes hold 31 characters and the terminator.
  char text_[32] = {};
};

// The title is followed by two lines for each active peak, position then sharpness. Peak 1 carries
// no number, the others keep their own, so peaks 1 and 3 print x, then x3. Results given for
// inactive peaks, such as the 77s, must not show up.
TEST_F(PeakReport, PrintsTheActivePeaksInOrderWithoutGaps) {
  struct Case {
    const char* what;
    FilterSettings settings;
    PeakResult results[4];
    std::vector<std::string> lines;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"no active peak",
       WithPeaks(Inactive(), Inactive(), Inactive(), Inactive()),
       {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
       {"Zelkor peaks:"}},
      {"default settings",
       DefaultSettings(),
       {{10.2f, -9.8f, 73.4f}, {}, {}, {}},
       {"Zelkor peaks:", "x=10.2 y=-9.8", "SHARP=73.4"}},
      {"peaks 1 and 3",
       WithPeaks(Active(10, -10, 50), Inactive(), Active(30, 20, 8), Inactive()),
       {{10.0f, -10.0f, 12.5f}, {77, 77, 77}, {31.3f, 19.6f, 9.1f}, {77, 77, 77}},
       {"Zelkor peaks:", "x=10.0 y=-10.0", "sharp=12.5", "x3=31.3 y3=19.6", "SHARP3=9.1"}},
      {"only peak 4, at the widest position",
       WithPeaks(Inactive(), Inactive(), Inactive(), Active(100, -100, 50)),
       {{}, {}, {}, {100.0f, -100.0f, 0.0f}},
       {"Zelkor peaks:", "x4=100.0 y4=-100.0", "sharp4=0.0"}},
      {"fx 0 with fy 5 is active",
       WithPeaks(Inactive(), Active(0, 5, 2), Inactive(), Inactive()),
       {{}, {0.0f, 5.0f, 2.5f}, {}, {}},
       {"Zelkor peaks:", "x2=0.0 y2=5.0", "SHARP2=2.5"}},
      {"all four",
       WithPeaks(Active(1, 1, 1), Active(2, 2, 9), Active(3, -3, 1), Active(4, 4, 99)),
       {{1.0f, 1.0f, 1.5f}, {2.0f, 2.0f, 8.0f}, {3.0f, -3.0f, nan}, {4.0f, 4.0f, 100.0f}},
       {"Zelkor peaks:", "x=1.0 y=1.0", "SHARP=1.5", "x2=2.0 y2=2.0", "sharp2=8.0", "x3=3.0 y3=-3.0",
        "sharp3=nan", "x4=4.0 y4=4.0", "SHARP4=100.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Draw(c.settings, c.results), c.lines);
  }
}

// The comparison is strict and uses the unrounded value: the next float above 50 still prints as
// 50.0 but gets capitals, while 50 itself does not. A NaN on either side compares false and leaves
// lower case.
TEST_F(PeakReport, CapitalsExactlyWhenSharpnessExceedsTheThreshold) {
  struct Case {
    float sharpness;
    float sharp;
    const char* line;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {50.0f, 50.0f, "sharp=50.0"}, {std::nextafter(50.0f, 100.0f), 50.0f, "SHARP=50.0"},
      {49.9f, 50.0f, "sharp=49.9"}, {nan, 50.0f, "sharp=nan"},
      {10.0f, nan, "sharp=10.0"},   {inf, 50.0f, "SHARP=inf"},
      {0.0f, -1.0f, "SHARP=0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const FilterSettings settings = WithPeaks(Active(10, -10, c.sharp), Inactive(), Inactive(), Inactive());
    const PeakResult results[4] = {{10.0f, -10.0f, c.sharpness}, {}, {}, {}};
    const std::vector<std::string> lines = Draw(settings, results);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], c.line);
  }
}

TEST_F(PeakReport, HugeValuesAreCutToTheTextBuffer) {
  // The guard lies directly behind the text, as char arrays need no padding, so a write past byte
  // 31 changes a 'G'.
  struct Guarded {
    char text[32];
    char guard[16];
  } buffer;
  std::memset(&buffer, 'G', sizeof buffer);
  const FilterSettings settings = WithPeaks(Active(10, -10, 50), Inactive(), Inactive(), Inactive());
  const PeakResult results[4] = {{1e30f, -1e30f, 1e30f}, {}, {}, {}};

  frame_ = std::make_unique<HeldFrame>(kWidth, 200, true);
  frame_->frame->FillRows([](int, int) { return kUntouched; });
  DrawPeakReport(frame_->handle, kWidth, settings, buffer.text, results, false);

  for (char g : buffer.guard) ASSERT_EQ(g, 'G') << "written past the text buffer";
  // The sharpness line is the last one formatted, so it is what remains in the buffer.
  EXPECT_STREQ(buffer.text, "SHARP=1000000015047466219876688");  // the float 1e30, cut to 31
  const std::vector<std::string> lines = ReadReport(*frame_->frame, kColumn, 1, kWidth);
  ASSERT_EQ(lines.size(), 3u);
  // "x=" and 29 digits make 31 characters; the rest of x and all of y are cut off.
  EXPECT_EQ(lines[1], "x=10000000150474662198766888550");
  EXPECT_EQ(lines[2], "SHARP=1000000015047466219876688");
}

TEST_F(PeakReport, StartsOneCellRightOfHalfTheClipWidth) {
  struct Case {
    int clipWidth;
    int column;
  };
  // The column is clipWidth / 20 + 1 in integers: 19 gives 1, 20 gives 2, 719 gives 36. The frame
  // stays 720 wide, which shows that the clip width argument decides and not the frame.
  const Case cases[] = {{19, 1}, {20, 2}, {100, 6}, {719, 36}, {720, 37}};
  for (const Case& c : cases) {
    SCOPED_TRACE("clip width " + std::to_string(c.clipWidth));
    HeldFrame f(kWidth, 200, true);
    f.frame->FillRows([](int, int) { return kUntouched; });
    const PeakResult results[4] = {};
    DrawPeakReport(f.handle, c.clipWidth, WithPeaks(Inactive(), Inactive(), Inactive(), Inactive()), text_,
                   results, false);
    EXPECT_EQ(ReadLine(*f.frame, c.column, 0, 1, kWidth), "Zelkor peaks:");
  }
}

// Reading with step 2 proves the text is in the even bytes; the loop over the odd bytes then
// proves that the chroma kept its fill value.
TEST_F(PeakReport, YuY2ReportLiesInTheLumaBytes) {
  const FilterSettings settings = WithPeaks(Active(10, -10, 50), Inactive(), Inactive(), Inactive());
  const PeakResult results[4] = {{12.3f, -4.5f, 60.0f}, {}, {}, {}};
  const std::vector<std::string> expected = {"Zelkor peaks:", "x=12.3 y=-4.5", "SHARP=60.0"};
  EXPECT_EQ(Draw(settings, results, true), expected);
  for (int y = 0; y < 200; ++y)
    for (int x = 1; x < 2 * kWidth; x += 2)
      ASSERT_EQ(frame_->frame->At(x, y), kUntouched) << "chroma " << x << "," << y;
}

TEST_F(PeakReport, StaysInsideAFrameTooSmallForIt) {
  const FilterSettings settings =
      WithPeaks(Active(1, 1, 1), Active(2, 2, 1), Active(3, 3, 1), Active(4, 4, 1));
  // Four active peaks would need nine lines, far more than the 50 rows hold, and each position
  // line is wider than the frame.
  const PeakResult results[4] = {{100, -100, 5}, {100, -100, 5}, {100, -100, 5}, {100, -100, 5}};
  for (bool yuy2 : {false, true}) {
    SCOPED_TRACE(yuy2 ? "YUY2" : "planar");
    const int step = yuy2 ? 2 : 1;
    HeldFrame f(45 * step, 50, !yuy2);  // two and a half lines; one whole cell right of column 3
    f.frame->FillRows([](int, int) { return kUntouched; });
    // A copy, not a reference, since the drawing changes the frame's own bytes.
    const std::vector<uint8_t> before = f.frame->Bytes();
    DrawPeakReport(f.handle, 45, settings, text_, results, yuy2);
    const std::vector<uint8_t>& after = f.frame->Bytes();
    for (size_t i = 0; i < after.size(); ++i) {
      // A row occupies 45 * step bytes plus the guard columns, so the remainder is the byte's
      // place in its row and the second test limits it to the first 50 rows. For YUY2 the flag
      // covers the chroma bytes too: this check is about leaving the picture.
      const bool luma = i % (45 * step + TestFrame::kGuardColumns) < static_cast<size_t>(45 * step) &&
                        i < static_cast<size_t>(50 * (45 * step + TestFrame::kGuardColumns));
      if (!luma) {
        ASSERT_EQ(after[i], before[i]) << "byte " << i << " outside the picture";
      }
    }
    EXPECT_EQ(ReadLine(*f.frame, 3, 0, step, 45), "Z");  // column 45 / 20 + 1 = 3
  }
}

}  // namespace
}  // namespace zelkor
