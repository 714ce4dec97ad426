/*
 * Copies samples between byte rows and 16-bit words, and tests whether any word exceeds the
 * plane's bit depth.
 */
#include "filters/wave/wave_samples.h"

namespace zelkor {

void WidenBytes(const uint8_t* bytes, ptrdiff_t bytePitch, const WavePlane& words, int step) {
  for (int y = 0; y < words.height; ++y) {
    const uint8_t* src = bytes + y * bytePitch;
    uint16_t* dst = words.base + y * words.pitch;
    if (step == 1) {
      for (int x = 0; x < words.width; ++x) dst[x] = src[x];
    } else {
      // With a step of 2, sample 3 comes from byte 6; the bytes between are passed over.
      for (int x = 0; x < words.width; ++x) dst[x] = src[static_cast<ptrdiff_t>(x) * step];
    }
  }
}

bool HasSamplesAboveRange(const WavePlane& words) {
  // A 16-bit word cannot exceed 16 bits, so such planes need no scan; for 10 bits the limit is
  // 1023.
  if (words.bits >= 16) return false;
  const uint16_t largest = static_cast<uint16_t>((1u << words.bits) - 1);
  for (int y = 0; y < words.height; ++y) {
    const uint16_t* row = words.base + static_cast<ptrdiff_t>(y) * words.pitch;
    uint16_t top = 0;
    // Takes the maximum of the row and compares it once afterwards, so a scan can end early only
    // between rows.
    for (int x = 0; x < words.width; ++x) top = row[x] > top ? row[x] : top;
    if (top > largest) return true;
  }
  return false;
}

void NarrowToBytes(const WavePlane& words, uint8_t* bytes, ptrdiff_t bytePitch) {
  for (int y = 0; y < words.height; ++y) {
    const uint16_t* src = words.base + y * words.pitch;
    uint8_t* dst = bytes + y * bytePitch;
    // The remover clamps to the plane's range; 8-bit words never exceed 255.
    for (int x = 0; x < words.width; ++x) dst[x] = static_cast<uint8_t>(src[x] > 255 ? 255 : src[x]);
  }
}

}  // namespace zelkor
