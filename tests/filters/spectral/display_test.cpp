// The spectrum display: range, window frames, the log picture with its row order, the
// synthetic pattern, and the placement into planar planes and YUY2 rows.
#include "filters/spectral/display.h"
#include "tests/support/guarded_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace zelkor {
namespace {

float F32(double v) { return static_cast<float>(v); }

uint8_t TruncClamp(double v) {
  const double t = std::trunc(v);
  return static_cast<uint8_t>(t < 0 ? 0 : t > 255 ? 255 : t);
}

// What the log picture shows where: the power behind a cell and the byte drawn for it.
// Its exact grey scale is pinned by the whole-output tables; here only its order counts.
using Shown = std::vector<std::pair<float, uint8_t>>;

// Equal power gives an equal byte and more power never a smaller one; with `strict`, more
// power always a larger one.
void ExpectOrdered(const Shown& shown, bool strict = false) {
  for (const auto& a : shown)
    for (const auto& b : shown) {
      if (a.first == b.first) {
        ASSERT_EQ(a.second, b.second) << "power " << a.first;
      } else if (a.first < b.first && strict) {
        ASSERT_LT(a.second, b.second) << "power " << a.first << " against " << b.first;
      } else if (a.first < b.first) {
        ASSERT_LE(a.second, b.second) << "power " << a.first << " against " << b.first;
      }
    }
}

constexpr float kWeights[4] = {1.0f, 0.71428573f, 0.5f, 0.35714287f};
constexpr double kTwoPi = 6.283185307179586;

struct Workspace {
  Workspace(int nx, int ny) {
    const char* error = ws.Build(PlaneGeometry{nx, ny, nx / 2 + 1}, 64u);
    EXPECT_EQ(error, nullptr) << error;
  }
  float& Power(int r, int c) { return ws.Power()[r * ws.nxc() + c]; }
  float Pattern(int r, int c) const { return ws.Samples()[r * ws.nx() + c]; }
  SpectrumWorkspace ws;
};

// Bytes that differ from their neighbours.
struct Bytes : test_support::GuardedBytes {
  Bytes(int rows, int pitch)
      : GuardedBytes(rows, pitch, [](size_t i) { return static_cast<uint8_t>(i * 29 + 3); }) {}
};

FilterSettings NoPeaks() {
  FilterSettings s = DefaultSettings();
  for (PeakSpec& p : s.peaks) p = PeakSpec{0, 0, 1.5f, 2, 50};
  s.show = ShowMode::FrameSpectrum;
  return s;
}

TEST(FindSpectrumRange, LargestPositiveValueOr1) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<float> values;
    int width, height;
    float max;
  } cases[] = {
      {"plain", {1, 5, 3, 2, 4, 0}, 3, 2, 5},
      {"last value", {1, 2, 3, 4, 5, 60}, 3, 2, 60},
      {"floor from the single-precision 1e-13", {9, 2}, 2, 1, 9},
      {"all zero", {0, 0, 0, 0}, 2, 2, 1},
      {"all negative", {-5, -1, -3, -2}, 2, 2, 1},
      {"NaN first", {nan, 3, 7, 2}, 2, 2, 7},
      {"NaN later", {3, nan, 2, 1}, 2, 2, 3},
      {"no rows", {9, 9}, 2, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SpectrumRange r = FindSpectrumRange(c.values.data(), c.width, c.height);
    EXPECT_EQ(r.max, c.max);
    EXPECT_EQ(r.floor, F32(static_cast<double>(c.max) * static_cast<double>(1e-13f)));
  }
}

// An outline: full edge rows over colLo..colHi, and the two side columns over row runs.
struct Outline {
  std::vector<int> edgeRows;
  int colLo, colHi;
  std::vector<std::pair<int, int>> sideRuns;
};

