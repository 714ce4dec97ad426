// The per-frame passes over planar planes and interleaved YUY2 rows: when a plane is
// left alone, when it is rebuilt, what reaches the frame, and what the average keeps.
#include "filters/spectral/plane_passes.h"
#include "tests/support/guarded_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace zelkor {
namespace {

// Expected values are worked out in double and rounded to single once, here, so they can be
// compared with the filter's floats by EXPECT_EQ; an extra rounding on the way could miss by one
// unit in the last place.
float F32(double v) { return static_cast<float>(v); }
constexpr double kTwoPi = 6.283185307179586;

// Pseudo-random bytes, different for every size.
struct Bytes : test_support::GuardedBytes {
  // The seed comes from the size alone, so building the same size again gives the same bytes and a
  // failure repeats. The lambda is mutable because state has to advance from one byte to the next.
  Bytes(int rows, int pitch)
      : GuardedBytes(rows, pitch, [state = 12345u + static_cast<uint32_t>(rows * 7 + pitch)](size_t) mutable {
          // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The sample is
          // taken from the top byte, because the low bits of such a generator repeat after short
          // periods.
          state = state * 1664525u + 1013904223u;
          return static_cast<uint8_t>(state >> 24);
        }) {}
};

// Settings for tests: nothing active, no cut, estimating planner.
FilterSettings Quiet() {
  FilterSettings s = DefaultSettings();
  // DefaultSettings leaves peak 1 active at fx 10, fy -10, so every peak is overwritten. With fx
  // and fy both 0 a peak is inactive, whatever its radii and threshold.
  for (PeakSpec& p : s.peaks) p = PeakSpec{0, 0, 1.5f, 2, 50};
  // A measuring planner picks its plan by timing, so two workspaces of one size could round
  // differently. Tests that compare exact floats between workspaces need the estimating one.
  s.measure = false;
  return s;
}

struct Workspace {
  Workspace(const FilterSettings& s, int nx, int ny) {
    // The third geometry value is the half-spectrum width of a real transform, nx / 2 + 1. A
    // constructor cannot use ASSERT, so a failed Build is recorded here and the test body still
    // runs.
    const char* error = ws.Build(PlaneGeometry{nx, ny, nx / 2 + 1}, PlannerFlag(s));
    EXPECT_EQ(error, nullptr) << error;
  }
  SpectrumWorkspace ws;
};

// Every slot starts with its own negative marks, for example -3, -4, -5 in slot 2, so both a
// written slot and one that received another slot's marks are noticed. Small integers are exact in
// float, which makes the equality in Untouched reliable.
struct Results {
  Results() {
    for (int k = 0; k < kPeakCount; ++k) slot[k] = PeakResult{-1.0f - k, -2.0f - k, -3.0f - k};
  }
  bool Untouched(int k) const {
    return slot[k].x == -1.0f - k && slot[k].y == -2.0f - k && slot[k].sharpness == -3.0f - k;
  }
  PeakResult slot[kPeakCount];
};

// A plane of 100 plus small noise, and that plus a wave at row 4, column 8 of the
// spectrum (fx 800 / 33, fy 25 for a 64 x 32 plane).
struct Interference {
  static constexpr int nx = 64, ny = 32;
  Interference() : clean(ny, nx + 5), dirty(ny, nx + 5) {
    // The fixed seed gives the same two planes in every test. Both take the same noise sample at
    // each position, so they differ by the wave and its rounding alone.
    uint32_t state = 99;
    for (int r = 0; r < ny; ++r)
      for (int c = 0; c < nx; ++c) {
        state = state * 1103515245u + 12345u;
        const int noise = static_cast<int>((state >> 16) % 7) - 3;
        clean.At(r, c) = static_cast<uint8_t>(100 + noise);
        // The wave makes 8 periods across and 4 down. Both terms have the same sign, which places
        // it at row 4 rather than at the mirrored row 28. Samples stay between 77 and 123, so no
        // clamping distorts it.
        const double wave = 20 * std::cos(kTwoPi * (8.0 * c / nx + 4.0 * r / ny));
        dirty.At(r, c) = static_cast<uint8_t>(std::lround(100 + noise + wave));
      }
  }
  // Positions are percentages: column 8 of the 33 half-spectrum columns is 800 / 33, about 24.24,
  // and row 4 of the 16 rows up to half the height is 25. The threshold is the one value that
  // varies between tests.
  static PeakSpec Spec(float sharp) { return PeakSpec{F32(800.0 / 33), 25, 6, 10, sharp}; }
  Bytes clean, dirty;
};

TEST(ProcessPlanarPlane, LeavesThePlaneWhenNothingApplies) {
  struct Case {
    const char* name;
    void (*edit)(FilterSettings&);
    int written;  // bit k: the slot of peak k + 1 is filled
  } cases[] = {
      {"peak 1 below its threshold",
       [](FilterSettings& s) {
         // A threshold of 1e30 keeps the peak active, so it is searched and its slot filled, while
         // the sharpness stays far below what suppression needs.
         s.peaks[0] = PeakSpec{10, -10, 1.5f, 2, 1e30f};
       },
       1},
      {"all inactive", [](FilterSettings&) {}, 0},
      {"cutx alone", [](FilterSettings& s) { s.cutx = 20; }, 0},
      {"cuty alone", [](FilterSettings& s) { s.cuty = 20; }, 0},
      {"peaks 2 and 4 below threshold",
       [](FilterSettings& s) {
         s.peaks[1] = PeakSpec{30, 20, 5, 5, 1e30f};
         s.peaks[3] = PeakSpec{0, -30, 5, 5, 1e30f};
         s.cutx = 100;
       },
       0xA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterSettings s = Quiet();
    c.edit(s);
    const int nx = 24, ny = 10;
    Workspace w(s, nx, ny);
    Bytes plane(ny, nx + 7);
    // The snapshot holds the whole buffer, with the 7 padding bytes of each row and the guards, so
    // the comparison after the pass also notices a write outside the picture.
    const std::vector<uint8_t> before = plane.data;
    Results results;
    ProcessPlanarPlane(s, w.ws, plane.View(nx), results.slot);
    EXPECT_EQ(plane.data, before);
    // The spectrum is still computed, and its power inside every active search window
    // (what cleaning reads); the rest of the power array keeps what Build left.
    EXPECT_EQ(w.ws.AverageCount(), 1);
    const SpectrumGeometry g = w.ws.Spectrum();
    const int nxc = w.ws.nxc();
    // The mask has one entry for each half-spectrum coefficient, 13 * 10 for this plane, in the
    // row order of the power array. Overlapping windows simply set an entry twice.
    std::vector<char> inWindow(static_cast<size_t>(nxc) * ny, 0);
    for (const PeakSpec& p : s.peaks) {
      if (!IsActive(p)) continue;
      const SearchWindow win = g.Window(p, BoundPrecision::Single);
      g.ForEachWindowRow(win, [&](int row) {
        // Both column bounds belong to the window, hence the <=.
        for (int col = win.colLo; col <= win.colHi; ++col) inWindow[static_cast<size_t>(row) * nxc + col] = 1;
      });
    }
    const float* coefficients = w.ws.Coefficients();
    for (size_t i = 0; i < inWindow.size(); ++i) {
      // Coefficients are stored as real and imaginary pairs, so entry i starts at float 2 * i. The
      // product of two floats is exact in double; the sum is then rounded to single once, and the
      // comparison is exact.
      const double re = coefficients[2 * i], im = coefficients[2 * i + 1];
      EXPECT_EQ(w.ws.Power()[i], inWindow[i] ? F32(re * re + im * im) : 0.0f) << "power " << i;
    }
    for (int k = 0; k < kPeakCount; ++k) {
      // Bit k stands for slot k: 0xA is binary 1010, so slots 1 and 3, which are peaks 2 and 4,
      // must be filled and the other two must keep their marks.
      const bool filled = (c.written >> k) & 1;
      EXPECT_EQ(results.Untouched(k), !filled) << "peak " << k + 1;
      if (filled) {
        EXPECT_GE(results.slot[k].sharpness, 1.0f);
      }
    }
  }
}

TEST(ProcessPlanarPlane, SuppressesASharpPeakAndRebuildsThePlane) {
  Interference in;
  const int nx = Interference::nx, ny = Interference::ny;
  FilterSettings s = Quiet();
  s.peaks[0] = Interference::Spec(10);
  Workspace w(s, nx, ny);
  const std::vector<uint8_t> before = in.dirty.data;
  Results results;
  ProcessPlanarPlane(s, w.ws, in.dirty.View(nx), results.slot);

  // The position is reported as a percentage of the spectrum, computed in double and rounded once,
  // so it equals the requested centre exactly when the maximum is found on the wave's own
  // coefficient.
  EXPECT_EQ(results.slot[0].x, F32(800.0 / 33));
  EXPECT_EQ(results.slot[0].y, 25.0f);
  EXPECT_GT(results.slot[0].sharpness, 10.0f);
  for (int k = 1; k < kPeakCount; ++k) EXPECT_TRUE(results.Untouched(k));

  int worst = 0;
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) {
      const int d = std::abs(in.dirty.At(r, c) - in.clean.At(r, c));
      worst = d > worst ? d : worst;
    }
  // Where the cosine is 1, as at row 0, column 0, an untouched plane would differ from the clean
  // one by 20. The margin of 3 leaves room for the rounding of the wave and the truncation of the
  // rebuilt samples.
  EXPECT_LE(worst, 3) << "the wave of amplitude 20 should be gone";
  for (size_t i = 0; i < before.size(); ++i) {
    // Offsets are counted from the first sample. With a pitch of 69, a negative k is the front
    // guard, 64 to 68 is the padding of row 0, 69 starts row 1, and 2208 or more is the rear
    // guard.
    const long k = static_cast<long>(i) - Bytes::kGuard;
    if (k < 0 || k >= ny * in.dirty.pitch || k % in.dirty.pitch >= nx) {
      EXPECT_EQ(in.dirty.data[i], before[i]) << "byte " << i;
    }
  }
}

TEST(ProcessPlanarPlane, SharpnessEqualToTheThresholdDoesNotSuppress) {
  Interference in;
  const int nx = Interference::nx, ny = Interference::ny;
  // The sharpness this plane measures, taken from a pass that changes nothing.
  float measured;
  {
    FilterSettings s = Quiet();
    s.peaks[0] = Interference::Spec(1e30f);
    Workspace w(s, nx, ny);
    // The pass works in place, so each run gets a copy and in.dirty stays the common input and
    // reference.
    Bytes copy = in.dirty;
    Results results;
    ProcessPlanarPlane(s, w.ws, copy.View(nx), results.slot);
    measured = results.slot[0].sharpness;
    // The later checks mean something only if the wave was really found, so a weak measurement
    // ends the test here.
    ASSERT_GT(measured, 10.0f);
  }
  for (bool below : {false, true}) {
    SCOPED_TRACE(below ? "threshold just below" : "threshold equal");
    FilterSettings s = Quiet();
    // The two thresholds are neighbouring floats, so the pair pins the comparison as strictly
    // greater: a sharpness equal to the threshold leaves the plane, one unit less rebuilds it.
    s.peaks[0] = Interference::Spec(below ? std::nextafter(measured, 0.0f) : measured);
    Workspace w(s, nx, ny);
    Bytes copy = in.dirty;
    Results results;
    ProcessPlanarPlane(s, w.ws, copy.View(nx), results.slot);
    EXPECT_EQ(results.slot[0].sharpness, measured);
    EXPECT_EQ(copy.data != in.dirty.data, below);
  }
}

// An inactive peak with a negative threshold passes with its zero result: nothing is
// suppressed, but the plane is rebuilt. For 5 x 5 the factor 1/25 rounds down in single
// precision, so a constant 100 comes back as 99.
TEST(ProcessPlanarPlane, NegativeThresholdOnAnInactivePeakRebuilds) {
  for (float sharp : {50.0f, -1.0f}) {
    SCOPED_TRACE(sharp);
    FilterSettings s = Quiet();
    s.peaks[2].sharp = sharp;
    Workspace w(s, 5, 5);
    Bytes plane(5, 8);
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 5; ++c) plane.At(r, c) = 100;
    std::vector<uint8_t> expected = plane.data;
    // The 25 samples of 100 sum to 2500. Times the single-precision 1/25, about 0.0399999991, that
    // is about 99.999998, which truncates to 99. Rounding this product to single precision before
    // truncating would give 100 again.
    if (sharp < 0)
      for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) expected[Bytes::kGuard + r * 8 + c] = 99;
    Results results;
    // The usual mark in this slot has a sharpness of -5, which is below the threshold of -1. A
    // pass leaves the slot of an inactive peak as it was, so the zero result is put there
    // beforehand.
    results.slot[2] = PeakResult{0, 0, 0};
    ProcessPlanarPlane(s, w.ws, plane.View(5), results.slot);
    EXPECT_EQ(plane.data, expected);
    EXPECT_TRUE(results.Untouched(0));
  }
}

