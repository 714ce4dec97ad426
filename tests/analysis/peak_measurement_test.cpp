// Frame-by-frame measurement around the candidates: which frames show a peak, and the window and threshold
// suggested for it.
#include "analysis/peak_measurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <optional>

namespace zelkor {
namespace {

class PeakMeasurementTest : public ::testing::Test {
 protected:
  const PlaneGeometry g{128, 96, 65};
  const SpectrumCell peak{20, 40};

  // Frames of noise-like power with the peak in `cell`, or without it when peakPower is 0.
  std::vector<float> Frame(uint32_t seed, SpectrumCell cell, float peakPower) const {
    std::vector<float> power(static_cast<size_t>(g.ny) * g.nxc);
    uint32_t state = seed * 2654435761u + 1;
    for (float& p : power) {
      state = state * 1664525u + 1013904223u;
      p = static_cast<float>(-std::log((static_cast<double>(state >> 8) + 0.5) / 16777216.0));
    }
    if (peakPower > 0.0f) power[static_cast<size_t>(cell.row) * g.nxc + cell.col] = peakPower;
    return power;
  }
  std::vector<PeakCandidate> Candidates() const { return {{peak, 1e4, 1.0, 0}}; }
};

TEST_F(PeakMeasurementTest, ThresholdLiesBetweenFramesWithAndWithoutThePeak) {
  PeakMeasurement m(Candidates(), g);
  for (uint32_t f = 0; f < 20; ++f) m.AddFrame(Frame(f, peak, f < 12 ? 400.0f + 50.0f * f : 0.0f).data());
  const std::vector<SuggestedPeak> s = m.Suggest();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].framesWithPeak, 12);
  EXPECT_EQ(s[0].frames, 20);
  EXPECT_EQ(s[0].windowRadius, 1) << "the peak never moves";
  const SpectrumGeometry sg(g);
  EXPECT_EQ(sg.ColumnOf(s[0].spec.fx), peak.col);
  EXPECT_EQ(sg.RowOffsetOf(s[0].spec.fy), peak.row);
  // Eight noise values of mean 1 beside a peak of 400 or more.
  EXPECT_GT(s[0].withPeak.min, 100.0f);
  EXPECT_LE(s[0].withPeak.min, s[0].withPeak.median);
  EXPECT_LE(s[0].withPeak.median, s[0].withPeak.max);
  EXPECT_GT(s[0].spec.sharp, s[0].background);
  EXPECT_LT(s[0].spec.sharp, s[0].withPeak.min / 2.0f);
}

TEST_F(PeakMeasurementTest, WindowGrowsToHoldAWanderingPeak) {
  PeakMeasurement m(Candidates(), g);
  for (uint32_t f = 0; f < 12; ++f) {
    const SpectrumCell at{peak.row + static_cast<int>(f % 3) - 1, peak.col + (f % 2 == 0 ? 1 : 0)};
    m.AddFrame(Frame(f, at, 1000.0f).data());
  }
  const std::vector<SuggestedPeak> s = m.Suggest();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].framesWithPeak, 12);
  EXPECT_EQ(s[0].windowRadius, 2) << "one cell of wandering and one to spare";
}

TEST_F(PeakMeasurementTest, PeakOnlyInTheAverageIsNotSuggested) {
  PeakMeasurement m(Candidates(), g);
  for (uint32_t f = 0; f < 12; ++f) m.AddFrame(Frame(f, peak, 0.0f).data());
  EXPECT_TRUE(m.Suggest().empty());
}

// The two findings apart: which frames show the peak does not depend on the window that is
// later chosen, and a window is only suggested for the frames it is given.
TEST_F(PeakMeasurementTest, SightingAndWindowAreFoundApart) {
  PeakMeasurement m(Candidates(), g);
  const std::vector<int> withPeak = {1, 2, 5, 8};
  for (uint32_t f = 0; f < 10; ++f) {
    const bool shown = std::find(withPeak.begin(), withPeak.end(), static_cast<int>(f)) != withPeak.end();
    m.AddFrame(Frame(f, peak, shown ? 800.0f : 0.0f).data());
  }
  ASSERT_EQ(m.Candidates(), 1);
  const PeakSighting sighting = m.Sighting(0);
  EXPECT_EQ(sighting.frames, withPeak);
  EXPECT_EQ(sighting.spread, 0);
  EXPECT_GE(sighting.background, 1.0f);

  const std::optional<SuggestedPeak> window = m.SuggestWindow(0, sighting);
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->framesWithPeak, 4);
  EXPECT_EQ(window->frames, 10);
  const std::vector<SuggestedPeak> both = m.Suggest();
  ASSERT_EQ(both.size(), 1u);
  EXPECT_EQ(both[0].spec.sharp, window->spec.sharp);
  EXPECT_EQ(both[0].windowRadius, window->windowRadius);

  // Asked for frames without the peak, no window separates it.
  PeakSighting without;
  without.frames = {0, 3, 4};
  EXPECT_FALSE(m.SuggestWindow(0, without).has_value());
  EXPECT_FALSE(m.SuggestWindow(0, PeakSighting{}).has_value());
}

TEST_F(PeakMeasurementTest, NoFramesNoSighting) {
  const PeakMeasurement m(Candidates(), g);
  EXPECT_TRUE(m.Sighting(0).frames.empty());
  EXPECT_TRUE(m.Suggest().empty());
}

}  // namespace
}  // namespace zelkor
