#include "filters/spectral/glyph.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "filters/spectral/font.h"
#include "tests/filters/spectral/test_frame.h"

namespace zelkor {
namespace {

using test_support::HeldFrame;
using test_support::TestFrame;

struct Cell {
  int column;
  int line;
  int glyph;
};

// Where a drawing may land: pixels per row, rows, and bytes from one luma sample to the next.
struct Picture {
  int width;
  int height;
  int step;
};

uint8_t Pattern(int x, int y) { return static_cast<uint8_t>(7 * x + 13 * y + 5); }

// Compares the frame with its bytes before drawing. Inside each cell, as far as it lies in the
// picture, the bytes at 250 must spell the glyph's bits and every other byte must be 3/4 of
// what it was; every byte elsewhere in the buffer (other rows, chroma, guards) is unchanged.
void ExpectCellsDrawn(const TestFrame& frame, const std::vector<uint8_t>& before, const Picture& picture,
                      const std::vector<Cell>& cells) {
  std::vector<bool> covered(before.size(), false);
  for (const Cell& cell : cells) {
    SCOPED_TRACE("cell at column " + std::to_string(cell.column) + ", line " + std::to_string(cell.line));
    for (int r = 0; r < 20; ++r) {
      const long long y = 20LL * cell.line + r;
      if (y < 0 || y >= picture.height) continue;
      uint16_t ink = 0, visible = 0;
      for (int c = 0; c < 10; ++c) {
        const long long x = 10LL * cell.column + c;
        if (x < 0 || x >= picture.width) continue;
        const uint16_t bit = static_cast<uint16_t>(1u << (15 - c));
        visible |= bit;
        const int offset = frame.Offset(static_cast<int>(x * picture.step), static_cast<int>(y));
        covered[offset] = true;
        const uint8_t now = frame.Bytes()[offset];
        if (now == 250) {
          ink |= bit;
        } else {
          EXPECT_EQ(now, before[offset] * 3 / 4) << "background at row " << r << ", column " << c;
        }
      }
      EXPECT_EQ(ink, GlyphFont[cell.glyph * 20 + r] & visible) << "ink of row " << r;
    }
  }
  for (size_t i = 0; i < before.size(); ++i)
    if (!covered[i]) {
      ASSERT_EQ(frame.Bytes()[i], before[i]) << "byte " << i << " outside the cells";
    }
}

TEST(DrawGlyph, PlanarCellShowsGlyphOnDarkenedBox) {
  HeldFrame f(40, 60, true);
  f.frame->FillRows(Pattern);
  const std::vector<uint8_t> before = f.frame->Bytes();

  DrawGlyph(f.handle, 1, 1, 'A' - 32, 0);
  DrawGlyph(f.handle, 3, 2, 'y' - 32, 0);
  DrawGlyph(f.handle, 0, 0, 201 - 64, 0);

  ExpectCellsDrawn(*f.frame, before, {40, 60, 1}, {{1, 1, 33}, {3, 2, 89}, {0, 0, 137}});
  // Glyph row 0 is frame row 20 * line: the top of 'A' (row 2) is frame row 22, columns 14..15.
  EXPECT_EQ(f.frame->At(14, 22), 250);
  EXPECT_EQ(f.frame->At(15, 22), 250);
  EXPECT_EQ(f.frame->At(14, 21), Pattern(14, 21) * 3 / 4);
}

TEST(DrawGlyph, InterleavedCellTouchesOnlyLumaBytes) {
  HeldFrame f(60, 40, false);  // 30 pixels of YUY2
  f.frame->FillRows(Pattern);
  const std::vector<uint8_t> before = f.frame->Bytes();

  DrawGlyph(f.handle, 0, 0, '0' - 32, 1);
  DrawGlyph(f.handle, 2, 1, '_' - 32, 1);

  ExpectCellsDrawn(*f.frame, before, {30, 40, 2}, {{0, 0, 16}, {2, 1, 63}});
  for (int y = 0; y < 40; ++y)
    for (int x = 1; x < 60; x += 2) ASSERT_EQ(f.frame->At(x, y), Pattern(x, y)) << "chroma " << x << "," << y;
  // Column 0 covers bytes 0, 2, ... 18; its '0' has ink in glyph columns 4 and 5 on row 2.
  EXPECT_EQ(f.frame->At(8, 2), 250);
  EXPECT_EQ(f.frame->At(10, 2), 250);
}

TEST(DrawGlyph, CellsLeavingTheFrameAreCut) {
  struct Case {
    const char* what;
    int interleaved;
    int column;
    int line;
  };
  // The picture is 25 pixels by 30 rows: cell column 2 and line 1 are half inside.
  const Case cases[] = {
      {"right half outside", 0, 2, 0},
      {"lower half outside", 0, 0, 1},
      {"corner outside", 0, 2, 1},
      {"wholly right", 0, 3, 0},
      {"wholly below", 0, 0, 2},
      {"left of the frame", 0, -1, 0},
      {"above the frame", 0, 0, -1},
      {"far right", 0, INT_MAX, 0},
      {"far below", 0, 0, INT_MAX},
      {"far left and up", 0, INT_MIN, INT_MIN},
      {"YUY2 right half outside", 1, 2, 0},
      {"YUY2 corner outside", 1, 2, 1},
      {"YUY2 wholly right", 1, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int step = c.interleaved + 1;
    HeldFrame f(25 * step, 30, c.interleaved == 0);
    f.frame->FillRows(Pattern);
    const std::vector<uint8_t> before = f.frame->Bytes();
    DrawGlyph(f.handle, c.column, c.line, '#' - 32, c.interleaved);
    ExpectCellsDrawn(*f.frame, before, {25, 30, step}, {{c.column, c.line, '#' - 32}});
  }
}

TEST(DrawGlyph, BackgroundBecomesThreeQuartersRoundedDown) {
  struct Case {
    uint8_t value;
    uint8_t once;
    uint8_t twice;
  };
  const Case cases[] = {{0, 0, 0}, {1, 0, 0},     {2, 1, 0},      {3, 2, 1},
                        {4, 3, 2}, {128, 96, 72}, {255, 191, 143}};
  for (const Case& c : cases) {
    SCOPED_TRACE("background " + std::to_string(c.value));
    HeldFrame f(20, 20, true);
    f.frame->FillRows([&](int, int) { return c.value; });
    DrawGlyph(f.handle, 0, 0, 0, 0);  // space: darkens, no ink
    DrawGlyph(f.handle, 1, 0, '1' - 32, 0);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 10; ++x) ASSERT_EQ(f.frame->At(x, y), c.once) << x << "," << y;
    DrawGlyph(f.handle, 0, 0, 0, 0);
    DrawGlyph(f.handle, 1, 0, '1' - 32, 0);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 10; ++x) ASSERT_EQ(f.frame->At(x, y), c.twice) << x << "," << y;
    // '1' ends in its foot, glyph columns 1..8 of row 14: ink stays 250 when drawn twice.
    EXPECT_EQ(f.frame->At(11, 14), 250);
    EXPECT_EQ(f.frame->At(18, 14), 250);
    EXPECT_EQ(f.frame->At(10, 14), c.twice);
  }
}

TEST(DrawGlyph, DrawsNothingForAnUnknownGlyphOrAFrameThatIsNotWritable) {
  HeldFrame f(40, 40, true);
  f.frame->FillRows(Pattern);
  const std::vector<uint8_t> before = f.frame->Bytes();
  for (int glyph : {-1, 192, 1000, INT_MIN, INT_MAX}) {
    SCOPED_TRACE("glyph " + std::to_string(glyph));
    DrawGlyph(f.handle, 0, 0, glyph, 0);
    EXPECT_EQ(f.frame->Bytes(), before);
  }
  PVideoFrame shared = f.handle;  // two holders: GetWritePtr gives no pointer
  DrawGlyph(f.handle, 0, 0, 'A' - 32, 0);
  DrawText(f.handle, 0, 1, "AB", 0);
  EXPECT_EQ(f.frame->Bytes(), before);
}

TEST(DrawText, MapsEachCharacterToItsGlyph) {
  struct Case {
    const char* text;
    int glyph;
  };
  const Case cases[] = {
      {" ", 0},      {"A", 33},   {"~", 94},   {"\x7F", 95}, {"\xA0", 96}, {"\xC9", 137},
      {"\xFF", 191}, {"\x01", 0}, {"\x1F", 0}, {"\x80", 0},  {"\x9F", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("char " + std::to_string(static_cast<unsigned char>(c.text[0])));
    HeldFrame f(40, 40, true);
    f.frame->FillRows(Pattern);
    const std::vector<uint8_t> before = f.frame->Bytes();
    DrawText(f.handle, 1, 1, c.text, 0);
    ExpectCellsDrawn(*f.frame, before, {40, 40, 1}, {{1, 1, c.glyph}});
  }
}

TEST(DrawText, RunsRightwardsInOneLineAndStopsAtTheFrameEdge) {
  HeldFrame f(70, 45, false);  // 35 YUY2 pixels: three and a half cells
  f.frame->FillRows(Pattern);
  const std::vector<uint8_t> before = f.frame->Bytes();

  DrawText(f.handle, 0, 1, "", 1);
  EXPECT_EQ(f.frame->Bytes(), before) << "an empty string draws nothing";

  DrawText(f.handle, 1, 1, "x=1.5 and on past the edge", 1);
  DrawText(f.handle, INT_MAX - 1, 0, "far", 1);
  ExpectCellsDrawn(*f.frame, before, {35, 45, 2}, {{1, 1, 'x' - 32}, {2, 1, '=' - 32}, {3, 1, '1' - 32}});
}

}  // namespace
}  // namespace zelkor
