#include "analysis/average_power_picture.h"

#include "filters/spectral/display.h"
#include "spectrum/frequency_cells.h"

namespace zelkor {

namespace {

// Cells between a search window and the marker square drawn around it.
constexpr int kMarkerMargin = 6;
// The quarter that the filter's display leaves to the picture has none here.
constexpr uint8_t kEmptyQuarter = 128;

}  // namespace

GreyPicture SpectrumPicture(FramePower& framePower, const std::vector<double>& averagePower,
                            const std::vector<PeakSpec>& peaks) {
  SpectrumWorkspace& workspace = framePower.Workspace();
  const int nx = workspace.nx(), ny = workspace.ny(), nxc = workspace.nxc();
  float* power = workspace.Power();
  const size_t cells = static_cast<size_t>(ny) * nxc;
  for (size_t i = 0; i < cells && i < averagePower.size(); ++i)
    power[i] = static_cast<float>(averagePower[i]);

  // A search window is only a few cells wide; a wider square around it catches the eye.
  const SpectrumRange range = FindSpectrumRange(power, nxc, ny);
  const SpectrumGeometry geometry(nxc, ny);
  const float markX = static_cast<float>(geometry.ColumnsInPercent(kMarkerMargin));
  const float markY = static_cast<float>(geometry.RowsInPercent(kMarkerMargin));
  for (const PeakSpec& p : peaks)
    FrameWindow(power, nxc, ny, p.fx, p.fy, p.dx + markX, p.dy + markY, range.max);

  FilterSettings settings = DefaultSettings();
  settings.show = ShowMode::FrameSpectrum;
  // Peaks that were not found stay out of the picture.
  for (int k = 0; k < kPeakCount; ++k)
    settings.peaks[k] =
        k < static_cast<int>(peaks.size()) ? peaks[k] : PeakSpec{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

  GreyPicture picture{nx, ny, std::vector<uint8_t>(static_cast<size_t>(nx) * ny, kEmptyQuarter)};
  RenderSpectrum(workspace, settings, PlaneView{picture.samples.data(), ny, nx, nx});
  return picture;
}

}  // namespace zelkor
