/*
 * Takes the hum out in place: both entry points run CorrectRows, which evaluates the estimate's
 * two waves once per row, then maps the row's samples through Corrected and Rounded, by way of the
 * caller's table at low bit depths.
 */
#include "filters/hum/hum_correct.h"

#include <cmath>

namespace zelkor {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
// The most a gain hum may darken: beyond it the division would blow the noise up.
constexpr double kMinGain = 0.5;
constexpr int kTableBits = 10;

// The corrected sample before rounding, the clipped-sample rule applied.
inline double Corrected(int x, int top, double a, double scale) {
  const double v = (x - a) * scale;
  // At 8 bits with a = 4 and scale 1, 255 gives v = 251 and so 253, while 254 gives plain 250.
  return x == 0 ? 0.5 * v : x == top ? 0.5 * (v + top) : v;
}

inline uint16_t Rounded(double v, double top) {
  v += 0.5;
  v = v > 0.0 ? v : 0.0;  // a NaN ends here at 0
  v = v < top ? v : top;
  return static_cast<uint16_t>(static_cast<int>(v));
}

template <typename Sample>
void CorrectRows(Sample* base, ptrdiff_t pitch, int width, int height, int bits, const HumEstimate& hum,
                 uint16_t* table) {
  const int top = MaxSample(bits);
  // Rounded truncates after its clamp, so 255.5 still ends as 255.
  const double ceiling = top + 0.5;
  const double w = kTwoPi * hum.cycles / height;
  for (int y = 0; y < height; ++y) {
    const HumComplex e = std::polar(1.0, w * y);
    const double a = (hum.additive * e).real();
    const double m = (hum.gain * e).real();
    // m = -0.7 divides by 0.5, not 0.3; a NaN m fails the comparison and also takes kMinGain.
    const double scale = 1.0 / (m > kMinGain - 1.0 ? 1.0 + m : kMinGain);
    Sample* row = base + y * pitch;
    if (bits <= kTableBits) {
      // Refilled for each row, since a and scale change with y.
      for (int x = 0; x <= top; ++x) table[x] = Rounded(Corrected(x, top, a, scale), ceiling);
      // The mask keeps stray high bits from indexing past the table.
      for (int x = 0; x < width; ++x) row[x] = static_cast<Sample>(table[row[x] & top]);
    } else {
      for (int x = 0; x < width; ++x) row[x] = Rounded(Corrected(row[x], top, a, scale), ceiling);
    }
  }
}

}  // namespace

void CorrectHum(const WavePlane& view, const HumEstimate& hum, uint16_t* table) {
  CorrectRows(view.base, view.pitch, view.width, view.height, view.bits, hum, table);
}

void CorrectHumBytes(uint8_t* base, ptrdiff_t pitch, int width, int height, const HumEstimate& hum,
                     uint16_t* table) {
  CorrectRows(base, pitch, width, height, 8, hum, table);
}

}  // namespace zelkor