TEST(FrameWindow, DrawsTheClosedOutlineOfTheWindow) {
  const int width = 9, height = 20;
  struct Case {
    const char* name;
    float fx, fy, dx, dy;
    Outline outline;
  } cases[] = {
      {"inside one run of rows", 50, 50, 20, 20, {{3, 7}, 2, 6, {{3, 7}}}},
      {"spans vertical frequency 0", 50, 0, 20, 20, {{2, 17}, 2, 6, {{0, 2}, {17, 19}}}},
      {"single cell", 50, 50, 0, 0, {{5}, 4, 4, {{5, 5}}}},
      {"vertical line", 50, 50, 0, 20, {{3, 7}, 4, 4, {{3, 7}}}},
      {"right edge held to the last column", 90, 50, 20, 20, {{3, 7}, 6, 8, {{3, 7}}}},
      {"upper edge on row h2", 50, 90, 20, 20, {{7, 10}, 2, 6, {{7, 10}}}},
      {"lower edge on row h2 - 1", 50, -90, 20, 20, {{9, 12}, 2, 6, {{9, 12}}}},
      {"offset -1 is row ny - 2", 50, -10, 20, 0, {{18}, 2, 6, {{18, 18}}}},
      {"offset 0 from -0.1 is row 0", 50, -0.1f, 20, 0, {{0}, 2, 6, {{0, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> power(width * height, -1.0f);
    FrameWindow(power.data(), width, height, c.fx, c.fy, c.dx, c.dy, 42.0f);
    std::vector<float> expected(width * height, -1.0f);
    for (int r : c.outline.edgeRows)
      for (int col = c.outline.colLo; col <= c.outline.colHi; ++col) expected[r * width + col] = 42;
    for (const auto& run : c.outline.sideRuns)
      for (int r = run.first; r <= run.second; ++r) {
        expected[r * width + c.outline.colLo] = 42;
        expected[r * width + c.outline.colHi] = 42;
      }
    for (int r = 0; r < height; ++r)
      for (int col = 0; col < width; ++col)
        EXPECT_EQ(power[r * width + col], expected[r * width + col]) << r << "," << col;
  }
}

// The horizontal bounds are rounded to single precision before they are mapped: with
// 1025 columns, 0.1 + 11.9 gives 12 (column 123, not 122), and 12.2 - 0.2 gives 12 too.
TEST(FrameWindow, RoundsTheHorizontalBoundsToSinglePrecision) {
  const int width = 1025, height = 2;
  struct Case {
    float fx, dx;
    int colLo, colHi;
  } cases[] = {{0.1f, 11.9f, 0, 123}, {12.2f, 0.2f, 123, 127}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fx << " " << c.dx);
    std::vector<float> power(width * height, 0.0f);
    FrameWindow(power.data(), width, height, c.fx, 0, c.dx, 0, 1.0f);
    for (int r = 0; r < height; ++r)
      for (int col = 0; col < width; ++col)
        ASSERT_EQ(power[r * width + col], r == 0 && col >= c.colLo && col <= c.colHi ? 1.0f : 0.0f)
            << r << "," << col;
  }
}

// 16 x 9: nxc 9, w2 8, h2 4. The top four output rows show power rows 3 to 0, the
// bottom five rows 8 to 4.
TEST(RenderSpectrum, DrawsLogPictureFramesAndPattern) {
  const int nx = 16, ny = 9, nxc = 9, w2 = 8, h2 = 4, pitch = 21;
  const int shownRow[ny] = {3, 2, 1, 0, 8, 7, 6, 5, 4};
  Workspace w(nx, ny);
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nxc; ++c) w.Power(r, c) = F32(1.5 * std::pow(10.0, (r * 3 + c * 5) % 11 - 4));
  w.Power(5, 8) = 1e9f;  // the largest value sits in the column the picture hides
  const float max = 1e9f;

  FilterSettings s = NoPeaks();
  // Peak 1 spans vertical frequency 0: columns 2 to 6, rows 6..8 and 0..2.
  s.peaks[0] = PeakSpec{50, 0, 25, 50, 50};
  // Peak 3 frames one cell, (7, 3), and puts its spike in a negative-frequency row.
  s.peaks[2] = PeakSpec{37.5f, -25, 0, 0, 50};
  std::vector<std::pair<int, int>> frame = {{7, 3}};
  for (int c = 2; c <= 6; ++c) frame.push_back({2, c}), frame.push_back({6, c});
  for (int r : {0, 1, 2, 6, 7, 8}) frame.push_back({r, 2}), frame.push_back({r, 6});

  std::vector<float> framed(w.ws.Power(), w.ws.Power() + nxc * ny);
  for (const auto& cell : frame) framed[cell.first * nxc + cell.second] = max;

  Bytes plane(ny, pitch);
  const Bytes source = plane;
  RenderSpectrum(w.ws, s, plane.View(nx));

  // The frames stay in the power array.
  for (int i = 0; i < nxc * ny; ++i) EXPECT_EQ(w.ws.Power()[i], framed[i]) << "power " << i;

  Shown shown;
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < w2; ++c) shown.push_back({framed[shownRow[r] * nxc + c], plane.At(r, c)});
  ExpectOrdered(shown);
  EXPECT_EQ(plane.At(3, 2), 255);  // zero frequency row, a frame cell
  EXPECT_EQ(plane.At(4, 2), 255);  // row 8, a frame cell
  EXPECT_LT(plane.At(4, 3), 255);  // row 8 inside the frame

  // Spikes: peak 1 at (0, 4) and peak 3 at (7, 3), over the background 128.
  const double n = 60.0 / (kWeights[0] + kWeights[2] + static_cast<double>(0.0001f));
  const double a1 = F32(n * kWeights[0]), a3 = F32(n * kWeights[2]);
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) {
      const double expected = 128 + 2 * a1 * std::cos(kTwoPi * 4 * c / nx) +
                              2 * a3 * std::cos(kTwoPi * (3.0 * c / nx + 7.0 * r / ny));
      ASSERT_NEAR(w.Pattern(r, c), expected, 1e-3) << r << "," << c;
    }
  for (int r = 0; r < ny; ++r)
    for (int c = w2; c < nx; ++c) {
      if (r < h2)
        EXPECT_EQ(plane.At(r, c), TruncClamp(w.Pattern(r, c))) << "pattern " << r << "," << c;
      else
        EXPECT_EQ(plane.At(r, c), source.data[Bytes::kGuard + r * pitch + c]) << "lower right";
    }
  // Padding and guards untouched.
  for (size_t i = 0; i < plane.data.size(); ++i) {
    const long k = static_cast<long>(i) - Bytes::kGuard;
    if (k < 0 || k >= ny * pitch || k % pitch >= nx) {
      EXPECT_EQ(plane.data[i], source.data[i]) << "byte " << i;
    }
  }
}

