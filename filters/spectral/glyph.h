// Burns text into a frame's luma: one 10 x 20 cell per character, near-white ink on a
// darkened box so that it stays readable on any picture.
#pragma once

#include "interface/plugin_interface.h"

namespace zelkor {

// Draws glyph (0..191) in cell (column, line) through frame->GetWritePtr(). interleaved is 0
// for planar luma and 1 for YUY2 rows (bytes between adjacent luma samples, minus one).
// Parts of the cell outside the frame are not written; an unknown glyph draws nothing.
void DrawGlyph(const PVideoFrame& frame, int column, int line, int glyph, int interleaved);

// Draws a NUL-terminated 8-bit string rightwards from (column, line), one cell per character.
// 32..127 and 160..255 have glyphs; any other character draws a blank cell.
void DrawText(const PVideoFrame& frame, int column, int line, const char* text, int interleaved);

}  // namespace zelkor
