// Search windows, the peak search with its sharpness measure, and the suppression.
#include "filters/spectral/peaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace zelkor {
namespace {

float F32(double v) { return static_cast<float>(v); }

PeakSpec Spec(float fx, float fy, float dx, float dy) { return PeakSpec{fx, fy, dx, dy, 50.0f}; }

// The reported position of a cell (the mapping has its own tests).
float PercentX(int col, int nxc) { return SpectrumGeometry(nxc, 1).ReportedX(col); }
float PercentY(int row, int ny) { return SpectrumGeometry(1, ny).ReportedY(row); }

std::vector<int> Range(int first, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; ++i) v.push_back(i);
  return v;
}
std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct WindowCase {
  const char* name;
  int nxc, ny;
  PeakSpec spec;
  SearchWindow single;  // bounds of the search
  int doubleColHi;      // the suppression's hi column, where it differs
  std::vector<int> rows;
};

std::vector<WindowCase> WindowCases() {
  // clang-format off
  return {
      {"default 720x480", 361, 480, Spec(10, -10, 1.5f, 2), {30, 41, -28, -19}, 41, Range(451, 460)},
      {"straddles offset 0", 361, 480, Spec(10, 0, 1.5f, 2), {30, 41, -4, 4}, 41,
       Join(Range(0, 4), Range(475, 479))},
      {"offset 0 from -0.1", 361, 480, Spec(10, -0.1f, 1.5f, 0), {30, 41, 0, 0}, 41, {0, 479}},
      {"fy 100 dy 0", 361, 480, Spec(10, 100, 1.5f, 0), {30, 41, 240, 240}, 41, {}},
      {"fy -100 dy 0", 361, 480, Spec(10, -100, 1.5f, 0), {30, 41, -240, -240}, 41, {}},
      {"fy 100 dy 2", 361, 480, Spec(10, 100, 1.5f, 2), {30, 41, 235, 240}, 41, Range(235, 239)},
      {"fy -100 dy 2", 361, 480, Spec(10, -100, 1.5f, 2), {30, 41, -240, -235}, 41, Range(240, 244)},
      {"single value", 361, 480, Spec(10, 10, 0, 0), {36, 36, 24, 24}, 36, {24}},
      {"left edge raised to 0", 361, 480, Spec(1, 10, 1.5f, 0), {0, 9, 24, 24}, 9, {24}},
      {"sum rounds to 12", 1025, 4, Spec(0.1f, 0, 11.9f, 0), {0, 123, 0, 0}, 122, {0, 3}},
      {"hi bound 100 held to the last column", 361, 6, Spec(99, 50, 5, 0), {339, 360, 1, 1}, 360, {1}},
      {"64.2 + 35.8 rounds to 100", 1025, 6, Spec(64.2f, 50, 35.8f, 0), {291, 1024, 1, 1}, 1024, {1}},
      {"fx 100 dx 0", 361, 6, Spec(100, 50, 0, 0), {360, 360, 1, 1}, 360, {1}},
      {"odd ny", 5, 5, Spec(50, 0, 10, 50), {2, 3, -1, 1}, 3, {0, 1, 3, 4}},
      {"odd ny, down to -100", 5, 5, Spec(50, -50, 10, 50), {2, 3, -2, 0}, 3, {0, 2, 3, 4}},
      {"one row", 5, 1, Spec(50, 0, 10, 50), {2, 3, 0, 0}, 3, {0}},
  };
  // clang-format on
}

TEST(SearchWindow, BoundsAndRowsFollowThePercentMapping) {
  for (const WindowCase& c : WindowCases()) {
    SCOPED_TRACE(c.name);
    const SearchWindow s = SpectrumGeometry(c.nxc, c.ny).Window(c.spec, BoundPrecision::Single);
    EXPECT_EQ(s.colLo, c.single.colLo);
    EXPECT_EQ(s.colHi, c.single.colHi);
    EXPECT_EQ(s.rowLo, c.single.rowLo);
    EXPECT_EQ(s.rowHi, c.single.rowHi);
    const SearchWindow d = SpectrumGeometry(c.nxc, c.ny).Window(c.spec, BoundPrecision::Double);
    EXPECT_EQ(d.colLo, c.single.colLo);
    EXPECT_EQ(d.colHi, c.doubleColHi);
    EXPECT_EQ(d.rowLo, c.single.rowLo);
    EXPECT_EQ(d.rowHi, c.single.rowHi);
    std::vector<int> rows;
    SpectrumGeometry(c.nxc, c.ny).ForEachWindowRow(s, [&](int row) { rows.push_back(row); });
    EXPECT_EQ(rows, c.rows);
  }
}