// A plane after the cut, evaluated plainly in double precision: transform, scale each
// half-spectrum coefficient by its cut factor, transform back (columns 0 and nx/2 once,
// the others twice, real parts), normalise with the single-precision 1/(nx*ny). Returns
// the values before truncation, row by row.
std::vector<double> CutPlane(const std::vector<uint8_t>& samples, int nx, int ny, float cutx, float cuty) {
  const int nxc = nx / 2 + 1;
  // With these factors a coefficient is divided by 1 + (column percent / cutx)^2 + (row percent /
  // cuty)^2. For nx 16 and cutx 20, kx is 100 / 180, so column 8 alone adds about 19.75. Neither
  // cut may be 0 here.
  const float kx = F32(100.0 / (nxc * static_cast<double>(cutx)));
  const float ky = F32(200.0 / (ny * static_cast<double>(cuty)));
  std::vector<std::complex<double>> spectrum(ny * nxc);
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nxc; ++j) {
      std::complex<double> sum = 0;
      for (int m = 0; m < ny; ++m)
        for (int n = 0; n < nx; ++n)
          sum += static_cast<double>(samples[m * nx + n]) *
                 std::polar(1.0, -kTwoPi * (1.0 * i * m / ny + 1.0 * j * n / nx));
      // For ny 8 the rows 0 to 7 get the distances 0, 1, 2, 3, 3, 2, 1, 0.
      const int distance = i < ny / 2 ? i : ny - 1 - i;
      // The row term is rounded to single before it is added, while the column term stays in
      // double; changing either would shift values that lie near an integer.
      const float rowTerm = F32(std::pow(distance * static_cast<double>(ky), 2));
      spectrum[i * nxc + j] = sum / (std::pow(j * static_cast<double>(kx), 2) + rowTerm + 1.0);
    }
  const double f = F32(1.0 / (nx * ny));
  std::vector<double> values(nx * ny);
  for (int m = 0; m < ny; ++m)
    for (int n = 0; n < nx; ++n) {
      double x = 0;
      for (int i = 0; i < ny; ++i)
        for (int j = 0; j < nxc; ++j) {
          // The half spectrum leaves out the mirrored columns, whose contribution has the same
          // real part, hence the weight of 2. Column 0 and, for even nx, column nx / 2 are their
          // own mirrors.
          const double weight = j == 0 || (nx % 2 == 0 && j == nx / 2) ? 1.0 : 2.0;
          x += weight *
               (spectrum[i * nxc + j] * std::polar(1.0, kTwoPi * (1.0 * i * m / ny + 1.0 * j * n / nx)))
                   .real();
        }
      values[m * nx + n] = f * x;
    }
  return values;
}

