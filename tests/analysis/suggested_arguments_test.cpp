// The arguments analyze prints and the demo cleans with: named as the filter names its
// settings, the values rounded as the line shows them, the same in any locale.
#include "analysis/suggested_arguments.h"

#include <gtest/gtest.h>

#include "tests/support/comma_locale.h"

namespace zelkor {
namespace {

SuggestedPeak Peak(float fx, float fy, float dx, float dy, float sharp) {
  SuggestedPeak p{};
  p.spec = PeakSpec{fx, fy, dx, dy, sharp};
  return p;
}

TEST(SuggestedArgumentsTest, NamesEachPeaksSettingsAndThePlane) {
  const std::vector<SuggestedPeak> peaks = {Peak(12.5f, -8.25f, 0.6f, 1.0f, 31.26f),
                                            Peak(40, 20, 1.5f, 2, 7)};
  EXPECT_EQ(JoinArguments(SuggestedArguments(peaks, 0)),
            "fx=12.5 fy=-8.25 dx=0.6 dy=1 sharp=31.3 fx2=40 fy2=20 dx2=1.5 dy2=2 sharp2=7");
  const std::vector<SuggestedArgument> chroma = SuggestedArguments({peaks[1]}, 2);
  ASSERT_EQ(chroma.size(), 6u);
  EXPECT_EQ(chroma.back(), (SuggestedArgument{"plane", "2"}));
  // No peaks, no arguments, not even the plane; a fifth peak has no settings to go to.
  EXPECT_TRUE(SuggestedArguments({}, 1).empty());
  EXPECT_EQ(SuggestedArguments(std::vector<SuggestedPeak>(5, peaks[0]), 0).size(), 20u);
}

TEST(SuggestedArgumentsTest, DecimalsKeepTheirPointInADecimalCommaLocale) {
  const test_support::CommaNumericLocale comma;
  if (comma.Name().empty())
    GTEST_SKIP() << "no locale with a decimal comma is installed (scripts/install-deps makes de_DE.UTF-8)";
  const struct {
    double value;
    int places;
    const char* text;
  } cases[] = {{0.5, 4, "0.5"},
               {-0.00001, 4, "0"},
               {12.34567, 4, "12.3457"},
               {100, 4, "100"},
               {-3.05, 1, "-3"},
               {31.25, 1, "31.2"},
               {2.5, 0, "2"},
               {1e20, 2, "100000000000000000000"}};
  for (const auto& c : cases) EXPECT_EQ(FixedDecimal(c.value, c.places), c.text) << c.value;
  EXPECT_EQ(JoinArguments(SuggestedArguments({Peak(0.5f, -0.75f, 0.25f, 1.5f, 2.5f)}, 0)),
            "fx=0.5 fy=-0.75 dx=0.25 dy=1.5 sharp=2.5");
}

}  // namespace
}  // namespace zelkor
