#include "filters/spectral/plane_passes.h"

#include "filters/spectral/cut.h"
#include "filters/spectral/display.h"

namespace zelkor {

namespace {

void AnalyzeSpectrum(const FilterSettings& settings, SpectrumWorkspace& ws, PeakResult results[kPeakCount]) {
  ws.ForwardTransform();
  const SpectrumGeometry g = ws.Spectrum();
  // Cleaning reads the power only inside the search windows; the displays read all of it.
  if (settings.show == ShowMode::Cleaned) {
    SearchWindow windows[kPeakCount];
    int count = 0;
    for (int k = 0; k < kPeakCount; ++k)
      if (IsActive(settings.peaks[k])) windows[count++] = g.Window(settings.peaks[k], BoundPrecision::Single);
    ws.UpdateWindowPower(g, windows, count);
  } else {
    ws.UpdateAverage(settings.show);
  }
  for (int k = 0; k < kPeakCount; ++k)
    if (IsActive(settings.peaks[k])) FindPeak(ws.Power(), g, settings.peaks[k], results[k]);
}

// Suppresses the peaks sharper than their thresholds and applies the cut. Returns whether
// the spectrum must be transformed back and stored.
bool CleanSpectrum(const FilterSettings& settings, SpectrumWorkspace& ws,
                   const PeakResult results[kPeakCount]) {
  float* spectrum = ws.Coefficients();
  const SpectrumGeometry g = ws.Spectrum();
  bool changed = false;
  // No activity test here: an inactive peak's zero result passes only a negative threshold.
  for (int k = 0; k < kPeakCount; ++k) {
    if (results[k].sharpness > settings.peaks[k].sharp) {
      SuppressPeak(spectrum, g, settings.peaks[k], results[k]);
      changed = true;
    }
  }
  if (settings.cutx > 0.0f && settings.cuty > 0.0f) {
    ApplyCut(spectrum, ws.nxc(), ws.ny(), settings.cutx, settings.cuty);
    changed = true;
  }
  return changed;
}

}  // namespace

void ProcessPlanarPlane(const FilterSettings& settings, SpectrumWorkspace& ws, const PlaneView& view,
                        PeakResult results[kPeakCount]) {
  ws.LoadSamples(view, 0, 1, view.width);
  AnalyzeSpectrum(settings, ws, results);
  if (settings.show != ShowMode::Cleaned) {
    RenderSpectrum(ws, settings, view);
    return;
  }
  if (!CleanSpectrum(settings, ws, results)) return;
  ws.InverseTransform();
  ws.StoreSamples(view, 0, 1, view.width);
}

void ProcessInterleavedPlane(const FilterSettings& settings, SpectrumWorkspace& ws, int plane,
                             const PlaneView& frame, PeakResult results[kPeakCount]) {
  const int offset = plane == 0 ? 0 : plane == 1 ? 1 : 3;
  const int step = plane == 0 ? 2 : 4;
  ws.LoadSamples(frame, offset, step, ws.nx());
  AnalyzeSpectrum(settings, ws, results);
  if (settings.show != ShowMode::Cleaned) {
    RenderSpectrumInterleaved(ws, settings, plane, frame);
    return;
  }
  if (!CleanSpectrum(settings, ws, results)) return;
  ws.InverseTransform();
  ws.StoreSamples(frame, offset, step, ws.nx());
}

}  // namespace zelkor