// Truncated and clamped; within one where the value lies so close to an integer that
// the single-precision transforms may fall on either side of it.
void ExpectSample(int actual, double value) {
  // A value of 99.4 must give 99 exactly. 99.998 truncates to 99 but lies within 0.005 of 100, so
  // 98 to 100 are accepted. -3.2 becomes 0 and 260.4 becomes 255.
  const double t = std::trunc(value);
  const int expected = t < 0 ? 0 : t > 255 ? 255 : static_cast<int>(t);
  if (std::fabs(value - std::round(value)) < 5e-3) {
    EXPECT_NEAR(actual, expected, 1) << "value " << value;
  } else {
    EXPECT_EQ(actual, expected) << "value " << value;
  }
}

TEST(ProcessPlanarPlane, CutRebuildsEveryFrame) {
  const int nx = 16, ny = 8;
  FilterSettings s = Quiet();
  s.cutx = 20;
  s.cuty = 35;
  Workspace w(s, nx, ny);
  Bytes plane(ny, nx + 3);
  const Bytes source = plane;
  Results results;
  ProcessPlanarPlane(s, w.ws, plane.View(nx), results.slot);

  std::vector<uint8_t> samples;
  // CutPlane indexes its samples as m * nx + n, so they are packed here without the 3 padding
  // bytes of each row.
  for (int m = 0; m < ny; ++m)
    for (int n = 0; n < nx; ++n) samples.push_back(source.At(m, n));
  const std::vector<double> cut = CutPlane(samples, nx, ny, s.cutx, s.cuty);
  int changed = 0;
  for (int m = 0; m < ny; ++m)
    for (int n = 0; n < nx; ++n) {
      SCOPED_TRACE(testing::Message() << m << "," << n);
      ExpectSample(plane.At(m, n), cut[m * nx + n]);
      changed += plane.At(m, n) != source.At(m, n);
    }
  EXPECT_GT(changed, nx * ny / 2);
  for (int r = 0; r < ny; ++r)
    for (int b = nx; b < nx + 3; ++b) EXPECT_EQ(plane.At(r, b), source.At(r, b));
  for (int k = 0; k < kPeakCount; ++k) EXPECT_TRUE(results.Untouched(k));
}

