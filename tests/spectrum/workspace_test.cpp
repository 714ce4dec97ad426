// The spectrum workspace: planner flag, build state, loading, both transforms, the
// running power average and the truncating write-back.
#include "spectrum/workspace.h"
#include "tests/support/guarded_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace zelkor {
namespace {

constexpr unsigned kEstimate = 64;
constexpr unsigned kMeasure = 0;

float F32(double v) { return static_cast<float>(v); }

// A built workspace for an nx x ny plane, planned without measuring.
struct Workspace {
  Workspace(int nx, int ny) {
    const char* error = ws.Build(PlaneGeometry{nx, ny, nx / 2 + 1}, kEstimate);
    EXPECT_EQ(error, nullptr) << error;
  }
  float& Real(int r, int c) { return ws.Samples()[r * ws.nx() + c]; }
  float& Re(int r, int c) { return ws.Coefficients()[2 * (r * ws.nxc() + c)]; }
  float& Im(int r, int c) { return ws.Coefficients()[2 * (r * ws.nxc() + c) + 1]; }
  SpectrumWorkspace ws;
};

// Bytes that all hold 0xA5 until written.
struct Bytes : test_support::GuardedBytes {
  Bytes(int rows, int pitch) : GuardedBytes(rows, pitch, [](size_t) { return uint8_t{0xA5}; }) {}
};

TEST(SpectrumWorkspace, BuildsWithAClearedAverage) {
  Workspace w(7, 3);
  SpectrumWorkspace& ws = w.ws;
  ASSERT_TRUE(ws.IsBuilt());
  EXPECT_EQ(ws.nx(), 7);
  EXPECT_EQ(ws.ny(), 3);
  EXPECT_EQ(ws.nxc(), 4);
  EXPECT_NE(ws.Samples(), nullptr);
  EXPECT_NE(ws.Coefficients(), nullptr);
  EXPECT_EQ(ws.AverageCount(), 0);
  for (int i = 0; i < 3 * 4; ++i) EXPECT_EQ(ws.Power()[i], 0.0f) << i;
}

// Arrays that cannot be had leave an unusable workspace and a message, not a crash.
TEST(SpectrumWorkspace, BuildReportsArraysItCannotGet) {
  SpectrumWorkspace ws;
  const char* error = ws.Build(PlaneGeometry{1 << 30, 1 << 30, (1 << 29) + 1}, kEstimate);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(std::string(error).rfind("Zelkor: ", 0), 0u) << error;
  EXPECT_FALSE(ws.IsBuilt());
  EXPECT_EQ(ws.Samples(), nullptr);
  EXPECT_EQ(ws.Coefficients(), nullptr);
  EXPECT_EQ(ws.Power(), nullptr);
  EXPECT_EQ(ws.Build(PlaneGeometry{8, 4, 5}, kEstimate), nullptr);
  EXPECT_TRUE(ws.IsBuilt());
}

TEST(SpectrumWorkspace, LoadSamplesReadsOffsetStepAndPitch) {
  // Two rows of a YUY2 frame 8 pixels wide (16 bytes) with a pitch of 20.
  Bytes frame(2, 20);
  for (int r = 0; r < 2; ++r)
    for (int b = 0; b < 20; ++b) frame.At(r, b) = static_cast<uint8_t>(r * 100 + b * 7 + 1);
  struct Case {
    const char* name;
    int offset, step, count;
  } cases[] = {{"planar", 0, 1, 16}, {"Y", 0, 2, 8}, {"U", 1, 4, 4}, {"V", 3, 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace w(c.count, 2);
    w.ws.LoadSamples(frame.View(16), c.offset, c.step, c.count);
    for (int r = 0; r < 2; ++r)
      for (int j = 0; j < c.count; ++j)
        EXPECT_EQ(w.Real(r, j), static_cast<float>(r * 100 + (c.offset + j * c.step) * 7 + 1))
            << r << "," << j;
  }
}

// Rows first, then columns: a pattern that varies along the rows only lands in row 0.
TEST(SpectrumWorkspace, ForwardTransformIsTheUnnormalisedHalfSpectrum) {
  const int nx = 8, ny = 4, nxc = 5;
  Bytes plane(ny, 11);
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) plane.At(r, c) = static_cast<uint8_t>((37 * r + 11 * c * c + 5) % 256);
  Workspace w(nx, ny);
  w.ws.LoadSamples(plane.View(nx), 0, 1, nx);
  w.ws.ForwardTransform();

  double sum = 0;
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) sum += plane.At(r, c);
  EXPECT_EQ(w.Re(0, 0), static_cast<float>(sum));
  EXPECT_EQ(w.Im(0, 0), 0.0f);
  const double pi = std::acos(-1.0);
  for (int u = 0; u < ny; ++u)
    for (int v = 0; v < nxc; ++v) {
      std::complex<double> expected = 0;
      for (int r = 0; r < ny; ++r)
        for (int c = 0; c < nx; ++c)
          expected +=
              static_cast<double>(plane.At(r, c)) *
              std::polar(1.0, -2 * pi * (static_cast<double>(u) * r / ny + static_cast<double>(v) * c / nx));
      EXPECT_NEAR(w.Re(u, v), expected.real(), 1e-2) << u << "," << v;
      EXPECT_NEAR(w.Im(u, v), expected.imag(), 1e-2) << u << "," << v;
    }
  // The input stays in place for a plane that is left untouched afterwards.
  EXPECT_EQ(w.Real(3, 7), static_cast<float>(plane.At(3, 7)));