TEST(RenderSpectrum, RowOrderPutsZeroFrequencyOnRowH2Minus1) {
  struct Case {
    int height;
    std::vector<int> shown;
  } cases[] = {{9, {3, 2, 1, 0, 8, 7, 6, 5, 4}}, {6, {2, 1, 0, 5, 4, 3}}, {2, {0, 1}}, {1, {0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    const int nx = 4, nxc = 3;
    Workspace w(nx, c.height);
    for (int r = 0; r < c.height; ++r)
      for (int j = 0; j < nxc; ++j) w.Power(r, j) = F32(std::pow(10.0, r));
    Bytes plane(c.height, nx);
    RenderSpectrum(w.ws, NoPeaks(), plane.View(nx));
    // Powers tenfold apart, all above the floor, differ by many grey levels: each row's
    // byte places it.
    Shown shown;
    for (int r = 0; r < c.height; ++r) shown.push_back({F32(std::pow(10.0, c.shown[r])), plane.At(r, 0)});
    ExpectOrdered(shown, true);
    for (int r = 0; r < c.height; ++r) {
      if (c.shown[r] == c.height - 1) {
        EXPECT_EQ(plane.At(r, 0), 255) << "the largest power";
      }
    }
  }
}

// With a maximum below 0.01 the floor lies under the 1e-15 added to every cell, so even
// power 0 shows above black.
TEST(RenderSpectrum, NoActivePeakGivesAFlatPatternAndNoFrames) {
  const int nx = 10, ny = 6, nxc = 6;
  const int shownRow[ny] = {2, 1, 0, 5, 4, 3};
  Workspace w(nx, ny);
  for (int i = 0; i < nxc * ny; ++i) w.ws.Power()[i] = i % 4 == 0 ? 0.0f : F32((i * i + 0.5) * 1e-9);
  const std::vector<float> power(w.ws.Power(), w.ws.Power() + nxc * ny);
  Bytes plane(ny, nx);
  RenderSpectrum(w.ws, NoPeaks(), plane.View(nx));
  for (int i = 0; i < nxc * ny; ++i) EXPECT_EQ(w.ws.Power()[i], power[i]);
  Shown shown;
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx / 2; ++c) {
      const float p = power[shownRow[r] * nxc + c];
      shown.push_back({p, plane.At(r, c)});
      if (p == 0.0f) {
        EXPECT_GT(plane.At(r, c), 0) << "power 0 at " << r << "," << c;
      }
    }
  ExpectOrdered(shown);
  for (int r = 0; r < ny / 2; ++r)
    for (int c = nx / 2; c < nx; ++c) EXPECT_EQ(plane.At(r, c), 128) << r << "," << c;
}

// A plane of zeros has power 0 throughout: scaled as if its maximum were 1, every cell
// shows 0 and the frames, carrying 1, show 255.
TEST(RenderSpectrum, ZeroPowerShowsOnlyTheFrames) {
  const int nx = 16, ny = 8, nxc = 9;
  Workspace w(nx, ny);
  for (int i = 0; i < nxc * ny; ++i) w.ws.Power()[i] = 0.0f;
  FilterSettings s = NoPeaks();
  s.peaks[1] = PeakSpec{50, 50, 25, 25, 50};  // columns 2 to 6, rows 1 to 3
  Bytes plane(ny, nx);
  RenderSpectrum(w.ws, s, plane.View(nx));
  const int shownRow[ny] = {3, 2, 1, 0, 7, 6, 5, 4};
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx / 2; ++c) {
      const int p = shownRow[r];
      const bool frame = (p >= 1 && p <= 3 && (c == 2 || c == 6)) || ((p == 1 || p == 3) && c >= 2 && c <= 6);
      EXPECT_EQ(plane.At(r, c), frame ? 255 : 0) << r << "," << c;
    }
  const double a = F32(60.0 / (kWeights[1] + static_cast<double>(0.0001f)) * kWeights[1]);
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c)  // spike at column 4, row 2
      ASSERT_NEAR(w.Pattern(r, c), 128 + 2 * a * std::cos(kTwoPi * (4.0 * c / nx + 2.0 * r / ny)), 1e-3);
}