TEST(ProcessPlanarPlane, Show2AveragesOverFramesAndOtherModesReplace) {
  const int nx = 12, ny = 6;
  // The different pitch also changes the seed, so the two frames hold different samples, and one
  // workspace has to accept both pitches.
  Bytes first(ny, nx), second(ny, nx + 1);
  auto dcPower = [&](const Bytes& b) {
    double sum = 0;
    for (int r = 0; r < ny; ++r)
      for (int c = 0; c < nx; ++c) sum += b.At(r, c);
    // Coefficient 0 is the plain sum of the samples and has no imaginary part, so its power can be
    // predicted without a transform.
    return sum * sum;
  };
  const double p1 = dcPower(first), p2 = dcPower(second);
  for (int show : {2, 1}) {
    SCOPED_TRACE(show);
    FilterSettings s = Quiet();
    s.show = ShowModeOf(show);
    Workspace w(s, nx, ny);
    Results results;
    Bytes a = first, b = second, c = first;
    ProcessPlanarPlane(s, w.ws, a.View(nx), results.slot);
    ProcessPlanarPlane(s, w.ws, b.View(nx), results.slot);
    if (show == 2) {
      EXPECT_EQ(w.ws.AverageCount(), 2);
      // The stored average is a float, so the first frame's power is rounded before it is mixed
      // in. No peak is active, yet entry 0 is filled: the display modes do not limit the power to
      // search windows.
      EXPECT_EQ(w.ws.Power()[0], F32(0.5 * p2 + 0.5 * static_cast<double>(F32(p1))));
    } else {
      EXPECT_EQ(w.ws.AverageCount(), 1);
      EXPECT_EQ(w.ws.Power()[0], F32(p2));
    }
    const float previous = w.ws.Power()[0];
    ProcessPlanarPlane(s, w.ws, c.View(nx), results.slot);
    // The third frame gets the weight 1/3 in single precision and the old average gets 1 - w3 in
    // double. Using 2/3 instead could change the last bit and fail the exact comparison.
    const float w3 = F32(1.0 / 3);
    EXPECT_EQ(w.ws.AverageCount(), show == 2 ? 3 : 1);
    EXPECT_EQ(w.ws.Power()[0], show == 2 ? F32(w3 * p1 + (1.0 - w3) * previous) : F32(p1));
  }
}

