// The filter arguments that decide how the command runs the filter.
#include <gtest/gtest.h>

#include "cli/filter_arguments.h"

namespace zelkor {
namespace {

TEST(FilterArgumentsTest, PlannerMeasuresOnlyForPlainFiltering) {
  struct Case {
    std::vector<NamedText> arguments;
    bool measures;
    bool accumulates;
  } cases[] = {
      {{}, true, false},
      {{{"fx", "12"}}, true, false},
      {{{"MEASURE", "false"}}, false, false},
      {{{"measure", "0"}}, false, false},
      {{{"Measure", "TRUE"}}, true, false},
      {{{"info", "true"}}, false, false},
      {{{"show", "1"}}, false, false},
      {{{"SHOW", "2"}}, false, true},
      {{{"show", "0"}, {"info", "false"}}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? std::string("none") : c.arguments[0].first + "=" + c.arguments[0].second);
    EXPECT_EQ(PlannerMeasures(c.arguments), c.measures);
    EXPECT_EQ(AccumulatesOverFrames(c.arguments), c.accumulates);
  }
}

}  // namespace
}  // namespace zelkor