TEST(RenderSpectrum, SpikePlacementAndValues) {
  const int nx = 16, ny = 4;
  struct Case {
    const char* name;
    std::vector<std::pair<int, PeakSpec>> peaks;
    bool onZeroFrequency;  // the spike replaces the 128 of element (0, 0)
    int weightOf;          // the peak whose weight the remaining spike carries
    int row, col;
  } cases[] = {
      // Column nx / 2 is real: the wave has amplitude a, not 2a.
      {"fx 100 held to the last column", {{0, PeakSpec{100, 0, 0, 0, 50}}}, false, 0, 0, 8},
      {"a spike on (0, 0) replaces the 128", {{0, PeakSpec{0.5f, 0.1f, 0, 0, 50}}}, true, 0, 0, 0},
      {"same position: the later spike",
       {{0, PeakSpec{25, 50, 0, 0, 50}}, {3, PeakSpec{25, 50, 0, 0, 50}}},
       false,
       3,
       1,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace w(nx, ny);
    for (int i = 0; i < 9 * ny; ++i) w.ws.Power()[i] = 1.0f;
    FilterSettings s = NoPeaks();
    double total = 0;
    for (const auto& p : c.peaks) {
      s.peaks[p.first] = p.second;
      total += kWeights[p.first];
    }
    const double n = 60.0 / (total + static_cast<double>(0.0001f));
    Bytes plane(ny, nx);
    RenderSpectrum(w.ws, s, plane.View(nx));
    if (c.onZeroFrequency) {
      // The only element left is the spike at (0, 0): a constant plane.
      const float a = F32(n * kWeights[c.weightOf]);
      for (int i = 0; i < nx * ny; ++i) EXPECT_EQ(w.ws.Samples()[i], a) << i;
      EXPECT_EQ(plane.At(0, 8), TruncClamp(a));
      continue;
    }
    const double a = F32(n * kWeights[c.weightOf]);
    const double amplitude = c.col == nx / 2 ? a : 2 * a;
    for (int r = 0; r < ny; ++r)
      for (int col = 0; col < nx; ++col)
        ASSERT_NEAR(w.Pattern(r, col),
                    128 + amplitude * std::cos(kTwoPi * (1.0 * c.col * col / nx + 1.0 * c.row * r / ny)),
                    1e-3)
            << r << "," << col;
  }
}

// YUY2 placement: 350 pixels (nx 350, w2 175, odd) and 5 rows (h2 2) for the luma.
TEST(RenderSpectrumInterleaved, LumaInPixelPairsWithOddHalfWidth) {
  const int nx = 350, nxc = 176, ny = 5, w2 = 175, h2 = 2, rowSize = 700, pitch = 704;
  const int shownRow[ny] = {1, 0, 4, 3, 2};
  Workspace w(nx, ny);
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nxc; ++c) w.Power(r, c) = F32(std::pow(1.07, (r * 53 + c) % 300));
  FilterSettings s = NoPeaks();
  s.peaks[0] = PeakSpec{10, 40, 0, 0, 50};  // frame cell and spike at (1, 17)
  std::vector<float> framed(w.ws.Power(), w.ws.Power() + nxc * ny);
  float max = 0;
  for (float v : framed) max = v > max ? v : max;
  framed[1 * nxc + 17] = max;

  Bytes frame(ny, pitch);
  const Bytes source = frame;
  RenderSpectrumInterleaved(w.ws, s, 0, frame.View(rowSize));

  const double a = F32(60.0 / (1.0 + static_cast<double>(0.0001f)));
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c)
      ASSERT_NEAR(w.Pattern(r, c), 128 + 2 * a * std::cos(kTwoPi * (17.0 * c / nx + 1.0 * r / ny)), 1e-2);

  Shown shown;
  for (int r = 0; r < ny; ++r) {
    std::vector<uint8_t> expected(source.data.begin() + Bytes::kGuard + r * pitch,
                                  source.data.begin() + Bytes::kGuard + (r + 1) * pitch);
    const float* power = &framed[shownRow[r] * nxc];
    for (int j = 0; 2 * j < w2; ++j) {
      for (int k : {0, 1}) {
        expected[4 * j + 2 * k] = frame.At(r, 4 * j + 2 * k);
        // Sample w2 belongs to the pattern in the upper rows.
        if (r >= h2 || 2 * j + k < w2) shown.push_back({power[2 * j + k], frame.At(r, 4 * j + 2 * k)});
      }
      expected[4 * j + 1] = 128;
      expected[4 * j + 3] = 128;
    }
    if (r < h2)
      for (int i = w2; i < nx; ++i) {
        expected[2 * i] = TruncClamp(w.Pattern(r, i));
        expected[2 * i + 1] = 128;
      }
    for (int b = 0; b < pitch; ++b) EXPECT_EQ(frame.At(r, b), expected[b]) << "row " << r << " byte " << b;
  }
  ExpectOrdered(shown);
  EXPECT_EQ(frame.At(0, 4 * 8 + 2), 255);  // the frame cell (1, 17): row 1 shows on row 0
  EXPECT_EQ(frame.data.front(), source.data.front());
  EXPECT_EQ(frame.data.back(), source.data.back());
}

