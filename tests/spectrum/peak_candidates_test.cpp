// The settings for a cell, and the isolated peaks of an averaged spectrum.
#include "spectrum/peak_candidates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zelkor {
namespace {

TEST(SpecForCellTest, CentreAndHalfWidthsLandOnTheCell) {
  const PlaneGeometry g{160, 120, 81};
  const SpectrumGeometry sg(g);
  struct Case {
    const char* label;
    SpectrumCell cell;
    int radius;
    float fx, fy, dx, dy;  // by hand: (100 c + 50) / nxc, (200 k +- 100) / ny, 100 r / nxc, 200 r / ny
  } cases[] = {
      {"lower half", {100, 31}, 1, 38.8889f, -32.5f, 1.2346f, 1.6667f},
      {"upper half", {7, 12}, 2, 15.4321f, 12.5f, 2.4691f, 3.3333f},
      {"row 0", {0, 40}, 1, 50.0f, 0.0f, 1.2346f, 1.6667f},
      {"row ny - 1", {119, 40}, 1, 50.0f, 0.0f, 1.2346f, 1.6667f},
      {"last upper row", {59, 5}, 3, 6.7901f, 99.1667f, 3.7037f, 5.0f},
      {"first lower row", {60, 5}, 3, 6.7901f, -99.1667f, 3.7037f, 5.0f},
      {"column 0", {30, 0}, 1, 0.6173f, 50.8333f, 1.2346f, 1.6667f},
      {"last column", {90, 80}, 6, 99.3827f, -49.1667f, 7.4074f, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const PeakSpec s = SpecForCell(c.cell, c.radius, g);
    EXPECT_FLOAT_EQ(s.fx, c.fx);
    EXPECT_FLOAT_EQ(s.fy, c.fy);
    EXPECT_FLOAT_EQ(s.dx, c.dx);
    EXPECT_FLOAT_EQ(s.dy, c.dy);
    const int offset = sg.OffsetOfRow(c.cell.row);
    EXPECT_EQ(sg.ColumnOf(s.fx), c.cell.col);
    EXPECT_EQ(sg.RowOffsetOf(s.fy), offset);
    // The half-widths reach exactly `radius` cells where the spectrum has them.
    const SearchWindow w = sg.Window(s, BoundPrecision::Single);
    EXPECT_EQ(w.colLo, std::max(0, c.cell.col - c.radius));
    EXPECT_EQ(w.colHi, std::min(g.nxc - 1, c.cell.col + c.radius));
    if (offset - c.radius > 0) {
      EXPECT_EQ(w.rowLo, offset - c.radius);
    }
    if (offset + c.radius < 0) {
      EXPECT_EQ(w.rowHi, offset + c.radius);
    }
  }
}

// Power of a textured picture: a noisy floor that falls off from zero frequency like
// picture content, with the streaks that the frame's edges leave along both axes.
class SyntheticSpectrum {
 public:
  explicit SyntheticSpectrum(PlaneGeometry g) : g_(g), power_(static_cast<size_t>(g.ny) * g.nxc) {
    uint32_t state = 12345;
    for (int r = 0; r < g.ny; ++r) {
      const int v = r < (g.ny + 1) / 2 ? r : r - g.ny;
      for (int c = 0; c < g.nxc; ++c) {
        state = state * 1664525u + 1013904223u;
        const double noise = -std::log((static_cast<double>(state >> 8) + 0.5) / 16777216.0);
        const double f2 = double(c) * c + double(v) * v;
        double p = 1e7 * noise * (1.0 + 400.0 / (1.0 + f2));
        if (v == 0 || c == 0) p += 2.3e10 / (1.0 + f2);
        At(r, c) = p;
      }
    }
  }
  double& At(int row, int col) { return power_[static_cast<size_t>(row) * g_.nxc + col]; }
  const double* Data() const { return power_.data(); }

 private:
  PlaneGeometry g_;
  std::vector<double> power_;
};

TEST(FindPeakCandidatesTest, IsolatedPeaksComeStrongestFirstAndNothingElse) {
  const PlaneGeometry g{160, 120, 81};
  SyntheticSpectrum s(g);
  EXPECT_TRUE(FindPeakCandidates(s.Data(), g, 8).empty()) << "texture and edge streaks are no peaks";

  s.At(100, 31) = 4e10;  // frequency (31, -20)
  s.At(0, 50) = 9e10;    // on the horizontal axis, far above its streak
  s.At(30, 0) = 2e10;    // on the vertical axis
  s.At(90, 30) = 3e10;
  s.At(89, 30) = 2.9e10;  // leakage into the next cell: the same peak
  s.At(59, 80) = 1e10;    // the corner of the spectrum
  s.At(2, 2) = 1e11;      // among the low frequencies
  s.At(10, 20) = 2e8;     // not far enough above the texture
  const std::vector<PeakCandidate> found = FindPeakCandidates(s.Data(), g, 8);
  const std::vector<std::pair<int, int>> expected = {{0, 50}, {100, 31}, {90, 30}, {30, 0}, {59, 80}};
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(found[i].cell.row, expected[i].first);
    EXPECT_EQ(found[i].cell.col, expected[i].second);
    EXPECT_GT(found[i].power, 30.0 * found[i].background);
  }
  EXPECT_EQ(FindPeakCandidates(s.Data(), g, 2).size(), 2u);
}

TEST(FindPeakCandidatesTest, MirroredPeakOfColumnZeroIsFoundToo) {
  // A real picture's spectrum holds a pure vertical frequency twice in column 0; the filter
  // needs both to remove it.
  const PlaneGeometry g{160, 120, 81};
  SyntheticSpectrum s(g);
  s.At(30, 0) = 2e10;
  s.At(90, 0) = 2e10;
  const std::vector<PeakCandidate> found = FindPeakCandidates(s.Data(), g, 8);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].cell.row + found[1].cell.row, 120);
}

}  // namespace
}  // namespace zelkor
