// Takes an estimated hum out of one view of a plane, row by row: x = (observed - a(y)) /
// (1 + m(y)), rounded and held to the samples' range. A sample at either end of the range
// was clipped: the picture lay between that end and the corrected value, so it takes the
// midpoint of the two.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/hum/hum_model.h"
#include "core/word_plane.h"

namespace zelkor {

// `view` is the plane or one field (rows of the view are the hum's rows). `table` holds
// 1 << view.bits words for planes of at most 10 bits (a per-row lookup), else unused.
void CorrectHum(const WavePlane& view, const HumEstimate& hum, uint16_t* table);
// The same on 8-bit samples where they are (pitch in bytes).
void CorrectHumBytes(uint8_t* base, ptrdiff_t pitch, int width, int height, const HumEstimate& hum,
                     uint16_t* table);

}  // namespace zelkor