// Every cell outside the expected window holds a huge value, so reading one shows up as
// the maximum; inside, zeros with 1 in the first visited cell and 2 in the last, so the
// sharpness 2 * (count - 1) shows how many values were examined.
TEST(FindPeak, ExaminesExactlyTheWindow) {
  for (const WindowCase& c : WindowCases()) {
    SCOPED_TRACE(c.name);
    std::vector<float> power(static_cast<size_t>(c.nxc) * c.ny, 1e6f);
    const int colHi = c.single.colHi;
    for (int row : c.rows)
      for (int col = c.single.colLo; col <= colHi; ++col) power[row * c.nxc + col] = 0.0f;
    PeakResult r{-7, -7, -7};
    if (c.rows.empty()) {
      FindPeak(power.data(), SpectrumGeometry(c.nxc, c.ny), c.spec, r);
      EXPECT_EQ(r.x, 0.0f);
      EXPECT_EQ(r.y, 0.0f);
      EXPECT_EQ(r.sharpness, 1.0f);
      continue;
    }
    const int firstRow = c.rows.front(), lastRow = c.rows.back();
    power[firstRow * c.nxc + c.single.colLo] += 1.0f;
    power[lastRow * c.nxc + colHi] += 2.0f;
    const int count = static_cast<int>(c.rows.size()) * (colHi - c.single.colLo + 1);
    FindPeak(power.data(), SpectrumGeometry(c.nxc, c.ny), c.spec, r);
    EXPECT_EQ(r.x, PercentX(colHi, c.nxc));
    EXPECT_EQ(r.y, PercentY(lastRow, c.ny));
    EXPECT_EQ(r.sharpness, count == 1 ? 1.0f : F32(2.0 * (count - 1)));
  }
}

TEST(FindPeak, ReportsPositionsInPercent) {
  const int nxc = 361, ny = 480;
  struct Case {
    const char* name;
    PeakSpec spec;
    int row, col;
    float x, y;
    // clang-format off
  } cases[] = {
      {"lower half", Spec(10, -10, 1.5f, 2), 455, 36, F32(3600.0 / 361), -10.0f},
      {"upper half", Spec(2, 2, 0.5f, 1), 5, 7, F32(700.0 / 361), F32(1000.0 / 480)},
      {"row 0", Spec(10, 0, 1.5f, 2), 0, 33, F32(3300.0 / 361), 0.0f},
      {"last row", Spec(10, 0, 1.5f, 2), 479, 33, F32(3300.0 / 361), 0.0f},
      {"row half", Spec(10, -100, 1.5f, 2), 240, 33, F32(3300.0 / 361), F32(-239 * 200.0 / 480)},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> power(nxc * ny, 1.0f);
    power[c.row * nxc + c.col] = 50.0f;
    PeakResult r{};
    FindPeak(power.data(), SpectrumGeometry(nxc, ny), c.spec, r);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.sharpness, 50.0f);
  }
}