TEST(RenderSpectrumInterleaved, ChromaWithItsCompanionBytes) {
  // 16 pixels: 32 bytes a row, 8 chroma samples (w2 4), 5 rows (h2 2).
  const int nx = 8, nxc = 5, ny = 5, w2 = 4, h2 = 2, rowSize = 32, pitch = 36;
  const int shownRow[ny] = {1, 0, 4, 3, 2};
  for (int component : {1, 2}) {
    SCOPED_TRACE(component == 1 ? "U" : "V");
    const int chroma = component == 1 ? 1 : 3, other = component == 1 ? 3 : 1;
    Workspace w(nx, ny);
    for (int r = 0; r < ny; ++r)
      for (int c = 0; c < nxc; ++c) w.Power(r, c) = F32(std::pow(3.0, r * nxc + c));
    FilterSettings s = NoPeaks();
    s.peaks[0] = PeakSpec{50, 40, 0, 0, 50};  // frame cell and spike at (1, 2)
    std::vector<float> framed(w.ws.Power(), w.ws.Power() + nxc * ny);
    const float max = framed[nxc * ny - 1];
    framed[1 * nxc + 2] = max;

    Bytes frame(ny, pitch);
    const Bytes source = frame;
    RenderSpectrumInterleaved(w.ws, s, component, frame.View(rowSize));
    Shown shown;
    for (int r = 0; r < ny; ++r) {
      std::vector<uint8_t> expected(source.data.begin() + Bytes::kGuard + r * pitch,
                                    source.data.begin() + Bytes::kGuard + (r + 1) * pitch);
      for (int k = 0; k < w2; ++k) {
        expected[4 * k] = expected[4 * k + 2] = expected[4 * k + other] = 128;
        expected[4 * k + chroma] = frame.At(r, 4 * k + chroma);
        shown.push_back({framed[shownRow[r] * nxc + k], frame.At(r, 4 * k + chroma)});
      }
      if (r < h2)
        for (int k = w2; k < nx; ++k) {
          expected[4 * k] = expected[4 * k + 2] = 0;
          expected[4 * k + other] = 128;
          expected[4 * k + chroma] = TruncClamp(w.Pattern(r, k));
        }
      for (int b = 0; b < pitch; ++b) EXPECT_EQ(frame.At(r, b), expected[b]) << "row " << r << " byte " << b;
    }
    ExpectOrdered(shown, true);                   // powers of 3 apart: every step shows
    EXPECT_EQ(frame.At(0, 4 * 2 + chroma), 255);  // the frame cell, row 1 shown on row 0
    const double a = F32(60.0 / (1.0 + static_cast<double>(0.0001f)));
    for (int r = 0; r < ny; ++r)
      for (int c = 0; c < nx; ++c)
        ASSERT_NEAR(w.Pattern(r, c), 128 + 2 * a * std::cos(kTwoPi * (2.0 * c / nx + 1.0 * r / ny)), 1e-3);
  }
}

}  // namespace
}  // namespace zelkor