TEST(ProcessPlanarPlane, DisplayModesDrawInsteadOfCleaning) {
  Interference in;
  const int nx = Interference::nx, ny = Interference::ny;
  // Two frames through show 1, 3 and 2; a threshold of -1 would suppress in show 0.
  std::vector<uint8_t> picture[3];
  const int shows[3] = {1, 3, 2};
  for (int m = 0; m < 3; ++m) {
    SCOPED_TRACE(shows[m]);
    FilterSettings s = Quiet();
    s.show = ShowModeOf(shows[m]);
    s.peaks[0] = Interference::Spec(-1);
    s.cutx = s.cuty = 10;
    // Each mode starts with a new workspace, so the average of show 2 holds this mode's two frames
    // and nothing from the mode before.
    Workspace w(s, nx, ny);
    Bytes frame1 = in.dirty, frame2 = in.clean;
    Results results;
    ProcessPlanarPlane(s, w.ws, frame1.View(nx), results.slot);
    EXPECT_EQ(results.slot[0].x, F32(800.0 / 33));
    EXPECT_EQ(results.slot[0].y, 25.0f);
    ProcessPlanarPlane(s, w.ws, frame2.View(nx), results.slot);
    for (int k = 1; k < kPeakCount; ++k) EXPECT_TRUE(results.Untouched(k));
    // The lower right quarter and the padding keep the source.
    for (int r = 0; r < ny; ++r)
      for (int b = 0; b < frame2.pitch; ++b)
        if ((r >= ny / 2 && b >= nx / 2) || b >= nx) {
          ASSERT_EQ(frame2.At(r, b), in.clean.At(r, b)) << r << "," << b;
        }
    // The picture of the second frame is kept. Its source is the same in all three modes, so a
    // difference between pictures comes from what the workspace retained of the first frame.
    picture[m] = frame2.data;
  }
  EXPECT_EQ(picture[0], picture[1]) << "show 3 draws what show 1 draws";
  EXPECT_NE(picture[0], picture[2]) << "show 2 keeps the first frame in its average";
}

