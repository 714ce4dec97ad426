/*
 * Draws the removed waves over time as three stacked panels that share one frame axis: amplitude,
 * cycles across and cycles down. Each panel first scans the points of all waves for its value
 * range, then draws grid, axes and curves in that order, since later dots overwrite earlier ones.
 * Frame labels and the legend follow, and the canvas finally gives up its pixels as the picture.
 */
#include "analysis/timeline_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "filters/spectral/font.h"

namespace zelkor {

namespace {

constexpr int kWidth = 1200, kHeight = 720;
constexpr int kLeft = 110, kRight = 20, kTop = 40, kGap = 40, kBottom = 50;
constexpr int kPanels = 3;
constexpr double kMinCycleRange = 2.0;
constexpr uint8_t kPaper = 255, kInk = 0, kGrid = 215;
// Shades for the waves, dark to light enough to tell apart on white.
constexpr uint8_t kShades[] = {0, 110, 60, 150, 30, 130, 85, 170};

class Canvas {
 public:
  Canvas() : pixels_(static_cast<size_t>(kWidth) * kHeight, kPaper) {}
  // Clips to the canvas, so lines and text may run past the edges without a check of their own.
  void Dot(int x, int y, uint8_t v) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) pixels_[static_cast<size_t>(y) * kWidth + x] = v;
  }
  void Line(double x0, double y0, double x1, double y1, uint8_t v, int thickness = 1) {
    // One step more than the longer side leaves no gaps along the line and keeps the divisor at
    // least 1 when both ends coincide.
    const int steps = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
    for (int i = 0; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t)),
                y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
      for (int d = 0; d < thickness; ++d) Dot(x, y + d, v);
    }
  }
  // Text with its top left corner at (x, y); `right` aligns its end there instead.
  void Text(int x, int y, const std::string& text, uint8_t v, bool right = false) {
    if (right) x -= static_cast<int>(text.size()) * kGlyphColumns;
    for (size_t i = 0; i < text.size(); ++i) {
      const unsigned char ch = static_cast<unsigned char>(text[i]);
      // Bytes outside 32 to 127 take the font's first glyph but still advance one cell, so the
      // width used for right alignment holds.
      const int glyph = ch >= 32 && ch < 128 ? ch - 32 : 0;
      for (int r = 0; r < kGlyphRows; ++r) {
        // Each glyph row is one 16-bit word with its leftmost pixel in the top bit.
        const uint16_t bits = GlyphFont[glyph * kGlyphRows + r];
        for (int c = 0; c < kGlyphColumns; ++c)
          if (bits & (0x8000 >> c)) Dot(x + static_cast<int>(i) * kGlyphColumns + c, y + r, v);
      }
    }
  }
  // Moves the pixels out, so it has to be the last call on a canvas.
  GreyPicture Take() { return GreyPicture{kWidth, kHeight, std::move(pixels_)}; }

 private:
  std::vector<uint8_t> pixels_;
};

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, std::fabs(v) >= 100 ? "%.1f" : "%.2f", v);
  return text;
}

}  // namespace

