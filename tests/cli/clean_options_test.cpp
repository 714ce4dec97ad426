// The command-line values that the command parses itself.
#include <gtest/gtest.h>

#include <stdexcept>

#include "cli/clean_options.h"

namespace zelkor {
namespace {

// A range is FIRST:LAST with both ends included, so "3:3" is one frame. A missing first means 0,
// and a missing last stays nullopt, not a number.
TEST(CleanOptionsTest, FrameRanges) {
  struct Case {
    const char* text;
    int64_t first;
    std::optional<int64_t> last;
  } cases[] = {{"0:99", 0, 99}, {"100:199", 100, 199}, {"5:", 5, std::nullopt}, {":7", 0, 7}, {"3:3", 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const FrameRange r = ParseFrameRange(c.text);
    EXPECT_EQ(r.first, c.first);
    EXPECT_EQ(r.last, c.last);
  }
  // The colon is required, the ends may not be reversed, and 99999999999 is refused although it
  // would fit the int64_t compared above.
  for (const char* bad : {"", "5", "9:3", "a:b", "-1:4", "1:2:3", "1:99999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseFrameRange(bad), std::invalid_argument);
  }
}

TEST(CleanOptionsTest, SnapshotsAndFilterArguments) {
  // Only the first colon separates frame from path, so "12:dir/a:b.png" keeps the colon in its
  // path.
  const PngSnapshot s = ParsePngSnapshot("12:dir/a:b.png");
  EXPECT_EQ(s.frame, 12);
  EXPECT_EQ(s.path, "dir/a:b.png");
  for (const char* bad : {"12", "12:", ":a.png", "x:a.png"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParsePngSnapshot(bad), std::invalid_argument);
  }
  // The name keeps its case and the value stays text. An empty value is accepted, while an empty
  // name or a missing '=' throws.
  EXPECT_EQ(ParseFilterArgument("FX=12.5"), (std::pair<std::string, std::string>{"FX", "12.5"}));
  EXPECT_EQ(ParseFilterArgument("fy="), (std::pair<std::string, std::string>{"fy", ""}));
  EXPECT_THROW(ParseFilterArgument("=3"), std::invalid_argument);
  EXPECT_THROW(ParseFilterArgument("fx"), std::invalid_argument);
}

// The command's options name planes by letter, and by number where they always did.
TEST(CleanOptionsTest, PlanesAreNamedByLetterOrNumber) {
  const struct {
    const char* text;
    int plane;
  } taken[] = {{"y", 0}, {"Y", 0}, {"u", 1}, {"U", 1}, {"v", 2}, {"V", 2}, {"0", 0}, {"1", 1}, {"2", 2}};
  for (const auto& c : taken) EXPECT_EQ(ParseCommandPlane("--plane", c.text), c.plane) << c.text;
  for (const char* bad : {"3", "-1", "w", "", "yu", " y", "1.0", "all"}) {
    SCOPED_TRACE(bad);
    try {
      ParseCommandPlane("--plane", bad);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      // The whole message is compared, so it must name the option and repeat the refused text
      // unchanged, even when that is empty.
      EXPECT_EQ(std::string(e.what()), "--plane " + std::string(bad) + ": not y, u or v (or 0, 1, 2)");
    }
  }
}

}  // namespace
}  // namespace zelkor
