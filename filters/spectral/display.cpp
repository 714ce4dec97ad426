/*
 * Draws the display in two stages, the same for planar and interleaved output. The power array is
 * measured, framed and drawn on a logarithmic scale into the left half over the full height; then
 * the coefficients are replaced by a few spikes, whose inverse transform fills the right half of
 * the upper rows. Both stages write into the workspace: afterwards its power holds the frames and
 * its former coefficients are gone.
 */
#include "filters/spectral/display.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "filters/spectral/peaks.h"

namespace zelkor {

namespace {

constexpr float kSpikeWeights[kPeakCount] = {1.0f, 0.71428573f, 0.5f, 0.35714287f};

// Maps a natural logarithm to grey as scale * (ln - lnFloor), so the floor lands on 0.
struct LogScale {
  float lnFloor;
  float scale;
};

// Finds the range, frames the active windows with the maximum, derives the grey scale.
LogScale PrepareLogPicture(SpectrumWorkspace& ws, const FilterSettings& settings) {
  // The range has to be taken before framing, since the frames are drawn into the same array;
  // using its maximum makes them as bright as the strongest cell.
  const SpectrumRange range = FindSpectrumRange(ws.Power(), ws.nxc(), ws.ny());
  for (const PeakSpec& p : settings.peaks)
    if (IsActive(p)) FrameWindow(ws.Power(), ws.nxc(), ws.ny(), p.fx, p.fy, p.dx, p.dy, range.max);
  LogScale s;
  s.lnFloor = static_cast<float>(std::log(static_cast<double>(range.floor)));
  // The floor is 1e-13 of the maximum, a span of about 29.93 in natural logarithms, so scale is
  // about 8.54 and the maximum lands on 255.5.
  s.scale = static_cast<float>(255.5 / (std::log(static_cast<double>(range.max)) - s.lnFloor));
  return s;
}

unsigned char LogSample(float power, const LogScale& s) {
  // The tiny addend keeps the logarithm of a zero power finite.
  return TruncateToSample(static_cast<double>(s.scale) *
                          (std::log(static_cast<double>(power) + 1e-15) - s.lnFloor));
}

// Power row shown on output row r: zero vertical frequency sits on row h2 - 1,
// positive frequencies above it, negative ones below.
int SourceRow(int r, int h) {
  // With h = 480, output rows 239 down to 240 meet at the centre: row 239 shows power row 0, row 0
  // shows 239, row 240 shows 479 and row 479 shows 240.
  const int h2 = h / 2;
  return r < h2 ? h2 - 1 - r : h - 1 - (r - h2);
}

// Inverse transform of one spike per active peak on a background of 128, into realBuffer.
void SynthesizePattern(SpectrumWorkspace& ws, const FilterSettings& settings) {
  const SpectrumGeometry g = ws.Spectrum();
  const size_t elements = static_cast<size_t>(ws.ny()) * ws.nxc();
  float* spectrum = ws.Coefficients();
  std::memset(spectrum, 0, elements * sizeof(fftwf_complex));
  spectrum[0] = 128.0f;
  double totalWeight = 0.0;
  for (int k = 0; k < kPeakCount; ++k)
    if (IsActive(settings.peaks[k])) totalWeight += kSpikeWeights[k];
  // Scales the spikes to a sum of about 60 however many peaks are active: peaks 1 and 2 alone
  // weigh 1.714 together, so n is about 35 and the spikes about 35 and 25. The small addend avoids
  // a division by zero when no peak is active.
  const double n = 60.0 / (totalWeight + static_cast<double>(0.0001f));
  for (int k = 0; k < kPeakCount; ++k) {
    const PeakSpec& p = settings.peaks[k];
    if (!IsActive(p)) continue;
    const int col = g.ColumnOf(p.fx);
    const int row = g.RowOfOffset(g.RowOffsetOf(p.fy));
    // Only the real part is set. This assigns rather than adds, so of two peaks falling on one
    // cell the later one stays.
    spectrum[2 * (static_cast<size_t>(row) * ws.nxc() + col)] = static_cast<float>(n * kSpikeWeights[k]);
  }
  ws.InverseTransform();
}

unsigned char PatternSample(const SpectrumWorkspace& ws, int r, int c) {
  return TruncateToSample(ws.Samples()[static_cast<size_t>(r) * ws.nx() + c]);
}

}  // namespace

SpectrumRange FindSpectrumRange(const float* values, int width, int height) {
  float max = 0.0f;
  const int64_t n = height > 0 && width > 0 ? static_cast<int64_t>(width) * height : 0;
  for (int64_t i = 0; i < n; ++i)
    if (values[i] > max) max = values[i];
  // A maximum of 1 for empty or all-zero input keeps the floor above 0, so its logarithm exists.
  if (height <= 0 || max == 0.0f) max = 1.0f;
  return SpectrumRange{max, static_cast<float>(static_cast<double>(max) * static_cast<double>(1e-13f))};
}

void FrameWindow(float* power, int width, int height, float fx, float fy, float dx, float dy, float value) {
  // The display's frame is the search window: bounds rounded as the search rounds them.
  const SpectrumGeometry g(width, height);
  const SearchWindow w = g.Window(PeakSpec{fx, fy, dx, dy, 0.0f}, BoundPrecision::Single);
  const int ixlo = w.colLo;
  const int ixhi = w.colHi;
  const int iylo = g.RowOfOffset(w.rowLo);
  const int iyhi = g.RowOfOffset(w.rowHi);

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
  // Rows are array positions here, so a window from offset -3 to 5 in 480 rows has iylo 477 and
  // iyhi 5, and its sides run over rows 0 to 5 and 477 to 479.
  if (iylo <= iyhi) {
    sides(iylo, iyhi);
  } else {
    // The window spans zero vertical frequency: its lower part lies in the last rows.
    sides(0, iyhi);
    sides(iylo, height - 1);
  }
}

void RenderSpectrum(SpectrumWorkspace& ws, const FilterSettings& settings, const PlaneView& plane) {
  const int w = ws.nx(), h = ws.ny(), w2 = w / 2, h2 = h / 2;
  const LogScale scale = PrepareLogPicture(ws, settings);
  for (int r = 0; r < h; ++r) {
    const float* src = ws.Power() + static_cast<size_t>(SourceRow(r, h)) * ws.nxc();
    uint8_t* dst = plane.base + static_cast<ptrdiff_t>(r) * plane.pitch;
    for (int c = 0; c < w2; ++c) dst[c] = LogSample(src[c], scale);
  }
  SynthesizePattern(ws, settings);
  // Only the upper h2 rows receive the pattern; below them the right half keeps the samples it
  // had.
  for (int r = 0; r < h2; ++r) {
    uint8_t* dst = plane.base + static_cast<ptrdiff_t>(r) * plane.pitch;
    for (int c = w2; c < w; ++c) dst[c] = PatternSample(ws, r, c);
  }
}

void RenderSpectrumInterleaved(SpectrumWorkspace& ws, const FilterSettings& settings, int component,
                               const PlaneView& frame) {
  const int nx = ws.nx(), h = ws.ny(), w2 = nx / 2, h2 = h / 2;
  const LogScale scale = PrepareLogPicture(ws, settings);
  for (int r = 0; r < h; ++r) {
    const float* src = ws.Power() + static_cast<size_t>(SourceRow(r, h)) * ws.nxc();
    uint8_t* row = frame.base + static_cast<ptrdiff_t>(r) * frame.pitch;
    if (component == 0) {
      // Whole pixel pairs: with an odd w2 the last pair also shows column w2.
      for (int j = 0; 2 * j < w2; ++j) {
        uint8_t* g = row + 4 * j;
        g[0] = LogSample(src[2 * j], scale);
        g[1] = 128;
        g[2] = LogSample(src[2 * j + 1], scale);
        g[3] = 128;
      }
    } else {
      // A YUY2 group of four bytes is Y, U, Y, V, so U sits at offset 1 and V at 3. One group
      // holds one chroma sample, hence the step of 4 per column k.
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
      // Runs after the spectrum, so in these rows it overwrites the extra column w2 that an odd w2
      // lets the pair loop draw.
      for (int i = w2; i < nx; ++i) {
        row[2 * i] = PatternSample(ws, r, i);
        row[2 * i + 1] = 128;
      }
    } else {
      const int chroma = component == 1 ? 1 : 3;
      for (int k = w2; k < nx; ++k) {
        uint8_t* g = row + 4 * k;
        // Luma is black here, unlike the 128 beside the spectrum. The chosen chroma byte is
        // written last because the line before it sets both to neutral 128.
        g[0] = 0;
        g[2] = 0;
        g[1] = g[3] = 128;
        g[chroma] = PatternSample(ws, r, k);
      }
    }
  }
}

}  // namespace zelkor