TEST(FindPeak, SharpnessRules) {
  const int nxc = 361, ny = 480;
  // Row 24, columns 35 to 37.
  const PeakSpec three = Spec(10, 10, 0.3f, 0);
  struct Case {
    const char* name;
    PeakSpec spec;
    std::vector<std::pair<int, float>> cells;  // (row * nxc + col, value)
    int bestRow, bestCol;
    float sharpness;
    // clang-format off
  } cases[] = {
      {"all zeros: the first visited cell, sharpness 1", Spec(10, -10, 1.5f, 2), {}, 451, 30, 1.0f},
      {"single value", Spec(10, 10, 0, 0), {{24 * nxc + 36, 7.0f}}, 24, 36, 1.0f},
      {"equal maxima: upper half first", Spec(10, 0, 1.5f, 2),
       {{477 * nxc + 31, 5.0f}, {3 * nxc + 40, 5.0f}}, 3, 40, F32(5.0 / (5.0 / 119))},
      {"equal maxima in a row: first column", three, {{24 * nxc + 36, 4.0f}, {24 * nxc + 37, 4.0f}},
       24, 36, 2.0f},
      {"2^25 first swallows the rest", three, {{24 * nxc + 35, 33554432.0f}, {24 * nxc + 36, 1.0f},
                                               {24 * nxc + 37, 1.0f}},
       24, 35, 1.0f},
      // 2.5 + 2.5 + 2^25 is held as 2^25 + 4, so the mean of the rest is 2.
      {"single-precision sum", three, {{24 * nxc + 35, 2.5f}, {24 * nxc + 36, 2.5f},
                                       {24 * nxc + 37, 33554432.0f}},
       24, 37, 16777216.0f},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> power(nxc * ny, 0.0f);
    for (const auto& cell : c.cells) power[cell.first] = cell.second;
    PeakResult r{};
    FindPeak(power.data(), SpectrumGeometry(nxc, ny), c.spec, r);
    EXPECT_EQ(r.x, PercentX(c.bestCol, nxc));
    EXPECT_EQ(r.y, PercentY(c.bestRow, ny));
    EXPECT_EQ(r.sharpness, c.sharpness);
  }
}

// The column past the last never exists: reading it would see the next row's column 0.
TEST(FindPeak, HighBoundOf100StaysInsideTheRow) {
  const int nxc = 9, ny = 4;
  std::vector<float> power(nxc * ny + 4, 0.0f);
  for (int r = 0; r < ny; ++r) power[r * nxc] = 1e6f;
  for (int i = nxc * ny; i < nxc * ny + 4; ++i) power[i] = 1e6f;
  for (int r = 0; r < ny; ++r) power[r * nxc + 8] = 3.0f + r;
  PeakResult r{};
  FindPeak(power.data(), SpectrumGeometry(nxc, ny), Spec(100, 0, 0, 50), r);  // column 8, all rows
  EXPECT_EQ(r.x, PercentX(8, nxc));
  EXPECT_EQ(r.y, PercentY(3, ny));
  FindPeak(power.data(), SpectrumGeometry(nxc, ny), Spec(95, 0, 20, 50), r);  // columns 6 to 8
  EXPECT_EQ(r.x, PercentX(8, nxc));
  EXPECT_EQ(r.y, PercentY(3, ny));
}

// A spectrum of ny rows of nxc complex values, with a guard after the last one.
struct Spectrum {
  Spectrum(int nxc, int ny, float fill = 0.0f)
      : nxc(nxc), ny(ny), values(2 * static_cast<size_t>(nxc) * ny + kGuard, fill) {
    for (int i = 0; i < kGuard; ++i) values[values.size() - 1 - i] = 12345.0f;
  }
  static constexpr int kGuard = 8;
  float* Data() { return values.data(); }
  void Set(int r, int c, float re, float im) {
    values[2 * (r * nxc + c)] = re;
    values[2 * (r * nxc + c) + 1] = im;
  }
  float Re(int r, int c) const { return values[2 * (r * nxc + c)]; }
  float Im(int r, int c) const { return values[2 * (r * nxc + c) + 1]; }
  int nxc, ny;
  std::vector<float> values;
};

void ExpectOnly(const Spectrum& after, const Spectrum& before,
                const std::vector<std::pair<int, int>>& changed, double sharpness) {
  const double inverse = 1.0 / static_cast<double>(F32(std::sqrt(sharpness)));
  for (int r = 0; r < after.ny; ++r)
    for (int c = 0; c < after.nxc; ++c) {
      bool divided = false;
      for (const auto& rc : changed) divided |= rc.first == r && rc.second == c;
      const float re = divided ? F32(before.Re(r, c) * inverse) : before.Re(r, c);
      const float im = divided ? F32(before.Im(r, c) * inverse) : before.Im(r, c);
      EXPECT_EQ(after.Re(r, c), re) << r << "," << c;
      EXPECT_EQ(after.Im(r, c), im) << r << "," << c;
    }
  for (size_t i = after.values.size() - Spectrum::kGuard; i < after.values.size(); ++i)
    EXPECT_EQ(after.values[i], 12345.0f);
}

