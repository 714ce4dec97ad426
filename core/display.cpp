/*
 * Draws a filter's diagnostic picture: the power spectrum on a logarithmic grey scale in the left
 * half, and the pattern described by the active peak specs in the upper right quarter. Both
 * renderers call PrepareLogPicture, which draws the window frames into ws.power itself, and later
 * SynthesizePattern, which overwrites ws.spectrum and ws.realBuffer, so none of the three keeps
 * its former contents. The lower right quarter is left unwritten.
 */
#include "core/display.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/peaks.h"

namespace zelkor {

namespace {

constexpr float kSpikeWeights[kPeakCount] = {1.0f, 0.71428573f, 0.5f, 0.35714287f};

int DisplayColumn(int nxc, double percent) {
  const int64_t column = static_cast<int64_t>(static_cast<double>(nxc) * percent) / 100;
  return column > nxc - 1 ? nxc - 1 : static_cast<int>(column);
}

// A negative row index r lands on row r + ny - 1.
int DisplayRow(int ny, double percent) {
  // Percent runs from -100 to 100 over the whole height, hence the 200: with ny = 480, 5 gives row
  // 12, while -5 gives -12, which lands on row 467.
  const int row = static_cast<int>(static_cast<int64_t>(static_cast<double>(ny) * percent) / 200);
  return row < 0 ? row + ny - 1 : row;
}

struct LogScale {
  float lnFloor;
  float scale;
};

// Finds the range, frames the active windows with the maximum, derives the grey scale.
LogScale PrepareLogPicture(SpectrumWorkspace& ws, const FilterSettings& settings) {
  const SpectrumRange range = FindSpectrumRange(ws.power, ws.nxc, ws.ny);
  for (const PeakSpec& p : settings.peaks)
    if (IsActive(p)) FrameWindow(ws.power, ws.nxc, ws.ny, p.fx, p.fy, p.dx, p.dy, range.max);
  LogScale s;
  s.lnFloor = static_cast<float>(std::log(static_cast<double>(range.floor)));
  // The maximum maps to 255.5, leaving half a step of margin before it is cut to 255; the floor
  // maps to 0.
  s.scale = static_cast<float>(255.5 / (std::log(static_cast<double>(range.max)) - s.lnFloor));
  return s;
}

// The tiny addend keeps the logarithm finite for a power of zero. Values under the floor come out
// negative and are clamped to 0.
unsigned char LogSample(float power, const LogScale& s) {
  return TruncateToSample(static_cast<double>(s.scale) *
                          (std::log(static_cast<double>(power) + 1e-15) - s.lnFloor));
}

// Power row shown on output row r: zero vertical frequency sits on row h2 - 1,
// positive frequencies above it, negative ones below.
int SourceRow(int r, int h) {
  // With h = 480, output rows 0 to 239 show power rows 239 down to 0, and output rows 240 to 479
  // show 479 down to 240.
  const int h2 = h / 2;
  return r < h2 ? h2 - 1 - r : h - 1 - (r - h2);
}

// Inverse transform of one spike per active spec on a background of 128, into realBuffer.
void SynthesizePattern(SpectrumWorkspace& ws, const FilterSettings& settings) {
  const size_t elements = static_cast<size_t>(ws.ny) * ws.nxc;
  std::memset(ws.spectrum, 0, elements * sizeof(fftwf_complex));
  ws.spectrum[0][0] = 128.0f;
  double totalWeight = 0.0;
  for (int k = 0; k < kPeakCount; ++k)
    if (IsActive(settings.peaks[k])) totalWeight += kSpikeWeights[k];
  // The spike heights add up to about 60 however many specs are active, and the small addend
  // avoids a division by zero when none is. A spike inside the half spectrum also stands for its
  // mirror image, so it swings by twice its height: one alone gives 128 plus or minus 120, which
  // fits a byte.
  const double n = 60.0 / (totalWeight + static_cast<double>(0.0001f));
  for (int k = 0; k < kPeakCount; ++k) {
    const PeakSpec& p = settings.peaks[k];
    if (!IsActive(p)) continue;
    const int col = DisplayColumn(ws.nxc, p.fx);
    const int row = DisplayRow(ws.ny, p.fy);
    ws.spectrum[static_cast<size_t>(row) * ws.nxc + col][0] =
        static_cast<float>(n * kSpikeWeights[k]);
  }
  fftwf_execute_dft_c2r(ws.inversePlan, ws.spectrum, ws.realBuffer);
}

unsigned char PatternSample(const SpectrumWorkspace& ws, int r, int c) {
  return TruncateToSample(ws.realBuffer[static_cast<size_t>(r) * ws.nx + c]);
}

}  // namespace

SpectrumRange FindSpectrumRange(const float* values, int width, int height) {
  float max = 0.0f;
  const int64_t n = height > 0 && width > 0 ? static_cast<int64_t>(width) * height : 0;
  for (int64_t i = 0; i < n; ++i)
    if (values[i] > max) max = values[i];
  // An empty or all-zero spectrum gets a maximum of 1, since the logarithm of 0 would leave no
  // usable scale.
  if (height <= 0 || max == 0.0f) max = 1.0f;
  return SpectrumRange{max, static_cast<float>(static_cast<double>(max) * static_cast<double>(1e-13f))};
}

void FrameWindow(float* power, int width, int height, float fx, float fy, float dx, float dy,
                 float value) {
  double xlo = static_cast<double>(fx) - dx;
  double xhi = static_cast<double>(fx) + dx;
  if (xlo < 0.0) xlo = 0.0;
  if (xhi > 100.0) xhi = 100.0;
  double ylo = static_cast<double>(fy) - dy;
  double yhi = static_cast<double>(fy) + dy;
  if (ylo < -100.0) ylo = -100.0;
  if (yhi > 100.0) yhi = 100.0;
  // Horizontal bounds pass through float, as they do in the peak search; vertical ones stay
  // double.
  const int ixlo = DisplayColumn(width, static_cast<float>(xlo));
  const int ixhi = DisplayColumn(width, static_cast<float>(xhi));
  const int iylo = DisplayRow(height, ylo);
  const int iyhi = DisplayRow(height, yhi);

  auto cell = [&](int row, int col) { power[static_cast<int64_t>(row) * width + col] = value; };
  auto edgeRow = [&](int row) {
    for (int c = ixlo; c <= ixhi; ++c) cell(row, c);
  };
  auto sides = [&](int first, int last) {
    for (int r = first; r <= last; ++r) {
      cell(r, ixlo);
      cell(r, ixhi);
    }
  };
  edgeRow(iylo);
  edgeRow(iyhi);
  // With height 480, a window from -5 to 5 percent has iylo = 467 and iyhi = 12, so its sides run
  // over rows 0 to 12 and 467 to 479.
  if (iylo <= iyhi) {
    sides(iylo, iyhi);
  } else {
    // The window spans zero vertical frequency: its lower part lies in the last rows.
    sides(0, iyhi);
    sides(iylo, height - 1);
  }
}

void RenderSpectrum(SpectrumWorkspace& ws, const FilterSettings& settings, const PlaneView& plane) {
  const int w = ws.nx, h = ws.ny, w2 = w / 2, h2 = h / 2;
  const LogScale scale = PrepareLogPicture(ws, settings);
  for (int r = 0; r < h; ++r) {
    const float* src = ws.power + static_cast<size_t>(SourceRow(r, h)) * ws.nxc;
    uint8_t* dst = plane.base + static_cast<ptrdiff_t>(r) * plane.pitch;
    for (int c = 0; c < w2; ++c) dst[c] = LogSample(src[c], scale);
  }
  SynthesizePattern(ws, settings);
  for (int r = 0; r < h2; ++r) {
    uint8_t* dst = plane.base + static_cast<ptrdiff_t>(r) * plane.pitch;
    for (int c = w2; c < w; ++c) dst[c] = PatternSample(ws, r, c);
  }
}

void RenderSpectrumInterleaved(SpectrumWorkspace& ws, const FilterSettings& settings,
                               int component, const PlaneView& frame) {
  const int nx = ws.nx, h = ws.ny, w2 = nx / 2, h2 = h / 2;
  const LogScale scale = PrepareLogPicture(ws, settings);
  for (int r = 0; r < h; ++r) {
    const float* src = ws.power + static_cast<size_t>(SourceRow(r, h)) * ws.nxc;
    uint8_t* row = frame.base + static_cast<ptrdiff_t>(r) * frame.pitch;
    if (component == 0) {
      // Whole pixel pairs: with an odd w2 the last pair also shows column w2.
      for (int j = 0; 2 * j < w2; ++j) {
        // Four bytes hold two luma samples, at 0 and 2, each showing its own bin; the chroma they
        // share, at 1 and 3, stays at neutral 128.
        uint8_t* g = row + 4 * j;
        g[0] = LogSample(src[2 * j], scale);
        g[1] = 128;
        g[2] = LogSample(src[2 * j + 1], scale);
        g[3] = 128;
      }
    } else {
      // Chroma occurs once per four bytes, so each bin takes a whole group: component 1 sits at
      // byte 1, any other at byte 3.
      const int chroma = component == 1 ? 1 : 3;
      for (int k = 0; k < w2; ++k) {
        uint8_t* g = row + 4 * k;
        g[0] = g[1] = g[2] = g[3] = 128;
        g[chroma] = LogSample(src[k], scale);
      }
    }
  }
  SynthesizePattern(ws, settings);
  for (int r = 0; r < h2; ++r) {
    uint8_t* row = frame.base + static_cast<ptrdiff_t>(r) * frame.pitch;
    if (component == 0) {
      for (int i = w2; i < nx; ++i) {
        row[2 * i] = PatternSample(ws, r, i);
        row[2 * i + 1] = 128;
      }
    } else {
      const int chroma = component == 1 ? 1 : 3;
      for (int k = w2; k < nx; ++k) {
        uint8_t* g = row + 4 * k;
        g[0] = 0;
        g[2] = 0;
        g[1] = g[3] = 128;
        g[chroma] = PatternSample(ws, r, k);
      }
    }
  }
}

}  // namespace zelkor
