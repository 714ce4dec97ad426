// Defaults, the activity rule, validation order and messages, and the plane geometry.
#include "filters/spectral/settings.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <utility>

namespace zelkor {
namespace {

// The value does not fit a signed int, so it is written unsigned and cast; the resulting pixel
// type is negative.
constexpr int kYV12 = static_cast<int>(0xA0000008u);
constexpr int kI420 = static_cast<int>(0xA0000010u);
// This value and kYV12 combined by a bitwise or give exactly kBothBits, so that constant satisfies
// the tests for both formats.
constexpr int kYUY2 = 0x60000004;
constexpr int kRGB24 = 0x50000001;
// Carries both the YV12 and the YUY2 bits: the planar test must win.
constexpr int kBothBits = static_cast<int>(0xE000000Cu);

// The texts are compared character by character, so a change of wording in the filter has to be
// repeated here. One text serves the same field of all four peaks and does not tell which peak was
// out of range.
const char* const kFxMessage = "Zelkor: fx,fx2,fx3,fx4 must be from 0.0 to 100.0% !";
const char* const kFyMessage = "Zelkor: fy,fy2,fy3,f4 must be from -100.0 to 100.0% !";
const char* const kCutxMessage = "Zelkor: cutx must be from 0.0 to 300.0% !";
const char* const kCutyMessage = "Zelkor: cuty must be from 0.0 to 300.0% !";
const char* const kDxMessage = "Zelkor: dx,dx2,dx3,dx4 must be from 0.0 to 50.0% !";
const char* const kDyMessage = "Zelkor: dy,dy2,dy3,dy4 must be from 0.0 to 50.0% !";
// The refusal of a plane number has two wordings, and the pixel format decides which one is
// returned.
const char* const kPlanarPlaneMessage = "Zelkor: plane must be 0,1,2";
const char* const kYUY2PlaneMessage = "Zelkor: plane must be 0(for Y),1(for U) or 2(for V)";
const char* const kFormatMessage = "Zelkor: video must be YV12 or YUY2";

// Every ordered comparison with NaN is false, so a check written as "below the minimum or above
// the maximum" would let it through. The NaN cases below require it to be refused.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(DefaultSettings, MatchTheDocumentedDefaults) {
  const FilterSettings s = DefaultSettings();
  EXPECT_EQ(s.peaks[0].fx, 10.0f);
  EXPECT_EQ(s.peaks[0].fy, -10.0f);
  EXPECT_EQ(s.peaks[0].dx, 1.5f);
  EXPECT_EQ(s.peaks[0].dy, 2.0f);
  EXPECT_EQ(s.peaks[0].sharp, 50.0f);
  // Peaks 2 to 4 differ from peak 1 only in fx and fy, which are both 0; that alone makes them
  // inactive.
  for (int k = 1; k < kPeakCount; ++k) {
    SCOPED_TRACE(k + 1);
    EXPECT_EQ(s.peaks[k].fx, 0.0f);
    EXPECT_EQ(s.peaks[k].fy, 0.0f);
    EXPECT_EQ(s.peaks[k].dx, 1.5f);
    EXPECT_EQ(s.peaks[k].dy, 2.0f);
    EXPECT_EQ(s.peaks[k].sharp, 50.0f);
  }
  EXPECT_EQ(s.cutx, 0.0f);
  EXPECT_EQ(s.cuty, 0.0f);
  EXPECT_EQ(s.plane, 0);
  EXPECT_EQ(s.show, ShowMode::Cleaned);
  EXPECT_FALSE(s.info);
  EXPECT_TRUE(s.measure);
  // Only peak 1 takes part with the defaults.
  EXPECT_TRUE(IsActive(s.peaks[0]));
  for (int k = 1; k < kPeakCount; ++k) EXPECT_FALSE(IsActive(s.peaks[k])) << k + 1;
}

// Only 0 cleans and only 2 averages; every other value displays the frame's own spectrum.
TEST(ShowModeOf, ZeroCleansTwoAveragesAnyOtherDisplaysTheFrame) {
  // clang-format off
  const std::pair<int, ShowMode> cases[] = {
      {0, ShowMode::Cleaned},        {1, ShowMode::FrameSpectrum}, {2, ShowMode::AveragedSpectrum},
      {3, ShowMode::FrameSpectrum},  {-1, ShowMode::FrameSpectrum}, {-2, ShowMode::FrameSpectrum},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(ShowModeOf(c.first), c.second);
  }
}

// The table fits the rule fx > 0 || fy != 0. Negative zero equals zero, so it does not activate a
// peak. NaN counts as different from zero but not as greater than zero, so it activates a peak as
// fy and not as fx.
TEST(IsActive, NeedsPositiveFxOrNonZeroFy) {
  struct Case {
    float fx, fy;
    bool active;
    // clang-format off
  } cases[] = {
      {0.0f, 0.0f, false},   {0.0f, -0.0f, false}, {1e-6f, 0.0f, true},
      {0.0f, -0.5f, true},   {0.0f, 0.5f, true},   {0.0f, kNaN, true},
      {kNaN, 0.0f, false},   {100.0f, 100.0f, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fx " << c.fx << " fy " << c.fy);
    EXPECT_EQ(IsActive(PeakSpec{c.fx, c.fy, 1.5f, 2.0f, 50.0f}), c.active);
  }
}

struct ValidationCase {
  const char* name;
  std::function<void(FilterSettings&)> edit;
  int width, height, pixelType;
  // With a message set, the geometry of the case is not compared and stays {}.
  const char* message;  // nullptr: passes with the geometry below
  PlaneGeometry geometry;
};

// Used where the size or the pixel format alone makes the case, with the default settings left as
// they are.
void Keep(FilterSettings&) {}

// Planar chroma halves both sides and YUY2 chroma halves the width alone, each rounding down: 7 x
// 5 in YV12 gives 3 x 2, and 7 x 3 in YUY2 gives 3 x 3. The half-spectrum width follows as nx / 2
// + 1, which is 2 for both.
TEST(ValidateSettings, FirstFailingCheckDecidesOrYieldsTheGeometry) {
  // clang-format off
  const ValidationCase cases[] = {
      // Geometry.
      {"YV12 luma", Keep, 640, 480, kYV12, nullptr, {640, 480, 321}},
      {"YV12 U", [](FilterSettings& s) { s.plane = 1; }, 640, 480, kYV12, nullptr, {320, 240, 161}},
      {"I420 V", [](FilterSettings& s) { s.plane = 2; }, 640, 480, kI420, nullptr, {320, 240, 161}},
      {"YUY2 luma", Keep, 720, 576, kYUY2, nullptr, {720, 576, 361}},
      {"YUY2 U", [](FilterSettings& s) { s.plane = 1; }, 720, 576, kYUY2, nullptr, {360, 576, 181}},
      {"YUY2 V", [](FilterSettings& s) { s.plane = 2; }, 720, 576, kYUY2, nullptr, {360, 576, 181}},
      {"width 7", Keep, 7, 4, kYV12, nullptr, {7, 4, 4}},
      {"width 7 chroma", [](FilterSettings& s) { s.plane = 1; }, 7, 5, kYV12, nullptr, {3, 2, 2}},
      {"odd YUY2 chroma", [](FilterSettings& s) { s.plane = 2; }, 7, 3, kYUY2, nullptr, {3, 3, 2}},
      // Both bounds are valid; sharp and show are not checked.
      {"bounds",
       [](FilterSettings& s) {
         // The limits are spread over different peaks, so a comparison that excluded its bound for
         // one of these fields would fail this case.
         s.peaks[0].fx = 100.0f;
         s.peaks[1].fx = 0.0f;
         s.peaks[0].fy = 100.0f;
         s.peaks[3].fy = -100.0f;
         s.peaks[2].dx = 50.0f;
         s.peaks[1].dx = 0.0f;
         s.peaks[1].dy = 50.0f;
         s.peaks[3].dy = 0.0f;
         s.cutx = 300.0f;
         s.cuty = 0.0f;
       },
       64, 48, kYV12, nullptr, {64, 48, 33}},
      {"free sharp and show",
       [](FilterSettings& s) {
         s.peaks[0].sharp = -5.0f;
         s.peaks[1].sharp = kNaN;
         s.show = ShowModeOf(5);
       },
       64, 48, kYUY2, nullptr, {64, 48, 33}},
      // Ranges, each with its own message.
      {"fx2 above", [](FilterSettings& s) { s.peaks[1].fx = 100.5f; }, 64, 48, kYV12, kFxMessage, {}},
      {"fx below", [](FilterSettings& s) { s.peaks[0].fx = -0.001f; }, 64, 48, kYV12, kFxMessage, {}},
      {"fx4 infinite", [](FilterSettings& s) { s.peaks[3].fx = kInf; }, 64, 48, kYV12, kFxMessage, {}},
      {"fy3 below", [](FilterSettings& s) { s.peaks[2].fy = -100.01f; }, 64, 48, kYV12, kFyMessage, {}},
      {"fy4 above", [](FilterSettings& s) { s.peaks[3].fy = 100.5f; }, 64, 48, kYV12, kFyMessage, {}},
      {"cutx above", [](FilterSettings& s) { s.cutx = 300.5f; }, 64, 48, kYV12, kCutxMessage, {}},
      {"cutx below", [](FilterSettings& s) { s.cutx = -1.0f; }, 64, 48, kYV12, kCutxMessage, {}},
      {"cuty above", [](FilterSettings& s) { s.cuty = 301.0f; }, 64, 48, kYV12, kCutyMessage, {}},
      {"dx4 above", [](FilterSettings& s) { s.peaks[3].dx = 50.001f; }, 64, 48, kYV12, kDxMessage, {}},
      {"dx below", [](FilterSettings& s) { s.peaks[0].dx = -0.5f; }, 64, 48, kYV12, kDxMessage, {}},
      {"dy3 above", [](FilterSettings& s) { s.peaks[2].dy = 51.0f; }, 64, 48, kYV12, kDyMessage, {}},
      {"dy2 below", [](FilterSettings& s) { s.peaks[1].dy = -0.1f; }, 64, 48, kYV12, kDyMessage, {}},
      // Order: fx, fy, cutx, cuty, dx, dy, then format and plane.
      {"fy before dx",
       [](FilterSettings& s) {
         // Peak 2 has the bad fy and peak 1 the bad dx. Checking peak by peak would report dx
         // first; the expected fy message shows that one field is checked over all peaks before
         // the next field begins.
         s.peaks[1].fy = 150.0f;
         s.peaks[0].dx = 60.0f;
       },
       64, 48, kYV12, kFyMessage, {}},
      {"fx before format", [](FilterSettings& s) { s.peaks[0].fx = 200.0f; }, 64, 48, kRGB24,
       kFxMessage, {}},
      {"fx4 before fy",
       [](FilterSettings& s) {
         // The same rule from the other side: the bad fx of the last peak outranks the bad fy of
         // the first.
         s.peaks[0].fy = 101.0f;
         s.peaks[3].fx = 101.0f;
       },
       64, 48, kYV12, kFxMessage, {}},
      {"cutx before cuty",
       [](FilterSettings& s) {
         s.cutx = 400.0f;
         s.cuty = 400.0f;
       },
       64, 48, kYV12, kCutxMessage, {}},
      {"cuty before dx",
       [](FilterSettings& s) {
         s.cuty = -2.0f;
         s.peaks[0].dx = 51.0f;
       },
       64, 48, kYV12, kCutyMessage, {}},
      {"dx before dy",
       [](FilterSettings& s) {
         // Again the first peak carries the later field, so dx must be checked for all four peaks
         // before dy is looked at.
         s.peaks[0].dy = 51.0f;
         s.peaks[3].dx = 51.0f;
       },
       64, 48, kYV12, kDxMessage, {}},
      {"dy before plane",
       [](FilterSettings& s) {
         // The plane number is invalid too, but the ranges are checked before the format and the
         // plane, so the dy message wins.
         s.peaks[0].dy = 51.0f;
         s.plane = 3;
       },
       64, 48, kYUY2, kDyMessage, {}},
      // Format and plane.
      {"YUY2 plane 3", [](FilterSettings& s) { s.plane = 3; }, 64, 48, kYUY2, kYUY2PlaneMessage, {}},
      {"YUY2 plane -1", [](FilterSettings& s) { s.plane = -1; }, 64, 48, kYUY2, kYUY2PlaneMessage, {}},
      {"YV12 plane 3", [](FilterSettings& s) { s.plane = 3; }, 64, 48, kYV12, kPlanarPlaneMessage, {}},
      {"I420 plane -1", [](FilterSettings& s) { s.plane = -1; }, 64, 48, kI420, kPlanarPlaneMessage, {}},
      {"planar test first", [](FilterSettings& s) { s.plane = 5; }, 64, 48, kBothBits,
       kPlanarPlaneMessage, {}},
      {"RGB", Keep, 64, 48, kRGB24, kFormatMessage, {}},
      {"RGB plane 7", [](FilterSettings& s) { s.plane = 7; }, 64, 48, kRGB24, kFormatMessage, {}},
      {"no format", Keep, 64, 48, 0, kFormatMessage, {}},
      {"planar bit alone", Keep, 64, 48, static_cast<int>(0x80000000u), kFormatMessage, {}},
      // A NaN fails its own range check, in the same order.
      {"NaN fx3", [](FilterSettings& s) { s.peaks[2].fx = kNaN; }, 64, 48, kYV12, kFxMessage, {}},
      {"NaN fy", [](FilterSettings& s) { s.peaks[0].fy = kNaN; }, 64, 48, kYV12, kFyMessage, {}},
      {"NaN cutx", [](FilterSettings& s) { s.cutx = kNaN; }, 64, 48, kYV12, kCutxMessage, {}},
      {"NaN cuty", [](FilterSettings& s) { s.cuty = kNaN; }, 64, 48, kYV12, kCutyMessage, {}},
      {"NaN dx2", [](FilterSettings& s) { s.peaks[1].dx = kNaN; }, 64, 48, kYV12, kDxMessage, {}},
      {"NaN dy4", [](FilterSettings& s) { s.peaks[3].dy = kNaN; }, 64, 48, kYV12, kDyMessage, {}},
      {"NaN dy after bad fx",
       [](FilterSettings& s) {
         // NaN gets no check of its own ahead of the others: the NaN in dy waits its turn, and the
         // ordinary range error in fx is reported.
         s.peaks[0].dy = kNaN;
         s.peaks[0].fx = 200.0f;
       },
       64, 48, kYV12, kFxMessage, {}},
      {"NaN fy before bad cutx",
       [](FilterSettings& s) {
         // Here the NaN belongs to the earlier field, so it is reported in place of the negative
         // cutx.
         s.peaks[1].fy = kNaN;
         s.cutx = -1.0f;
       },
       64, 48, kYV12, kFyMessage, {}},
      {"NaN fx on RGB", [](FilterSettings& s) { s.peaks[0].fx = kNaN; }, 64, 48, kRGB24, kFxMessage, {}},
  };
  // clang-format on
  for (const ValidationCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case edits its own copy of the defaults, so no setting carries over from the case
    // before.
    FilterSettings s = DefaultSettings();
    c.edit(s);
    const ValidationResult r = ValidateSettings(s, c.width, c.height, c.pixelType);
    if (c.message) {
      EXPECT_FALSE(r.ok);
      ASSERT_NE(r.message, nullptr);
      EXPECT_STREQ(r.message, c.message);
    } else {
      // The geometry is compared only after success, so a refused case stops here with the
      // filter's message instead of three misleading size mismatches.
      ASSERT_TRUE(r.ok) << (r.message ? r.message : "");
      EXPECT_EQ(r.geometry.nx, c.geometry.nx);
      EXPECT_EQ(r.geometry.ny, c.geometry.ny);
      EXPECT_EQ(r.geometry.nxc, c.geometry.nxc);
    }
  }
}

// The text contains a single percent sign followed by a space and an exclamation mark. Used as the
// format string itself, printf would take that for a conversion, so the text has to be passed as
// an argument.
TEST(ValidateSettings, MessagesArePlainTextRaisedThroughAFormat) {
  FilterSettings s = DefaultSettings();
  s.peaks[0].fx = 101.0f;
  const ValidationResult r = ValidateSettings(s, 64, 48, kYV12);
  ASSERT_FALSE(r.ok);
  // The plug-in raises the text as the argument of "%s", as the host's error call expects.
  char shown[128];
  // The text is well under 128 characters, so snprintf does not shorten it, and the sign comes out
  // unchanged.
  std::snprintf(shown, sizeof shown, "%s", r.message);
  EXPECT_STREQ(shown, "Zelkor: fx,fx2,fx3,fx4 must be from 0.0 to 100.0% !");
}

// A plane without samples, or one whose nx * ny does not fit a 32-bit int, cannot be
// transformed; it is refused with a message of the filter's own.
TEST(ValidateSettings, RejectsPlanesTheWorkspaceCannotHold) {
  // The pairs sit on both sides of the limit 2147483647: 46340 squared is 2147395600 and passes,
  // 46341 squared is 2147488281 and does not. The product must therefore be judged in a type wider
  // than int. A chroma side of 1 halves to 0 and leaves no samples, while 2 x 2 leaves one.
  struct Case {
    const char* name;
    int plane, width, height, pixelType;
    bool ok;
    // clang-format off
  } cases[] = {
      {"YV12 chroma of width 1", 1, 1, 480, kYV12, false},
      {"YV12 chroma of height 1", 2, 640, 1, kYV12, false},
      {"YUY2 chroma of width 1", 1, 1, 8, kYUY2, false},
      {"width 0", 0, 0, 8, kYUY2, false},
      {"height 0", 0, 8, 0, kYV12, false},
      {"negative width", 0, -4, 8, kYV12, false},
      {"one sample", 0, 1, 1, kYV12, true},
      {"YV12 chroma of one sample", 1, 2, 2, kYV12, true},
      {"nx * ny = 2^31", 0, 65536, 32768, kYUY2, false},
      {"46341 square", 0, 46341, 46341, kYV12, false},
      {"nx * ny = 2^31 - 2", 0, 2, 1073741823, kYUY2, true},
      {"46340 square", 0, 46340, 46340, kYV12, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterSettings s = DefaultSettings();
    s.plane = c.plane;
    const ValidationResult r = ValidateSettings(s, c.width, c.height, c.pixelType);
    EXPECT_EQ(r.ok, c.ok);
    if (!c.ok) {
      ASSERT_NE(r.message, nullptr);
      // rfind with start 0 can match only at the beginning, so this tests the prefix and leaves
      // the rest of the wording free.
      EXPECT_EQ(std::string(r.message).rfind("Zelkor: ", 0), 0u) << r.message;
    }
  }
}

// The measuring planner requires three things together: measure set, info off and the cleaning
// mode. Each later case breaks at least one of them and must fall back to estimating.
TEST(PlannerFlag, MeasuresOnlyForPlainFiltering) {
  struct Case {
    bool measure, info;
    int show;
    unsigned flag;
  } cases[] = {
      {true, false, 0, FFTW_MEASURE},  {false, false, 0, FFTW_ESTIMATE}, {true, true, 0, FFTW_ESTIMATE},
      {true, false, 1, FFTW_ESTIMATE}, {true, false, 2, FFTW_ESTIMATE},  {true, false, -1, FFTW_ESTIMATE},
      {false, true, 3, FFTW_ESTIMATE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "measure " << c.measure << " info " << c.info << " show " << c.show);
    FilterSettings s = DefaultSettings();
    s.measure = c.measure;
    s.info = c.info;
    // The number goes through ShowModeOf, so -1 and 3 end up as the same display mode as 1.
    s.show = ShowModeOf(c.show);
    // FFTW_MEASURE is defined as 0, so its presence cannot be tested with a bit mask; the whole
    // flag value is compared.
    EXPECT_EQ(PlannerFlag(s), c.flag);
  }
}

}  // namespace
}  // namespace zelkor
