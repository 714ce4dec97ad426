// What a host reads of one call of the spectral filter through its facade: the same
// binding as the plug-in's, the refusal the plug-in would raise, and which calls are the
// spectral filter's at all.
#include "plugin/spectral_call.h"

#include <gtest/gtest.h>

#include "tests/support/video_info.h"

namespace zelkor {
namespace {

using Named = std::vector<std::pair<std::string, AVSValue>>;

TEST(SpectralCallTest, BindsByNameAsThePlugInDoes) {
  const VideoInfo yv12 = test_support::MakeInfo(CS_YV12, 64, 48);
  const struct {
    const char* label;
    Named named;
    bool accumulates, measures;
    std::optional<std::string> refusal;
  } cases[] = {
      {"nothing", {}, false, true, std::nullopt},
      {"show=2", {{"show", AVSValue(2)}}, true, false, std::nullopt},
      {"INFO on", {{"INFO", AVSValue(true)}}, false, false, std::nullopt},
      {"measure off", {{"Measure", AVSValue(false)}}, false, false, std::nullopt},
      {"fx2 out of range",
       {{"FX2", AVSValue(100.5)}},
       false,
       true,
       "Zelkor: fx,fx2,fx3,fx4 must be from 0.0 to 100.0% !"},
      {"an int for a float",
       {{"cuty", AVSValue(301)}},
       false,
       true,
       "Zelkor: cuty must be from 0.0 to 300.0% !"},
      // Values of another kind and names the filter lacks leave the defaults.
      {"a float for an int", {{"PLANE", AVSValue(3.0)}, {"SHOW", AVSValue(2.0)}}, false, true, std::nullopt},
      {"an unknown name", {{"FX5", AVSValue(500.0)}}, false, true, std::nullopt},
      {"plane 3", {{"plane", AVSValue(3)}}, false, true, "Zelkor: plane must be 0,1,2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const SpectralCall call(c.named);
    EXPECT_EQ(call.AccumulatesOverFrames(), c.accumulates);
    EXPECT_EQ(call.PlannerMeasures(), c.measures);
    EXPECT_EQ(call.Refusal(yv12), c.refusal);
  }
  EXPECT_EQ(SpectralCall({}).Refusal(test_support::MakeInfo(CS_BGR32, 64, 48)),
            std::optional<std::string>("Zelkor: video must be YV12 or YUY2"));
}

TEST(SpectralCallTest, WarnsOfWindowsOverZeroFrequencyInTheFiltersNames) {
  const VideoInfo yv12 = test_support::MakeInfo(CS_YV12, 64, 48);
  EXPECT_TRUE(SpectralCall({}).ZeroFrequencyWarnings(yv12).empty());
  const std::vector<std::string> warnings =
      SpectralCall({{"FX3", AVSValue(0.5f)}, {"fy3", AVSValue(0)}}).ZeroFrequencyWarnings(yv12);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(
      warnings[0],
      "the search window of peak 3 (fx3=0.5 fy3=0 dx3=1.5 dy3=2) takes in zero frequency, so the filter may "
      "remove the picture's mean brightness");
  EXPECT_TRUE(TakesSpectralPeaks({"SHOW", "fx"}));
  EXPECT_FALSE(TakesSpectralPeaks({"FX2", "SHOW"}));
}

}  // namespace
}  // namespace zelkor