// Cleaning a YUY2 component writes only that component's bytes.
TEST(ProcessInterleavedPlane, CleansOnlyItsComponent) {
  const int width = 16, ny = 6, rowSize = 32, pitch = 36;
  for (int plane : {0, 1, 2}) {
    SCOPED_TRACE(plane);
    // Four YUY2 bytes hold two pixels as Y, U, Y, V: luma is every second byte from 0, U every
    // fourth from 1 and V every fourth from 3.
    const int offset = plane == 0 ? 0 : plane == 1 ? 1 : 3, step = plane == 0 ? 2 : 4;
    const int nx = plane == 0 ? width : width / 2;
    FilterSettings s = Quiet();
    s.cutx = 15;
    s.cuty = 40;
    Bytes frame(ny, pitch);
    const Bytes source = frame;
    std::vector<uint8_t> samples;
    for (int r = 0; r < ny; ++r)
      for (int i = 0; i < nx; ++i) samples.push_back(frame.At(r, offset + i * step));
    const std::vector<double> cut = CutPlane(samples, nx, ny, s.cutx, s.cuty);
    Workspace w(s, nx, ny);
    Results results;
    ProcessInterleavedPlane(s, w.ws, plane, frame.View(rowSize), results.slot);
    int changed = 0;
    for (int r = 0; r < ny; ++r)
      for (int b = 0; b < pitch; ++b) {
        // For V, byte 7 gives (7 - 3) / 4, sample 1 of its row. Bytes 32 to 35 are padding and
        // must keep the source.
        const bool mine = b < rowSize && b >= offset && (b - offset) % step == 0;
        SCOPED_TRACE(testing::Message() << r << "," << b);
        if (mine) {
          ExpectSample(frame.At(r, b), cut[r * nx + (b - offset) / step]);
          changed += frame.At(r, b) != source.At(r, b);
        } else {
          EXPECT_EQ(frame.At(r, b), source.At(r, b));
        }
      }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(frame.data.front(), source.data.front());
    EXPECT_EQ(frame.data.back(), source.data.back());
  }
}

