// zelkor subtract on ffmpeg's synthetic test cards at 720p and 1080p, standing and panned
// at a fraction of a sample a frame: a clean card keeps every byte. A card's checkerboard,
// its bars and its shading are picture; the checkerboard's peaks, mirrored about an axis
// and with their odd harmonics over the same part of the picture, are one object's
// pattern, not a wave in a region.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/command_runner.h"
#include "tests/cli/wave_clips.h"

namespace zelkor {
namespace {

using test_support::ReadFileBytes;
using test_support::RunShell;

// Enough frames for the search's span around each frame, few enough to stay quick.
constexpr int kFrames = 16;

struct Card {
  const char* name;
  const char* graph;  // SIZE stands for the frame size, W and H for its sides
};

// A panned card: drawn larger and cropped along a slow diagonal at sub-sample steps
// (scaled down after the crop), as a camera would show it.
const Card kCards[] = {
    {"testsrc2", "testsrc2=size=SIZE:rate=25"},
    {"testsrc2 panned", "testsrc2=size=2WxH2:rate=25,crop=w=W2:h=H2:x='4+1.3*n':y='3+0.7*n',scale=SIZE"},
    {"smptehdbars", "smptehdbars=size=SIZE:rate=25"},
    {"smptehdbars panned", "smptehdbars=size=2WxH2:rate=25,crop=w=W2:h=H2:x='6+1.7*n':y=2,scale=SIZE"},
    {"rgbtestsrc", "rgbtestsrc=size=SIZE:rate=25"},
    {"yuvtestsrc", "yuvtestsrc=size=SIZE:rate=25"},
};

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// The graph at width x height; a panned card is drawn 1.25 times larger, then cropped to
// 1.2 times the frame and scaled down to it, so that every frame moves by a fraction.
std::string GraphAt(const Card& card, int width, int height) {
  const auto even = [](double v) { return std::to_string(2 * static_cast<int>(v / 2)); };
  std::string g = card.graph;
  g = Replace(g, "2WxH2", even(1.25 * width) + "x" + even(1.25 * height));
  g = Replace(g, "W2", even(1.2 * width));
  g = Replace(g, "H2", even(1.2 * height));
  return Replace(g, "SIZE", std::to_string(width) + "x" + std::to_string(height));
}

void ExpectCardsKeptAt(int width, int height) {
  if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  test_support::TempDir scratch;
  for (const Card& card : kCards) {
    SCOPED_TRACE(std::string(card.name) + " at " + std::to_string(width) + "x" + std::to_string(height));
    const std::string clean = scratch.File("card.y4m"), out = scratch.File("out.y4m");
    ASSERT_TRUE(test_support::MakeLavfiClip(GraphAt(card, width, height), "yuv420p", kFrames, clean));
    const std::string log = scratch.File("log.jsonl");
    const auto r = RunShell(
        std::string(ZELKOR_COMMAND) + " subtract --no-progress -j 3 --log " + log + " " + clean + " " + out,
        scratch.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadFileBytes(out) == ReadFileBytes(clean)) << r.err;
    // The checkerboard's peaks are offered and left, and --log says why.
    if (card.graph == kCards[0].graph) {
      EXPECT_NE(ReadFileBytes(log).find("\"reason\":\"an object's pattern, left as picture\""),
                std::string::npos);
    }
  }
}

TEST(SubtractTestCards, KeepEveryByteAt720p) { ExpectCardsKeptAt(1280, 720); }

TEST(SubtractTestCards, KeepEveryByteAt1080p) { ExpectCardsKeptAt(1920, 1080); }

}  // namespace
}  // namespace zelkor
