// Filter settings, the rule that says which peak takes part, validation against the
// clip's format, and the geometry of the plane that the filter transforms.
#pragma once

#include "spectrum/spectrum_terms.h"

namespace zelkor {

constexpr int kPeakCount = 4;

// The filter's show argument: 0 cleans, 2 averages, any other value displays the frame.
ShowMode ShowModeOf(int show);

struct FilterSettings {
  PeakSpec peaks[kPeakCount];
  float cutx;
  float cuty;
  int plane;
  ShowMode show;
  bool info;
  bool measure;
};

// The settings of a call that names nothing but the clip.
FilterSettings DefaultSettings();

// The planner measures only for plain filtering; display and report modes estimate.
unsigned PlannerFlag(const FilterSettings& settings);

// A peak takes part only when fx > 0 or fy != 0 (a NaN fy counts as != 0).
bool IsActive(const PeakSpec& spec);

// Either the plane geometry or one message, as plain text.
struct ValidationResult {
  bool ok;
  PlaneGeometry geometry;
  const char* message;
};

// Pixel-type codes tested by validation.
constexpr int kPixelYV12 = static_cast<int>(0xA0000008u);
constexpr int kPixelI420 = static_cast<int>(0xA0000010u);
constexpr int kPixelYUY2 = 0x60000004;

bool IsPlanar420Format(int pixelType);
bool IsYUY2Format(int pixelType);

ValidationResult ValidateSettings(const FilterSettings& settings, int width, int height, int pixelType);

}  // namespace zelkor
