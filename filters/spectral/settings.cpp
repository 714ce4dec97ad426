#include "filters/spectral/settings.h"

#include <cstdint>

namespace zelkor {

FilterSettings DefaultSettings() {
  FilterSettings s{};
  s.peaks[0] = PeakSpec{10.0f, -10.0f, 1.5f, 2.0f, 50.0f};
  for (int k = 1; k < kPeakCount; ++k) s.peaks[k] = PeakSpec{0.0f, 0.0f, 1.5f, 2.0f, 50.0f};
  s.cutx = 0.0f;
  s.cuty = 0.0f;
  s.plane = 0;
  s.show = ShowMode::Cleaned;
  s.info = false;
  s.measure = true;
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
  const PeakSpec* p = settings.peaks;
  for (int k = 0; k < kPeakCount; ++k)
    if (OutOfRange(p[k].fx, 0.0f, 100.0f)) return Fail("Zelkor: fx,fx2,fx3,fx4 must be from 0.0 to 100.0% !");
  for (int k = 0; k < kPeakCount; ++k)
    if (OutOfRange(p[k].fy, -100.0f, 100.0f))
      return Fail("Zelkor: fy,fy2,fy3,f4 must be from -100.0 to 100.0% !");
  if (OutOfRange(settings.cutx, 0.0f, 300.0f)) return Fail("Zelkor: cutx must be from 0.0 to 300.0% !");
  if (OutOfRange(settings.cuty, 0.0f, 300.0f)) return Fail("Zelkor: cuty must be from 0.0 to 300.0% !");
  for (int k = 0; k < kPeakCount; ++k)
    if (OutOfRange(p[k].dx, 0.0f, 50.0f)) return Fail("Zelkor: dx,dx2,dx3,dx4 must be from 0.0 to 50.0% !");
  for (int k = 0; k < kPeakCount; ++k)
    if (OutOfRange(p[k].dy, 0.0f, 50.0f)) return Fail("Zelkor: dy,dy2,dy3,dy4 must be from 0.0 to 50.0% !");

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
  g.nxc = g.nx / 2 + 1;
  return ValidationResult{true, g, nullptr};
}

}  // namespace zelkor