TEST(SuppressPeak, DividesWhatExceedsTheReferenceOverS) {
  const int nxc = 361, ny = 480;
  // Window rows 2 to 7, columns 5 to 9. The peak at row 5, column 7 reports a y that
  // maps back to row 4, so the reference is the coefficient above it.
  const PeakSpec spec = Spec(2, 2, 0.5f, 1);
  const PeakResult found{F32(700.0 / 361), F32(1000.0 / 480), 16.0f};  // s = 4
  Spectrum s(nxc, ny);
  // Power times s against P:
  s.Set(5, 7, 100, 0);   // the peak: 40000 > 100
  s.Set(4, 7, 10, 0);    // the reference itself: 400 > 100
  s.Set(6, 8, 20, 0);    // 1600 > 100 (kept, were P taken from row 5)
  s.Set(2, 5, 3, 4);     // 100 > 100 is false: kept
  s.Set(7, 9, 3, 4.1f);  // 103.24 > 100
  s.Set(3, 9, 4, 0);     // 64: kept
  s.Set(8, 7, 500, 0);   // outside the window
  s.Set(5, 10, 500, 0);  // outside the window
  const Spectrum before = s;
  SuppressPeak(s.Data(), SpectrumGeometry(nxc, ny), spec, found);
  ExpectOnly(s, before, {{5, 7}, {4, 7}, {6, 8}, {7, 9}}, 16.0);
}

TEST(SuppressPeak, LeavesEverythingForSharpness1And0) {
  const int nxc = 9, ny = 8;
  for (float sharpness : {1.0f, 0.0f}) {
    SCOPED_TRACE(sharpness);
    Spectrum s(nxc, ny, 0.0f);
    for (int i = 0; i < 2 * nxc * ny; ++i) s.values[i] = static_cast<float>((i * 37) % 101) - 50.0f;
    const Spectrum before = s;
    SuppressPeak(s.Data(), SpectrumGeometry(nxc, ny), Spec(50, 0, 50, 50), PeakResult{0, 0, sharpness});
    ExpectOnly(s, before, {}, 1.0);
  }
}

TEST(SuppressPeak, ReferenceRowsAndColumns) {
  const int nxc = 361, ny = 480;
  struct Case {
    const char* name;
    PeakSpec spec;
    PeakResult peak;
    int refRow, refCol;
    std::vector<int> rows;
    int colLo, colHi;
    // clang-format off
  } cases[] = {
      {"found at row 455, column 36, comes back exactly", Spec(10, -10, 1.5f, 2),
       {F32(3600.0 / 361), -10.0f, 4.0f}, 455, 36, Range(451, 460), 30, 41},
      {"y 0 is in the last row", Spec(10, 0, 1.5f, 2), {F32(3300.0 / 361), 0.0f, 4.0f}, 479, 33,
       Join(Range(0, 4), Range(475, 479)), 30, 41},
      {"x 100 is held to the last column", Spec(99, 0, 1, 2), {100.0f, 0.0f, 4.0f}, 479, 360,
       Join(Range(0, 4), Range(475, 479)), 353, 360},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every window cell at power 25 (divided only if 2 * 25 > P); the reference at 30.
    Spectrum s(nxc, ny);
    std::vector<std::pair<int, int>> cells;
    for (int row : c.rows)
      for (int col = c.colLo; col <= c.colHi; ++col) {
        s.Set(row, col, 3, 4);
        cells.push_back({row, col});
      }
    s.Set(c.refRow, c.refCol, F32(std::sqrt(30.0)), 0);
    const Spectrum before = s;
    SuppressPeak(s.Data(), SpectrumGeometry(nxc, ny), c.spec, c.peak);
    // 2 * 25 > 30 everywhere, the reference included: all of them divided.
    ExpectOnly(s, before, cells, 4.0);
    // With the reference raised to 60 nothing passes; a wrong reference would let them.
    Spectrum t(nxc, ny);
    for (const auto& rc : cells) t.Set(rc.first, rc.second, 3, 4);
    t.Set(c.refRow, c.refCol, F32(std::sqrt(60.0)), 0);
    const Spectrum tBefore = t;
    SuppressPeak(t.Data(), SpectrumGeometry(nxc, ny), c.spec, c.peak);
    ExpectOnly(t, tBefore, {{c.refRow, c.refCol}}, 4.0);
  }
}

