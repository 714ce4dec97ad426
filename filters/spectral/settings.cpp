#include "filters/spectral/settings.h"

#include <fftw3.h>

#include <cstdint>

#include "filters/spectral/argument_table.h"
#include "spectrum/frequency_cells.h"

namespace zelkor {

FilterSettings DefaultSettings() {
  FilterSettings s{};
  for (const SpectralArgument& a : kSpectralArguments) StoreArgument(a, a.fallback, s);
  return s;
}

ShowMode ShowModeOf(int show) {
  return show == 0 ? ShowMode::Cleaned : show == 2 ? ShowMode::AveragedSpectrum : ShowMode::FrameSpectrum;
}

bool IsActive(const PeakSpec& spec) { return spec.fx > 0.0f || spec.fy != 0.0f; }

bool IsPlanar420Format(int pixelType) {
  return (pixelType & kPixelYV12) == kPixelYV12 || (pixelType & kPixelI420) == kPixelI420;
}

bool IsYUY2Format(int pixelType) { return (pixelType & kPixelYUY2) == kPixelYUY2; }

namespace {

// Both bounds are valid. A NaN would pass the plain comparisons and later reach
// float-to-integer conversions, so it fails here too.
bool OutOfRange(float v, float lo, float hi) { return !(v >= lo && v <= hi); }

ValidationResult Fail(const char* message) { return ValidationResult{false, {0, 0, 0}, message}; }

// The transform sizes and the normalisation take nx * ny as a 32-bit int.
bool FitsWorkspace(int nx, int ny) { return static_cast<int64_t>(nx) * ny <= INT32_MAX; }

}  // namespace

ValidationResult ValidateSettings(const FilterSettings& settings, int width, int height, int pixelType) {
  // Each range over its arguments in table order (fx, fx2, fx3, fx4); the first failing
  // range wins.
  for (const SettingRange& range : kSettingRanges)
    for (const SpectralArgument& a : kSpectralArguments)
      if (a.field == range.field &&
          OutOfRange(static_cast<float>(ArgumentValue(a, settings)), range.lo, range.hi))
        return Fail(range.message);

  const bool validPlane = settings.plane >= 0 && settings.plane <= 2;
  PlaneGeometry g{};
  if (IsPlanar420Format(pixelType)) {
    if (!validPlane) return Fail("Zelkor: plane must be 0,1,2");
    g.nx = settings.plane == 0 ? width : width / 2;
    g.ny = settings.plane == 0 ? height : height / 2;
  } else if (IsYUY2Format(pixelType)) {
    if (!validPlane) return Fail("Zelkor: plane must be 0(for Y),1(for U) or 2(for V)");
    g.nx = settings.plane == 0 ? width : width / 2;
    g.ny = height;
  } else {
    return Fail("Zelkor: video must be YV12 or YUY2");
  }

  if (g.nx < 1 || g.ny < 1)
    return Fail("Zelkor: the processed plane must have at least 1 sample per row and 1 row");
  if (!FitsWorkspace(g.nx, g.ny))
    return Fail("Zelkor: the processed plane is too large for the spectrum workspace");
  return ValidationResult{true, SpectrumGeometry::PlaneOf(g.nx, g.ny), nullptr};
}

unsigned PlannerFlag(const FilterSettings& settings) {
  const bool estimate = !settings.measure || settings.info || settings.show != ShowMode::Cleaned;
  return estimate ? FFTW_ESTIMATE : FFTW_MEASURE;
}

}  // namespace zelkor
