/*
 * Checks the bitmap font table as data: one 16-bit word per row, kGlyphRows words per glyph,
 * glyphs stored back to back. The helpers turn a character code into a glyph index, copy that
 * glyph's rows out and ask which columns are lit. On top of them the tests check the cell's
 * bounds, a few glyphs word for word, which glyphs are blank, that ASCII glyphs differ, and where
 * accented capitals place their ink. The table is only read, so the tests can run in any order.
 */
#include "filters/spectral/font.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace zelkor {
namespace {

using Rows = std::array<uint16_t, kGlyphRows>;

// The table has no glyphs for codes 128 to 159, so 127 is glyph 95 and 160 is glyph 96. A code
// inside that gap would land on the glyph of another character.
int GlyphOfCode(int code) { return code < 128 ? code - 32 : code - 64; }

// Returns an array rather than a pointer so that glyphs compare by content and can be kept in a
// set. The index is not checked and must be below kGlyphCount.
Rows RowsOf(int glyph) {
  Rows rows{};
  std::memcpy(rows.data(), GlyphFont + glyph * kGlyphRows, sizeof rows);
  return rows;
}

bool UsesColumn(int glyph, int column) {
  // The leftmost column is the highest bit: column 0 is 0x8000 and column 9 is 0x0040.
  const uint16_t bit = static_cast<uint16_t>(1u << (15 - column));
  for (uint16_t word : RowsOf(glyph))
    if (word & bit) return true;
  return false;
}

bool IsBlank(int glyph) {
  for (uint16_t word : RowsOf(glyph))
    if (word != 0) return false;
  return true;
}

TEST(GlyphFont, EveryWordFitsTheTenColumnCell) {
  for (int i = 0; i < kGlyphCount * kGlyphRows; ++i) {
    SCOPED_TRACE("glyph " + std::to_string(i / kGlyphRows) + " row " + std::to_string(i % kGlyphRows));
    // The mask covers bits 0 to 5, the columns 10 to 15 to the right of the cell.
    EXPECT_EQ(GlyphFont[i] & 0x003F, 0);
  }
}

TEST(GlyphFont, EdgeRowsAndColumnsBelongOnlyToTheirCharacters) {
  const std::set<int> firstColumn = {171, 208};
  const std::set<int> lastColumn = {'#', '%', '&', '_', 163, 164, 187};
  for (int g = 0; g < kGlyphCount; ++g) {
    const int code = g < 96 ? g + 32 : g + 64;
    SCOPED_TRACE("char " + std::to_string(code));
    const Rows rows = RowsOf(g);
    EXPECT_EQ(rows[0], 0);
    EXPECT_EQ(rows[19], 0);
    EXPECT_EQ(rows[1] != 0, code == 216);
    EXPECT_EQ(UsesColumn(g, 0), firstColumn.count(code) == 1);
    if (!lastColumn.count(code)) {
      EXPECT_FALSE(UsesColumn(g, 9));
    }
  }
  // The loop above skips these characters, so their use of the last column is confirmed here.
  for (int code : lastColumn) {
    SCOPED_TRACE("char " + std::to_string(code));
    EXPECT_TRUE(UsesColumn(GlyphOfCode(code), 9));
  }
}

TEST(GlyphFont, TellingGlyphsAreExact) {
  struct Telling {
    char ch;
    int glyph;
    int firstRow;
    std::vector<uint16_t> words;
  };
  // clang-format off
  const Telling table[] = {
      {'0', 16, 2, {0x0C00, 0x1E00, 0x3300, 0x3300, 0x6180, 0x6180, 0x6180, 0x6180, 0x6180,
                    0x3300, 0x3300, 0x1E00, 0x0C00}},
      {'1', 17, 2, {0x0C00, 0x1C00, 0x3C00, 0x6C00, 0x0C00, 0x0C00, 0x0C00, 0x0C00, 0x0C00,
                    0x0C00, 0x0C00, 0x0C00, 0x7F80}},
      {'A', 33, 2, {0x0C00, 0x1E00, 0x3300, 0x3300, 0x6180, 0x6180, 0x6180, 0x7F80, 0x6180,
                    0x6180, 0x6180, 0x6180, 0x6180}},
      {'y', 89, 7, {0x6180, 0x6180, 0x6180, 0x6180, 0x6180, 0x6180, 0x3380, 0x1D80, 0x0180,
                    0x6180, 0x3300, 0x1E00}},
      {'.', 14, 12, {0x0E00, 0x0E00, 0x0E00}},
      {'-', 13, 8, {0x7F80}},
      {'=', 29, 6, {0x7F80, 0, 0, 0, 0, 0x7F80}},
      {':', 26, 5, {0x0E00, 0x0E00, 0, 0, 0, 0, 0x0E00, 0x0E00}},
      {'_', 63, 15, {0x7FC0}},
  };
  // clang-format on
  for (const Telling& t : table) {
    SCOPED_TRACE(std::string("glyph of '") + t.ch + "'");
    ASSERT_EQ(t.glyph, t.ch - 32);
    // Rows the table does not list stay zero and so must be blank in the font. The words must end
    // within kGlyphRows: the 12 of 'y' from row 7 fill rows 7 to 18.
    Rows expected{};
    int row = t.firstRow;
    for (uint16_t word : t.words) expected[row++] = word;
    EXPECT_EQ(RowsOf(t.glyph), expected);
  }
}

TEST(GlyphFont, OnlySpacesAreBlank) {
  for (int g = 0; g < kGlyphCount; ++g) {
    SCOPED_TRACE("glyph " + std::to_string(g));
    const bool space = g == 0 || g == 95 || g == 96;  // characters 32, 127 and 160
    EXPECT_EQ(IsBlank(g), space);
  }
}

// A copied glyph would make two characters look alike in the report.
TEST(GlyphFont, PrintableAsciiGlyphsDiffer) {
  std::set<Rows> seen;
  // Stops before glyph 95, which is blank like the space and would count as a duplicate.
  for (int g = 0; g < 95; ++g) {
    SCOPED_TRACE("glyph " + std::to_string(g));
    EXPECT_TRUE(seen.insert(RowsOf(g)).second);
  }
}

// An accented capital is its accent in rows 2..5 over the capital shortened to rows 6..14.
TEST(GlyphFont, AccentsOverCapitalsLeaveAGapAboveTheLetter) {
  const int accented[] = {192, 193, 194, 195, 196, 197, 200, 201, 202, 203, 204, 205, 206,
                          207, 209, 210, 211, 212, 213, 214, 217, 218, 219, 220, 221};
  for (int code : accented) {
    SCOPED_TRACE("char " + std::to_string(code));
    const Rows rows = RowsOf(GlyphOfCode(code));
    EXPECT_NE(rows[2] | rows[3] | rows[4], 0) << "accent";
    EXPECT_NE(rows[6], 0) << "shortened capital starts at row 6";
    EXPECT_NE(rows[14], 0);
    for (int r = 15; r < kGlyphRows; ++r) EXPECT_EQ(rows[r], 0);
  }
}

}  // namespace
}  // namespace zelkor