// P = 4096^2 + 1 is held as 2^24, so a coefficient whose power times s is 2^24 + 0.5
// passes the test.
TEST(SuppressPeak, ReferencePowerIsHeldInSinglePrecision) {
  const int nxc = 5, ny = 4;
  Spectrum s(nxc, ny);
  s.Set(3, 0, 4096, 1);        // the reference of x 0, y 0
  s.Set(0, 2, 2896, 42.335f);  // power 8388608.25
  s.Set(0, 3, 2896, 42.33f);   // power 8388607.8
  const Spectrum before = s;
  SuppressPeak(s.Data(), SpectrumGeometry(nxc, ny), Spec(50, 0, 50, 50), PeakResult{0, 0, 4.0f});
  ExpectOnly(s, before, {{3, 0}, {0, 2}}, 4.0);
}

// fx 0.1, dx 11.9: the search ends at column 123, the suppression at 122.
TEST(SuppressPeak, KeepsTheHorizontalBoundsInDoublePrecision) {
  const int nxc = 1025, ny = 4;
  const PeakSpec spec = Spec(0.1f, 0, 11.9f, 0);  // rows 0 and 3
  std::vector<float> power(nxc * ny, 1.0f);
  power[0 * nxc + 123] = 9.0f;
  PeakResult found{};
  FindPeak(power.data(), SpectrumGeometry(nxc, ny), spec, found);
  EXPECT_EQ(found.x, 12.0f);

  Spectrum s(nxc, ny);
  s.Set(3, 0, 1, 0);  // the reference of x = 0, y = 0: P = 1
  s.Set(0, 122, 10, 0);
  s.Set(0, 123, 10, 0);
  s.Set(3, 122, 0, -10);
  s.Set(3, 123, 0, -10);
  const Spectrum before = s;
  SuppressPeak(s.Data(), SpectrumGeometry(nxc, ny), spec, PeakResult{0, 0, 4.0f});
  ExpectOnly(s, before, {{3, 0}, {0, 122}, {3, 122}}, 4.0);
}

TEST(SuppressPeak, HighBound100ChangesOnlyTheLastColumn) {
  const int nxc = 9, ny = 4;
  Spectrum s(nxc, ny);
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nxc; ++c) s.Set(r, c, 10, 10);
  s.Set(3, 0, 1, 0);  // reference of x 0, y 0
  const Spectrum before = s;
  SuppressPeak(s.Data(), SpectrumGeometry(nxc, ny), Spec(100, 0, 0, 50), PeakResult{0, 0, 4.0f});
  ExpectOnly(s, before, {{0, 8}, {1, 8}, {2, 8}, {3, 8}}, 4.0);
}

TEST(SuppressPeak, OverlappingCallsSeeTheEarlierResult) {
  // nxc 5: column c is exactly 20 * c percent, so the references map back exactly.
  const int nxc = 5, ny = 8;
  // Both windows: rows 1 and 2, columns 1 to 4.
  const PeakSpec spec = Spec(50, 37.5f, 30, 12.5f);
  Spectrum s(nxc, ny);
  s.Set(1, 1, 8, 0);  // A
  s.Set(2, 4, 2, 0);  // R, the reference of the first call
  s.Set(1, 3, 3, 0);  // B
  SuppressPeak(s.Data(), SpectrumGeometry(nxc, ny), spec, PeakResult{80, 50, 4.0f});
  // P = 4, s = 2: A (64 * 2), B (9 * 2) and R (4 * 2) all pass.
  EXPECT_EQ(s.Re(1, 1), 4.0f);
  EXPECT_EQ(s.Re(1, 3), 1.5f);
  EXPECT_EQ(s.Re(2, 4), 1.0f);
  SuppressPeak(s.Data(), SpectrumGeometry(nxc, ny), spec, PeakResult{20, 25, 4.0f});
  // P is now A's attenuated 16: A (16 * 2) passes again, B (2.25 * 2) and R (1 * 2) do not.
  EXPECT_EQ(s.Re(1, 1), 2.0f);
  EXPECT_EQ(s.Re(1, 3), 1.5f);
  EXPECT_EQ(s.Re(2, 4), 1.0f);
}

}  // namespace
}  // namespace zelkor