TEST(ProcessInterleavedPlane, LeavesTheFrameWhenNothingApplies) {
  for (int plane : {0, 1, 2}) {
    SCOPED_TRACE(plane);
    FilterSettings s = Quiet();
    s.peaks[1] = PeakSpec{25, -20, 10, 10, 1e30f};
    // A cut needs both cutx and cuty, so cuty alone must leave the frame, just as the peak below
    // its threshold does.
    s.cuty = 50;
    const int nx = plane == 0 ? 20 : 10;
    Workspace w(s, nx, 7);
    Bytes frame(7, 44);
    const std::vector<uint8_t> before = frame.data;
    Results results;
    ProcessInterleavedPlane(s, w.ws, plane, frame.View(40), results.slot);
    EXPECT_EQ(frame.data, before);
    EXPECT_FALSE(results.Untouched(1));
    EXPECT_TRUE(results.Untouched(0));
  }
}

TEST(ProcessInterleavedPlane, DisplaysTheChosenComponent) {
  // 16 pixels, U component: w2 4, h2 2; luma 128 on the left, 0 in the pattern quarter.
  const int nx = 8, ny = 5, rowSize = 32, pitch = 40;
  FilterSettings s = Quiet();
  s.show = ShowMode::FrameSpectrum;
  s.peaks[0] = PeakSpec{50, 40, 0, 0, -1};
  Workspace w(s, nx, ny);
  Bytes frame(ny, pitch);
  const Bytes source = frame;
  Results results;
  ProcessInterleavedPlane(s, w.ws, 1, frame.View(rowSize), results.slot);
  EXPECT_FALSE(results.Untouched(0));
  // The loop runs over groups of four bytes, 8 in the picture and 2 in the padding. In the drawn
  // groups the byte at 4 * k + 1 is not compared, since it carries the displayed U component.
  for (int r = 0; r < ny; ++r)
    for (int k = 0; k < pitch / 4; ++k) {
      SCOPED_TRACE(testing::Message() << "row " << r << " group " << k);
      if (k < 4) {
        EXPECT_EQ(frame.At(r, 4 * k), 128);
        EXPECT_EQ(frame.At(r, 4 * k + 2), 128);
        EXPECT_EQ(frame.At(r, 4 * k + 3), 128);
      } else if (k < 8 && r < 2) {
        EXPECT_EQ(frame.At(r, 4 * k), 0);
        EXPECT_EQ(frame.At(r, 4 * k + 2), 0);
        EXPECT_EQ(frame.At(r, 4 * k + 3), 128);
      } else {
        for (int b = 0; b < 4; ++b) EXPECT_EQ(frame.At(r, 4 * k + b), source.At(r, 4 * k + b));
      }
    }
}

}  // namespace
}  // namespace zelkor
