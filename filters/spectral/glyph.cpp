/*
 * Draws characters straight into a frame's luma bytes. DrawText maps each character to a glyph
 * index and DrawGlyph paints that glyph's cell from the GlyphFont bit rows, clipped to the frame.
 */
#include "filters/spectral/glyph.h"

#include <climits>
#include <cstdint>

#include "filters/spectral/font.h"

namespace zelkor {

namespace {

constexpr uint8_t kInk = 250;

// The glyph that shows an 8-bit character; blank for characters without one.
int GlyphOf(unsigned char ch) {
  // Follows the table's order: 127 gives glyph 95 and 160 gives glyph 96.
  if (ch >= 32 && ch <= 127) return ch - 32;
  if (ch >= 160) return ch - 64;
  return 0;
}

}  // namespace

void DrawGlyph(const PVideoFrame& frame, int column, int line, int glyph, int interleaved) {
  if (!frame || glyph < 0 || glyph >= kGlyphCount || interleaved < 0) return;
  uint8_t* base = frame->GetWritePtr();
  if (!base) return;
  const int64_t step = static_cast<int64_t>(interleaved) + 1;
  // The width in luma samples: a YUY2 row of 1440 bytes holds 720.
  const int64_t width = frame->GetRowSize() / step;
  const int64_t height = frame->GetHeight();
  const int64_t pitch = frame->GetPitch();

  // Only the part of the cell that lies inside the frame is touched.
  const int64_t left = static_cast<int64_t>(column) * kGlyphColumns;
  const int64_t top = static_cast<int64_t>(line) * kGlyphRows;
  const int64_t firstColumn = left < 0 ? -left : 0;
  // With a width of 725, column 72 starts at sample 720 and only 5 of its 10 columns are drawn. A
  // cell wholly outside gives an empty loop.
  const int64_t endColumn = width - left < kGlyphColumns ? width - left : kGlyphColumns;
  const int64_t firstRow = top < 0 ? -top : 0;
  const int64_t endRow = height - top < kGlyphRows ? height - top : kGlyphRows;

  const uint16_t* rows = GlyphFont + glyph * kGlyphRows;
  for (int64_t r = firstRow; r < endRow; ++r) {
    uint8_t* target = base + (top + r) * pitch;
    const unsigned word = rows[r];
    for (int64_t c = firstColumn; c < endColumn; ++c) {
      uint8_t& byte = target[step * (left + c)];
      // Bit 15 is the leftmost column. Blank samples drop to three quarters, 200 to 150, so
      // drawing a cell twice darkens its box again.
      byte = (word >> (15 - c)) & 1u ? kInk : static_cast<uint8_t>((3 * byte) >> 2);
    }
  }
}

void DrawText(const PVideoFrame& frame, int column, int line, const char* text, int interleaved) {
  if (!text) return;
  for (int i = 0; text[i] != '\0'; ++i) {
    if (column > INT_MAX - i) return;  // further cells lie beyond any frame
    DrawGlyph(frame, column + i, line, GlyphOf(static_cast<unsigned char>(text[i])), interleaved);
  }
}

}  // namespace zelkor
