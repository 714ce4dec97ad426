// zelkor subtract on ffmpeg's synthetic test cards at 720p and 1080p, standing and panned
// at a fraction of a sample a frame, and on a grille over part of a still picture: a clean
// picture keeps every byte. A card's checkerboard, its bars and its shading are picture;
// the checkerboard's peaks, mirrored about an axis and with their odd harmonics over the
// same part of the picture, and the grille's bars with their harmonic, are one object's
// pattern, not a wave in a region (in chroma too, where the harmonic lies beyond the plane).
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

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
    // A grille of dark bars every 8 samples over part of a still picture, locked off: in
    // luma its fundamental and third harmonic, in chroma (at half the width) the
    // fundamental alone.
    {"a grille over a picture",
     "mandelbrot=size=SIZE:rate=25:start_scale=0.3:end_scale=0.3,format=yuv420p,"
     "geq=lum='if(between(X,W/4,0.65*W)*between(Y,H/4,0.65*H)*lt(mod(X,8),4),40,lum(X,Y))'"
     ":cb='if(between(X,W/4,0.65*W)*between(Y,H/4,0.65*H)*lt(mod(X,4),2),128,cb(X,Y))'"
     ":cr='if(between(X,W/4,0.65*W)*between(Y,H/4,0.65*H)*lt(mod(X,4),2),128,cr(X,Y))',"
     "gblur=sigma=0.6,noise=alls=4:allf=t"},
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

struct CardAt {
  const Card* card;
  int width, height;
};

void PrintTo(const CardAt& c, std::ostream* os) { *os << c.card->name << " at " << c.width << "x" << c.height; }

class SubtractTestCards : public ::testing::TestWithParam<CardAt> {};

TEST_P(SubtractTestCards, KeepEveryByte) {
  if (!test_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const Card& card = *GetParam().card;
  test_support::TempDir scratch;
  const std::string clean = scratch.File("card.y4m"), out = scratch.File("out.y4m");
  ASSERT_TRUE(
      test_support::MakeLavfiClip(GraphAt(card, GetParam().width, GetParam().height), "yuv420p", kFrames, clean));
  const std::string log = scratch.File("log.jsonl");
  const auto r = RunShell(
      std::string(ZELKOR_COMMAND) + " subtract --no-progress -j 3 --log " + log + " " + clean + " " + out,
      scratch.Path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadFileBytes(out) == ReadFileBytes(clean)) << r.err;
  // The checkerboard's peaks are offered and left, and --log says why.
  if (&card == &kCards[0]) {
    EXPECT_NE(ReadFileBytes(log).find("\"reason\":\"an object's pattern, left as picture\""), std::string::npos);
  }
}

std::vector<CardAt> AllCards() {
  std::vector<CardAt> all;
  for (const auto& size : {std::make_pair(1280, 720), std::make_pair(1920, 1080)})
    for (const Card& card : kCards) all.push_back(CardAt{&card, size.first, size.second});
  return all;
}

INSTANTIATE_TEST_SUITE_P(AtHd, SubtractTestCards, ::testing::ValuesIn(AllCards()),
                         [](const ::testing::TestParamInfo<CardAt>& info) {
                           std::string name = std::string(info.param.card->name) + "_" +
                                              std::to_string(info.param.height) + "p";
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace zelkor
