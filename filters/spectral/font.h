// The built-in bitmap font that the overlay burns into frames: 192 glyphs of 10 x 20 pixels,
// characters 32..127 followed by ISO 8859-1 characters 160..255.
#pragma once

#include <cstdint>

namespace zelkor {

constexpr int kGlyphCount = 192;
constexpr int kGlyphRows = 20;
constexpr int kGlyphColumns = 10;

// Word 20 * glyph + row; bit 15 is the leftmost column, bits 5..0 are always clear.
// Built from filters/spectral/font/glyphs.txt.
extern const uint16_t GlyphFont[kGlyphCount * kGlyphRows];

}  // namespace zelkor