  w.ws.InverseTransform();
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c)
      EXPECT_NEAR(w.Real(r, c), nx * ny * static_cast<double>(plane.At(r, c)), 1e-2) << r << "," << c;
}

// The rule, written out plainly: w = 1 / count in single precision, the rest in double.
float AveragedPower(float re, float im, float old, int count) {
  const float w = F32(1.0 / count);
  const double dw = w;
  return F32(dw * (static_cast<double>(re) * re + static_cast<double>(im) * im) +
             (1.0 - dw) * static_cast<double>(old));
}

TEST(SpectrumWorkspace, UpdateAverageKeepsARunningMeanOnlyForShow2) {
  const int nx = 4, ny = 2, n = 6;
  const float a[n][2] = {{3, 4}, {0.1f, 0.2f}, {1e-4f, 1}, {123.456f, -7.89f}, {1e3f, 1e-3f}, {17.81f, 0}};
  const float b[n][2] = {{1, 1}, {0.3f, -0.7f}, {5, 5}, {-33.3f, 4.4f}, {7e2f, 1}, {0, 0.5f}};
  Workspace w(nx, ny);
  SpectrumWorkspace& ws = w.ws;
  auto load = [&](const float(*s)[2]) {
    for (int i = 0; i < n; ++i) {
      ws.Coefficients()[2 * i] = s[i][0];
      ws.Coefficients()[2 * i + 1] = s[i][1];
    }
  };
  std::vector<float> expected(n, 0.0f);
  auto step = [&](const float(*s)[2], int count) {
    for (int i = 0; i < n; ++i) expected[i] = AveragedPower(s[i][0], s[i][1], expected[i], count);
  };

  // Frames A, B, then A again: the repeated frame counts a third time. The weight 1/3 is
  // rounded to single precision, which decides the last element's third value.
  load(a);
  ws.UpdateAverage(ShowMode::AveragedSpectrum);
  EXPECT_EQ(ws.AverageCount(), 1);
  step(a, 1);
  for (int i = 0; i < n; ++i) EXPECT_EQ(ws.Power()[i], expected[i]) << "A " << i;
  EXPECT_EQ(ws.Power()[0], 25.0f);

  load(b);
  ws.UpdateAverage(ShowMode::AveragedSpectrum);
  EXPECT_EQ(ws.AverageCount(), 2);
  step(b, 2);
  for (int i = 0; i < n; ++i) EXPECT_EQ(ws.Power()[i], expected[i]) << "A B " << i;
  EXPECT_EQ(ws.Power()[0], 13.5f);  // (25 + 2) / 2
  EXPECT_EQ(ws.Power()[2], 25.5f);  // (1 + 50) / 2

  load(a);
  ws.UpdateAverage(ShowMode::AveragedSpectrum);
  EXPECT_EQ(ws.AverageCount(), 3);
  step(a, 3);
  for (int i = 0; i < n; ++i) EXPECT_EQ(ws.Power()[i], expected[i]) << "A B A " << i;
  EXPECT_FLOAT_EQ(ws.Power()[2], 52.0f / 3);  // (1 + 50 + 1) / 3

  // Any other mode replaces the average by the current frame's power.
  for (ShowMode show : {ShowMode::FrameSpectrum, ShowMode::Cleaned, ShowMode::FrameSpectrum}) {
    SCOPED_TRACE(static_cast<int>(show));
    const bool cleaned = show == ShowMode::Cleaned;
    load(cleaned ? a : b);
    ws.UpdateAverage(show);
    EXPECT_EQ(ws.AverageCount(), 1);
    const float(*s)[2] = cleaned ? a : b;
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(ws.Power()[i],
                F32(static_cast<double>(s[i][0]) * s[i][0] + static_cast<double>(s[i][1]) * s[i][1]))
          << i;
  }
  // Averaging starts again from that single frame.
  load(a);
  ws.UpdateAverage(ShowMode::AveragedSpectrum);
  EXPECT_EQ(ws.AverageCount(), 2);
  EXPECT_EQ(ws.Power()[0], 13.5f);
}

