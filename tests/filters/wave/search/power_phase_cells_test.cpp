// The two bytes a cell the wave search keeps of a spectrum: powers within half an eighth of
// an octave and phases within half a step over the whole range a plane's transform spans,
// nothing where there is no power, and a phase correlation on the kept cells that still
// finds how far the picture moved.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "spectrum/workspace.h"
#include "filters/wave/search/power_phase_cells.h"
#include "filters/wave/search/wave_tracks.h"

namespace zelkor {
namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(PowerPhaseCellsTest, KeepsPowerAndPhaseWithinHalfAStep) {
  // A 2160p plane: powers a sample from far below a grain's to above its mean's.
  const size_t samples = 3840 * 2160;
  std::mt19937 random(3);
  std::uniform_real_distribution<double> octave(-18.0, 40.0), turn(-kPi, kPi);
  std::vector<float> coefficients;
  std::vector<std::complex<double>> values;
  for (int i = 0; i < 20000; ++i) {
    const std::complex<double> v = std::polar(std::sqrt(samples * std::exp2(octave(random))), turn(random));
    values.push_back(v);
    coefficients.push_back(static_cast<float>(v.real()));
    coefficients.push_back(static_cast<float>(v.imag()));
  }
  std::vector<SpectrumCell16> cells(values.size());
  EncodeSpectrum(coefficients.data(), values.size(), samples, cells.data());
  const SpectrumCellScale scale(samples);
  double worstOctaves = 0.0, worstTurn = 0.0;
  for (size_t i = 0; i < values.size(); ++i) {
    const double power = std::norm(std::complex<double>(coefficients[2 * i], coefficients[2 * i + 1]));
    worstOctaves = std::max(worstOctaves, std::fabs(std::log2(scale.Power(cells[i]) / power)));
    worstTurn = std::max(worstTurn, std::fabs(std::remainder(
                                        SpectrumCellScale::Phase(cells[i]) - std::arg(values[i]), 2 * kPi)));
  }
  EXPECT_LE(worstOctaves, 1.0 / 16 + 1e-6);
  EXPECT_LE(worstTurn, kPi / kPhaseSteps + 1e-4);
  EXPECT_GT(worstTurn, 0.5 * kPi / kPhaseSteps);  // the steps are as coarse as said, not finer
}

TEST(PowerPhaseCellsTest, NoPowerHasNoPhaseAndNoTurn) {
  const float coefficients[] = {0.0f, 0.0f, 1e-30f, -1e-30f, 3.0f, 4.0f, -1e12f, 1e12f};
  SpectrumCell16 cells[4];
  EncodeSpectrum(coefficients, 4, 1000, cells);
  const SpectrumCellScale scale(1000);
  EXPECT_EQ(cells[0], 0);
  EXPECT_EQ(cells[1], 0);
  EXPECT_NEAR(scale.Power(cells[2]), 25.0, 25.0 * 0.05);
  EXPECT_EQ(PowerCode(cells[3]), PowerCode(0xffff));  // above the scale: the largest code
  float cross[8];
  CrossPower(cells, cells + 1, 2, cross);  // zero against zero and tiny
  CrossPower(cells + 2, cells + 2, 2, cross + 4);
  EXPECT_EQ(cross[0], 0.0f);
  EXPECT_EQ(cross[3], 0.0f);
  EXPECT_FLOAT_EQ(cross[4], 1.0f);  // a cell against itself does not turn
  EXPECT_FLOAT_EQ(cross[5], 0.0f);
}

TEST(PowerPhaseCellsTest, PhaseCorrelationOnTheKeptCellsFindsTheShift) {
  // A blurred random texture moved by whole and fractional samples, cyclically.
  const int width = 160, height = 96;
  std::mt19937 random(11);
  std::uniform_real_distribution<double> grain(0.0, 255.0);
  std::vector<double> texture(static_cast<size_t>(width) * height);
  for (double& t : texture) t = grain(random);
  auto at = [&](double x, double y) {
    // Bilinear, wrapped, over a 3 x 3 box blur of the texture.
    auto box = [&](int xi, int yi) {
      double s = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          s += texture[static_cast<size_t>(((yi + dy) % height + height) % height) * width +
                       ((xi + dx) % width + width) % width];
      return s / 9;
    };
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    return (1 - fy) * ((1 - fx) * box(x0, y0) + fx * box(x0 + 1, y0)) +
           fy * ((1 - fx) * box(x0, y0 + 1) + fx * box(x0 + 1, y0 + 1));
  };
  SpectrumWorkspace workspace;
  ASSERT_EQ(workspace.Build(PlaneGeometry{width, height, width / 2 + 1}, FFTW_ESTIMATE, PowerExtent::Windows),
            nullptr);
  const size_t cells = static_cast<size_t>(height) * (width / 2 + 1);
  auto spectrum = [&](double sx, double sy) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        workspace.Samples()[static_cast<size_t>(y) * width + x] = at(x - sx, y - sy);
    workspace.ForwardTransform();
    std::vector<SpectrumCell16> kept(cells);
    EncodeSpectrum(workspace.Coefficients(), cells, static_cast<size_t>(width) * height, kept.data());
    return kept;
  };
  const struct { double dx, dy; } shifts[] = {{5, -3}, {-12, 7}, {2.5, 0.25}, {0, 0}};
  const std::vector<SpectrumCell16> before = spectrum(0, 0);
  for (const auto& s : shifts) {
    SCOPED_TRACE(testing::Message() << s.dx << ", " << s.dy);
    const std::vector<SpectrumCell16> after = spectrum(s.dx, s.dy);
    double dx = 99, dy = 99;
    ASSERT_TRUE(PictureShift(before.data(), after.data(), width, height, workspace, dx, dy));
    EXPECT_NEAR(dx, s.dx, 0.3);
    EXPECT_NEAR(dy, s.dy, 0.3);
  }
}

}  // namespace
}  // namespace zelkor
