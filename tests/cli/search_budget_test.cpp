// The wave search's memory bound: the reduction it picks keeps every size within the
// budget, and leaves the sizes that fit alone.
#include "filters/wave/search/search_budget.h"

#include <gtest/gtest.h>

namespace zelkor {
namespace {

TEST(SearchBudgetTest, EverySizeFitsAndOnlyTheLargeAreReduced) {
  struct Case {
    const char* name;
    std::vector<SearchPlane> planes;
    // One factor serves all planes of a frame, and they share the budget: 8192x4320 expects 2 as a
    // single plane but 3 as three.
    int factor;
  } cases[] = {
      {"1080p 4:2:0", {{1920, 1080}, {960, 540}, {960, 540}}, 1},
      {"4K 4:2:0", {{3840, 2160}, {1920, 1080}, {1920, 1080}}, 1},
      {"8K grey", {{8192, 4320}}, 2},
      {"8K 4:4:4", {{8192, 4320}, {8192, 4320}, {8192, 4320}}, 3},
      {"the largest grey frame", {{16384, 16384}}, 4},
      {"the largest 4:4:4 frame", {{16384, 16384}, {16384, 16384}, {16384, 16384}}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int factor = SearchReduction(c.planes, 8);
    EXPECT_EQ(factor, c.factor);
    EXPECT_LE(SearchBytes(c.planes, factor, 8), kSearchBudgetBytes);
    // A factor of 1 has no smaller one to compare with. Above it, the next lower factor must
    // overflow the budget, so 8K 4:4:4 fits at 3 and not at 2.
    if (factor > 1) {
      EXPECT_GT(SearchBytes(c.planes, factor - 1, 8), kSearchBudgetBytes);
    }
  }
  // The odd steps alternate even and odd sizes (widths 16, 1013, 2010, up to 15968) and reach thin
  // shapes such as 16x15006. Only the upper bound is checked here.
  for (int width = 16; width <= 16384; width += 997)
    for (int height = 16; height <= 16384; height += 1499) {
      const std::vector<SearchPlane> planes = {{width, height}, {width, height}, {width, height}};
      EXPECT_LE(SearchBytes(planes, SearchReduction(planes, 8), 8), kSearchBudgetBytes)
          << width << "x" << height;
    }
}

}  // namespace
}  // namespace zelkor
