/*
 * Prints the heading and then two lines for each active peak, position above sharpness, through
 * DrawText. Each line is drawn before the next one overwrites the shared textBuffer.
 */
#include "filters/spectral/report.h"

#include <cstdio>

#include "filters/spectral/glyph.h"

namespace zelkor {

namespace {

// The printf formats of one peak. position must take two doubles and the other two one each, to
// match the arguments passed in DrawPeakReport.
struct PeakLineFormats {
  const char* position;
  const char* suppressed;
  const char* kept;
};

constexpr PeakLineFormats kFormats[kPeakCount] = {
    {"x=%.1f y=%.1f", "SHARP=%.1f", "sharp=%.1f"},
    {"x2=%.1f y2=%.1f", "SHARP2=%.1f", "sharp2=%.1f"},
    {"x3=%.1f y3=%.1f", "SHARP3=%.1f", "sharp3=%.1f"},
    {"x4=%.1f y4=%.1f", "SHARP4=%.1f", "sharp4=%.1f"},
};

}  // namespace

void DrawPeakReport(const PVideoFrame& frame, int clipWidth, const FilterSettings& settings,
                    char (&textBuffer)[32], const PeakResult results[4], bool yuy2) {
  // In cells of 10 samples: a width of 720 gives column 37, which starts at sample 370.
  const int column = clipWidth / 20 + 1;
  const int interleaved = yuy2 ? 1 : 0;
  DrawText(frame, column, 0, "Zelkor peaks:", interleaved);

  int line = 1;
  for (int k = 0; k < kPeakCount; ++k) {
    const PeakSpec& spec = settings.peaks[k];
    if (!IsActive(spec)) continue;
    const PeakResult& result = results[k];
    // snprintf cuts a line that would not fit; only a huge sharpness gets that long.
    std::snprintf(textBuffer, sizeof textBuffer, kFormats[k].position, static_cast<double>(result.x),
                  static_cast<double>(result.y));
    DrawText(frame, column, line, textBuffer, interleaved);
    // The same strict comparison that decides suppression; NaN is never greater.
    const bool suppressed = result.sharpness > spec.sharp;
    std::snprintf(textBuffer, sizeof textBuffer, suppressed ? kFormats[k].suppressed : kFormats[k].kept,
                  static_cast<double>(result.sharpness));
    DrawText(frame, column, line + 1, textBuffer, interleaved);
    line += 2;
  }
}

}  // namespace zelkor