TEST(SpectrumWorkspace, StoreSamplesTruncatesThenClamps) {
  // nx * ny = 8: the factor 1/8 is exact, so each value below is what the rule sees.
  const int nx = 4, ny = 2;
  const double value[ny][nx] = {{255.7, 255.0, 256.0, 1000.0}, {-0.5, -3.0, 3.999, 127.5}};
  const uint8_t stored[ny][nx] = {{255, 255, 255, 255}, {0, 0, 3, 127}};
  Workspace w(nx, ny);
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) w.Real(r, c) = static_cast<float>(value[r][c] * nx * ny);

  Bytes planar(ny, 9);
  const std::vector<uint8_t> before = planar.data;
  w.ws.StoreSamples(planar.View(nx), 0, 1, nx);
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) EXPECT_EQ(planar.At(r, c), stored[r][c]) << r << "," << c;
  for (size_t i = 0; i < before.size(); ++i) {
    const bool sample = i >= Bytes::kGuard && (i - Bytes::kGuard) % 9 < nx &&
                        (i - Bytes::kGuard) / 9 < static_cast<size_t>(ny);
    if (!sample) {
      EXPECT_EQ(planar.data[i], before[i]) << "byte " << i;
    }
  }

  // The U bytes of a YUY2 row: only bytes 4k + 1 are written.
  Bytes yuy2(ny, 20);
  const std::vector<uint8_t> yuy2Before = yuy2.data;
  w.ws.StoreSamples(yuy2.View(16), 1, 4, nx);
  for (int r = 0; r < ny; ++r)
    for (int b = 0; b < 20; ++b) {
      const bool written = b % 4 == 1 && b < 16;
      EXPECT_EQ(yuy2.At(r, b), written ? stored[r][b / 4] : 0xA5) << r << "," << b;
    }
  EXPECT_EQ(yuy2.data[0], yuy2Before[0]);
  EXPECT_EQ(yuy2.data.back(), yuy2Before.back());
}

// nx * ny = 25: 1/25 rounds down in single precision, so an exact 25 * k comes back as
// k - 1. Rounding to nearest, a double factor or a single-precision product would give k.
TEST(SpectrumWorkspace, StoreSamplesUsesTheSinglePrecisionFactor) {
  const int nx = 5, ny = 5;
  Workspace w(nx, ny);
  for (int i = 0; i < nx * ny; ++i) w.ws.Samples()[i] = static_cast<float>(25 * (i * 10 + 1));
  w.ws.Samples()[24] = 25.0f * 256;
  Bytes plane(ny, 5);
  w.ws.StoreSamples(plane.View(nx), 0, 1, nx);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(plane.Base()[i], i * 10) << i;
  EXPECT_EQ(plane.Base()[24], 255);
}

TEST(SpectrumWorkspace, RoundTripComesBackOrOneLower) {
  // 8 x 4: the factor is exact and a sample may come back one lower where the transform
  // left it just below an integer.
  {
    const int nx = 8, ny = 4;
    Bytes plane(ny, 8);
    for (int i = 0; i < nx * ny; ++i) plane.Base()[i] = static_cast<uint8_t>((i * 97 + 13) % 256);
    const std::vector<uint8_t> source = plane.data;
    Workspace w(nx, ny);
    w.ws.LoadSamples(plane.View(nx), 0, 1, nx);
    w.ws.ForwardTransform();
    w.ws.InverseTransform();
    w.ws.StoreSamples(plane.View(nx), 0, 1, nx);
    for (size_t i = 0; i < source.size(); ++i) {
      const int d = source[i] - plane.data[i];
      EXPECT_TRUE(d == 0 || (d == 1 && source[i] > 0)) << "byte " << i;
    }
  }
  // 5 x 5 of constant 100: the inverse gives exactly 2500 everywhere, stored as 99.
  {
    const int nx = 5, ny = 5;
    Bytes plane(ny, 5);
    for (int i = 0; i < nx * ny; ++i) plane.Base()[i] = 100;
    Workspace w(nx, ny);
    w.ws.LoadSamples(plane.View(nx), 0, 1, nx);
    w.ws.ForwardTransform();
    w.ws.InverseTransform();
    for (int i = 0; i < nx * ny; ++i) ASSERT_EQ(w.ws.Samples()[i], 2500.0f) << i;
    w.ws.StoreSamples(plane.View(nx), 0, 1, nx);
    for (int i = 0; i < nx * ny; ++i) EXPECT_EQ(plane.Base()[i], 99) << i;
  }
}

}  // namespace
}  // namespace zelkor