GreyPicture DrawTimeline(const std::vector<TimelineSeries>& waves, int64_t firstFrame, int64_t frames) {
  Canvas canvas;
  const int panelHeight = (kHeight - kTop - kBottom - (kPanels - 1) * kGap) / kPanels;
  const int plotWidth = kWidth - kLeft - kRight;
  // Puts the first frame on the left edge and the last on the right: 100 frames span 99 steps. The
  // minimum of 1 avoids dividing by zero for a single frame.
  const int64_t span = std::max<int64_t>(frames - 1, 1);
  auto xOf = [&](int64_t frame) {
    return kLeft + static_cast<double>(frame - firstFrame) * plotWidth / span;
  };
  const char* titles[kPanels] = {"amplitude", "cycles across", "cycles down"};
  // Entries run parallel to `titles`; the scaling below treats panel 0 as the amplitude.
  const std::function<double(const TimelinePoint&)> value[kPanels] = {
      [](const TimelinePoint& p) { return p.amplitude; }, [](const TimelinePoint& p) { return p.cyclesX; },
      [](const TimelinePoint& p) { return p.cyclesY; }};
  for (int panel = 0; panel < kPanels; ++panel) {
    const int top = kTop + panel * (panelHeight + kGap), bottom = top + panelHeight;
    // Amplitudes are measured from zero, so their heights compare directly; the cycle panels start
    // from the data's own minimum.
    double lo = panel == 0 ? 0.0 : INFINITY, hi = -INFINITY;
    for (const TimelineSeries& w : waves)
      for (const TimelinePoint& p : w.points) {
        lo = std::min(lo, value[panel](p));
        hi = std::max(hi, value[panel](p));
      }
    // Without points, or with a single value, there is no range to divide by. A constant 5 cycles
    // gets 4 to 6, and an empty cycle panel 0 to 2.
    if (!(hi > lo)) {
      lo = std::isfinite(lo) ? lo - 1.0 : 0.0;
      hi = lo + 2.0;
    }
    // A frequency that holds still is drawn flat, not its hundredths magnified.
    if (panel > 0 && hi - lo < kMinCycleRange) {
      const double middle = 0.5 * (hi + lo);
      // Values from 12.0 to 12.1 are shown on 11.05 to 13.05, before the margin.
      lo = middle - 0.5 * kMinCycleRange;
      hi = middle + 0.5 * kMinCycleRange;
    }
    const double margin = 0.05 * (hi - lo);
    // The amplitude panel gets its margin only at the top, so that its zero stays on the bottom
    // line.
    lo -= panel == 0 ? 0.0 : margin;
    hi += margin;
    // Picture rows count downwards, so `lo` lands on `bottom` and `hi` on `top`.
    auto yOf = [&](double v) { return bottom - (v - lo) * panelHeight / (hi - lo); };
    for (int g = 0; g <= 4; ++g) {
      const double v = lo + (hi - lo) * g / 4;
      canvas.Line(kLeft, yOf(v), kLeft + plotWidth, yOf(v), kGrid);
      canvas.Text(kLeft - 6, static_cast<int>(yOf(v)) - kGlyphRows / 2, Number(v), kInk, true);
    }
    canvas.Line(kLeft, top, kLeft, bottom, kInk);
    canvas.Line(kLeft, bottom, kLeft + plotWidth, bottom, kInk);
    canvas.Text(kLeft + 4, top - kGlyphRows - 2, titles[panel], kInk);
    for (size_t k = 0; k < waves.size(); ++k) {
      // The legend picks shades by the same index, which ties a name to its curve; from the ninth
      // wave on the shades repeat.
      const uint8_t shade = kShades[k % (sizeof kShades)];
      const std::vector<TimelinePoint>& s = waves[k].points;
      for (size_t i = 0; i < s.size(); ++i) {
        // Points are expected in frame order. With frames 4, 5 and 9, a short dash marks 4, a line
        // joins 4 to 5, and 9 gets a dash of its own, so lone frames stay visible.
        const double x = xOf(s[i].frame), y = yOf(value[panel](s[i]));
        // Frames apart are not joined: the wave was not removed between them.
        if (i > 0 && s[i].frame == s[i - 1].frame + 1)
          canvas.Line(xOf(s[i - 1].frame), yOf(value[panel](s[i - 1])), x, y, shade, 2);
        else
          canvas.Line(x - 1, y, x + 1, y, shade, 2);
      }
    }
  }
  // The frame axis under the last panel, and the legend at the top right.
  const int axis = kHeight - kBottom + 6;
  for (int g = 0; g <= 6; ++g) {
    // Rounded down to a whole frame, and the label is placed at that frame: a span of 99 gives
    // offsets 0, 16, 33, 49, 66, 82 and 99.
    const int64_t frame = firstFrame + span * g / 6;
    const std::string label = std::to_string(frame);
    canvas.Text(static_cast<int>(xOf(frame)) - static_cast<int>(label.size()) * kGlyphColumns / 2, axis,
                label, kInk);
  }
  canvas.Text(kLeft + plotWidth, axis + kGlyphRows, "frame", kInk, true);
  for (size_t k = 0; k < waves.size() && k < 8; ++k) {
    // Names fill two rows before moving 360 pixels left: the first two waves start at x = 820, the
    // next two at 460.
    const int y = 4 + static_cast<int>(k % 2) * (kGlyphRows - 2),
              x = kWidth - kRight - 360 * (1 + static_cast<int>(k / 2));
    const uint8_t shade = kShades[k % (sizeof kShades)];
    canvas.Line(x, y + kGlyphRows / 2, x + 24, y + kGlyphRows / 2, shade, 3);
    canvas.Text(x + 30, y, waves[k].name, shade);
  }
  if (waves.empty()) canvas.Text(kLeft + 20, kTop + 20, "no wave was removed", kInk);
  return canvas.Take();
}

}  // namespace zelkor
