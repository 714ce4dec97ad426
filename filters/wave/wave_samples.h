// Moving 8-bit planes into and out of the 16-bit words the wave remover works on. Planes
// of 9 to 16 bits are used where they are, as 16-bit samples with their pitch in samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/wave/wave_model.h"

namespace zelkor {

// Copies an 8-bit plane (pitch in bytes) into `words` (width x height at its own pitch).
// The samples of a row lie `step` bytes apart: 1 in a plane, 2 or 4 in packed YUY2 rows.
void WidenBytes(const uint8_t* bytes, ptrdiff_t bytePitch, const WavePlane& words, int step = 1);

// Whether a sample is above the largest of the plane's bits (a 10-bit plane holding 12-bit
// content): such a plane is left to itself, neither fitted (its samples would move the
// fit) nor written (writing clamps every sample to the range).
bool HasSamplesAboveRange(const WavePlane& words);

// Writes the words back as bytes; call it only when the remover reported the plane written,
// so that a plane it left alone keeps every byte.
void NarrowToBytes(const WavePlane& words, uint8_t* bytes, ptrdiff_t bytePitch);

}  // namespace zelkor
