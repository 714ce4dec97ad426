// The creation function: argument binding with its defaults, and construction failures
// as the script author reads them. Binding is checked directly (the frame server's strict
// binder never hands over short arrays or values of the wrong kind) and through the
// loaded plug-in.
#include "plugin/create_zelkor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frameserver/signature.h"
#include "plugin_test_support.h"
#include "tests/support/comma_locale.h"

namespace zelkor {
namespace {

using test_support::LoadedPlugin;
using test_support::MakeInfo;

// Compares the settings one by one, so a failure names the setting and the trace gives the peak,
// counted from 1. Exact comparison works because the tests choose numbers that floats hold without
// rounding, such as 21.25 or -12.75.
void ExpectSettings(const FilterSettings& actual, const FilterSettings& expected) {
  for (int k = 0; k < kPeakCount; ++k) {
    SCOPED_TRACE("peak " + std::to_string(k + 1));
    EXPECT_EQ(actual.peaks[k].fx, expected.peaks[k].fx);
    EXPECT_EQ(actual.peaks[k].fy, expected.peaks[k].fy);
    EXPECT_EQ(actual.peaks[k].dx, expected.peaks[k].dx);
    EXPECT_EQ(actual.peaks[k].dy, expected.peaks[k].dy);
    EXPECT_EQ(actual.peaks[k].sharp, expected.peaks[k].sharp);
  }
  EXPECT_EQ(actual.cutx, expected.cutx);
  EXPECT_EQ(actual.cuty, expected.cuty);
  EXPECT_EQ(actual.plane, expected.plane);
  EXPECT_EQ(actual.show, expected.show);
  EXPECT_EQ(actual.info, expected.info);
  EXPECT_EQ(actual.measure, expected.measure);
}

// Each peak row holds fx, fy, dx, dy and sharp. Only the first peak has frequencies other than
// zero; the last two values are info off and measure on.
const FilterSettings kDefaults = {{{10.0f, -10.0f, 1.5f, 2.0f, 50.0f},
                                   {0.0f, 0.0f, 1.5f, 2.0f, 50.0f},
                                   {0.0f, 0.0f, 1.5f, 2.0f, 50.0f},
                                   {0.0f, 0.0f, 1.5f, 2.0f, 50.0f}},
                                  0.0f,
                                  0.0f,
                                  0,
                                  ShowMode::Cleaned,
                                  false,
                                  true};

TEST(BindSettings, EachIndexFillsItsSetting) {
  // Index 0 is the clip, left undefined here; after it come 4 * 5 peak values, CUTX, CUTY, PLANE,
  // SHOW, INFO and MEASURE, 27 entries in all.
  std::vector<AVSValue> args(27);
  // Each float is its own index plus a quarter, so two swapped settings cannot go unnoticed.
  for (int i = 1; i <= 22; ++i) args[i] = AVSValue(static_cast<float>(i) + 0.25f);
  args[23] = AVSValue(2);
  args[24] = AVSValue(7);
  args[25] = AVSValue(true);
  args[26] = AVSValue(false);
  FilterSettings expected{};
  for (int k = 0; k < kPeakCount; ++k) {
    // For k = 2 this is 11.25, the value put at index 11 for FX3, and SHARP3 follows as 15.25 from
    // index 15.
    const float first = 5.0f * k + 1.25f;  // FXk sits at index 5k + 1
    expected.peaks[k] = {first, first + 1, first + 2, first + 3, first + 4};
  }
  expected.cutx = 21.25f;
  expected.cuty = 22.25f;
  expected.plane = 2;
  expected.show = ShowModeOf(7);
  // INFO and MEASURE get the opposite of their defaults, so a value that was ignored would show.
  expected.info = true;
  expected.measure = false;
  ExpectSettings(BindSettings(AVSValue(args.data(), 27)), expected);
}

TEST(BindSettings, OmittedOrWrongKindValuesGiveDefaults) {
  const AVSValue clipOnly[1] = {AVSValue()};
  ExpectSettings(BindSettings(AVSValue(clipOnly, 1)), kDefaults);
  // A count of 0 leaves out even the clip, and binding must still give the defaults.
  ExpectSettings(BindSettings(AVSValue(clipOnly, 0)), kDefaults);

  // A short array: FX and FY given, everything past them omitted; an int counts as float.
  const AVSValue shortArgs[3] = {AVSValue(), AVSValue(20), AVSValue(-30.5f)};
  FilterSettings shortExpected = kDefaults;
  shortExpected.peaks[0].fx = 20.0f;
  shortExpected.peaks[0].fy = -30.5f;
  ExpectSettings(BindSettings(AVSValue(shortArgs, 3)), shortExpected);

  // Only an int binds an int, only a bool a bool, only numbers a float.
  std::vector<AVSValue> wrong(27);
  // Each wrong value would change a setting if it were converted: "20" would make FX 20 rather
  // than 10, and the 0 at index 26 would turn MEASURE off.
  wrong[1] = AVSValue("20");
  wrong[5] = AVSValue(true);
  wrong[23] = AVSValue(1.0f);
  wrong[24] = AVSValue(true);
  wrong[25] = AVSValue(1);
  wrong[26] = AVSValue(0);
  ExpectSettings(BindSettings(AVSValue(wrong.data(), 27)), kDefaults);
}

// A host that sets a locale with a decimal comma (a GUI, a media application) must still
// read FX=0.5 as a half: the binder reads script numbers in the "C" locale's way.
TEST(BindSettings, DecimalsBindTheSameUnderADecimalCommaLocale) {
  const test_support::CommaNumericLocale comma;
  if (comma.Name().empty())
    GTEST_SKIP() << "no locale with a decimal comma is installed (scripts/install-deps makes de_DE.UTF-8)";
  // Proves that the locale is really in force: strtod then reads the 0 and stops at the point.
  // Without this the test could pass under a locale with a decimal point and show nothing.
  ASSERT_EQ(std::strtod("0.5", nullptr), 0.0)
      << "the locale " << comma.Name() << " should stop strtod at the point";

  // Must outlive every holder of the probe clip, whose destructor writes to it, so it is declared
  // first.
  test_support::ProbeRecord record;
  const AVSValue clip(PClip(new test_support::ProbeClip(MakeInfo(CS_YV12, 32, 16), &record)));
  // Parsing the text from SpectralSignature ties the binder's argument positions to the indices
  // BindSettings reads, so the two are tested together.
  const Signature signature = Signature::Parse("Zelkor", SpectralSignature());
  ArgumentBinder binder("Zelkor", signature);
  // Names match whatever their case, and "1e1" must come out as 10 for the second peak.
  const std::vector<AVSValue> args =
      binder.Bind({clip}, {{"fx", "0.5"}, {"FY", "-12.75"}, {"sharp2", "1e1"}, {"CUTX", "2.5"}});
  FilterSettings expected = kDefaults;
  expected.peaks[0].fx = 0.5f;
  expected.peaks[0].fy = -12.75f;
  expected.peaks[1].sharp = 10.0f;
  expected.cutx = 2.5f;
  ExpectSettings(BindSettings(AVSValue(args.data(), static_cast<int>(args.size()))), expected);
  try {
    binder.Bind({clip}, {{"fx", "0,5"}});
    ADD_FAILURE() << "a decimal comma was accepted";
  } catch (const ScriptError& error) {
    // The message gives the name as FX although the call wrote fx.
    EXPECT_STREQ(error.what(), "Zelkor: argument FX expects a float, got \"0,5\"");
  }
}

TEST(CreateZelkorDirect, RefusesAnArgumentArrayWithoutAClip) {
  ScriptEnvironment env;
  const AVSValue args[1] = {AVSValue(5)};
  try {
    CreateZelkor(AVSValue(args, 1), nullptr, &env);
    FAIL() << "no error raised";
  } catch (const ScriptError& error) {
    EXPECT_STREQ(error.what(), "Zelkor: the first argument must be a clip");
  }
}

using ZelkorCall = LoadedPlugin;

// Luma with noise and a strong cosine in column `column`, row 61 (vertical frequency -3)
// of the 64 x 64 spectrum. Column 3 lies in the default window (columns 2..3, rows
// 60..61), column 7 in the window of FX=20 (columns 6..7) and outside the default one.
struct InterferenceFrame {
  // Noise alone: what a perfect cleaning of source would give back.
  FrameBytes clean;
  FrameBytes source;
};

InterferenceFrame MakeInterference(int column) {
  InterferenceFrame f;
  f.clean = test_support::NoisyYV12(64, 64, 11);
  f.source = f.clean;
  // Only luma changes, so chroma is the same in both frames. The noise spans 118 to 138 and the
  // cosine moves it by at most 40, giving 78 to 178, so no sample is clipped, which would add
  // further peaks to the spectrum.
  test_support::AddCosine(f.source.y, 0, 1, 64, 64, 64, column, -3, 40.0);
  return f;
}

const VideoInfo kYV12_64 = MakeInfo(CS_YV12, 64, 64);

TEST_F(ZelkorCall, ClipAloneCleansOnlyTheDefaultWindowOfTheLuma) {
  const InterferenceFrame inside = MakeInterference(3);
  // The filter clip is a temporary that is gone by the end of the statement; just the bytes are
  // kept, so no clip outlives the fixture's plug-in.
  const FrameBytes cleaned = Frame(Zelkor(MakeMemoryClip(kYV12_64, {inside.source}), {}));
  // A cosine of amplitude 40 over whole periods adds a mean squared error of about 40 * 40 / 2 =
  // 800, so the cleaned luma must come within about 80 of the noise alone.
  EXPECT_LT(test_support::MeanSquaredError(cleaned.y, inside.clean.y),
            test_support::MeanSquaredError(inside.source.y, inside.clean.y) / 10);
  EXPECT_EQ(cleaned.u, inside.source.u);
  EXPECT_EQ(cleaned.v, inside.source.v);

  // Peaks 2 to 4 inactive, no cut, no report: a peak elsewhere leaves every byte alone.
  const InterferenceFrame outside = MakeInterference(7);
  const FrameBytes kept = Frame(Zelkor(MakeMemoryClip(kYV12_64, {outside.source}), {}));
  EXPECT_EQ(kept.y, outside.source.y);
  EXPECT_EQ(kept.u, outside.source.u);
  EXPECT_EQ(kept.v, outside.source.v);
}

TEST_F(ZelkorCall, ClipAloneMatchesEveryDefaultGivenExplicitly) {
  // The report is on in both calls so that both plan by estimate and match byte for byte.
  const InterferenceFrame f = MakeInterference(3);
  const PClip source = MakeMemoryClip(kYV12_64, {f.source});
  const FrameBytes implicit = Frame(Zelkor(source, {{"INFO", "true"}}));
  const FrameBytes explicitDefaults = Frame(
      Zelkor(source, {{"FX", "10"},       {"FY", "-10"}, {"DX", "1.5"},  {"DY", "2"},   {"SHARP", "50"},
                      {"FX2", "0"},       {"FY2", "0"},  {"DX2", "1.5"}, {"DY2", "2"},  {"SHARP2", "50"},
                      {"FX3", "0"},       {"FY3", "0"},  {"DX3", "1.5"}, {"DY3", "2"},  {"SHARP3", "50"},
                      {"FX4", "0"},       {"FY4", "0"},  {"DX4", "1.5"}, {"DY4", "2"},  {"SHARP4", "50"},
                      {"CUTX", "0"},      {"CUTY", "0"}, {"PLANE", "0"}, {"SHOW", "0"}, {"INFO", "true"},
                      {"MEASURE", "true"}}));
  // Without this the comparisons below would also hold for a filter that did nothing.
  EXPECT_NE(implicit.y, f.source.y);
  EXPECT_EQ(implicit.y, explicitDefaults.y);
  EXPECT_EQ(implicit.u, explicitDefaults.u);
  EXPECT_EQ(implicit.v, explicitDefaults.v);
}

TEST_F(ZelkorCall, IntForFloatBindsTheSameValue) {
  // Column 7 is outside the default window, so an FX that was dropped and fell back to 10 would
  // leave the luma as it was. The three calls below differ only in how the values are handed over:
  // FX as a float, an int or script text.
  const InterferenceFrame f = MakeInterference(7);
  const PClip source = MakeMemoryClip(kYV12_64, {f.source});
  const AVSValue clip(source);
  const FrameBytes asFloat = Frame(
      env.InvokeValues("Zelkor", {clip}, {{"FX", AVSValue(20.0f)}, {"MEASURE", AVSValue(false)}}).AsClip());
  const FrameBytes asInt = Frame(
      env.InvokeValues("Zelkor", {clip}, {{"FX", AVSValue(20)}, {"MEASURE", AVSValue(false)}}).AsClip());
  const FrameBytes asText = Frame(Zelkor(source, {{"FX", "20"}, {"MEASURE", "false"}}));
  EXPECT_NE(asFloat.y, f.source.y) << "FX=20 should clean the peak in its window";
  EXPECT_EQ(asInt.y, asFloat.y);
  EXPECT_EQ(asText.y, asFloat.y);
}

TEST_F(ZelkorCall, InvalidSettingsFailWithTheirMessageAndLeaveNoFilter) {
  const std::string fx = "Zelkor: fx,fx2,fx3,fx4 must be from 0.0 to 100.0% !";
  const std::string fy = "Zelkor: fy,fy2,fy3,f4 must be from -100.0 to 100.0% !";
  struct Case {
    int pixelType;
    std::vector<NamedText> named;
    std::string message;
  };
  // The rows also fix the order of the checks. FY2=150 with DX=60 must report fy, so frequencies
  // are checked before widths; FX=200 on CS_BGR32 must report fx, so that range comes before the
  // video format. "nan" needs care because ordered comparisons with NaN are false: a check that
  // only asks whether a value is below 0 or above 100 would let it through.
  const Case cases[] = {
      {CS_YV12, {{"FX", "100.5"}}, fx},
      {CS_YV12, {{"FX3", "-0.5"}}, fx},
      {CS_YV12, {{"FX", "nan"}}, fx},
      {CS_YV12, {{"FY4", "-100.5"}}, fy},
      {CS_YV12, {{"FY2", "150"}, {"DX", "60"}}, fy},
      {CS_YV12, {{"CUTX", "300.5"}}, "Zelkor: cutx must be from 0.0 to 300.0% !"},
      {CS_YV12, {{"CUTY", "-1"}}, "Zelkor: cuty must be from 0.0 to 300.0% !"},
      {CS_YV12, {{"DX2", "50.5"}}, "Zelkor: dx,dx2,dx3,dx4 must be from 0.0 to 50.0% !"},
      {CS_YV12, {{"DY4", "51"}}, "Zelkor: dy,dy2,dy3,dy4 must be from 0.0 to 50.0% !"},
      {CS_YV12, {{"PLANE", "3"}}, "Zelkor: plane must be 0,1,2"},
      {CS_I420, {{"PLANE", "-1"}}, "Zelkor: plane must be 0,1,2"},
      {CS_YUY2, {{"PLANE", "3"}}, "Zelkor: plane must be 0(for Y),1(for U) or 2(for V)"},
      {CS_BGR32, {}, "Zelkor: video must be YV12 or YUY2"},
      {CS_BGR32, {{"PLANE", "1"}}, "Zelkor: video must be YV12 or YUY2"},
      {CS_BGR32, {{"FX", "200"}}, fx},
      // The frame server's own planar types are not for the plug-in, whatever the depth.
      {SampledPlanarType(CS_SAMPLING_422, 8), {}, "Zelkor: video must be YV12 or YUY2"},
      {SampledPlanarType(CS_SAMPLING_420, 10), {}, "Zelkor: video must be YV12 or YUY2"},
      {SampledPlanarType(CS_SAMPLING_422, 16), {{"PLANE", "1"}}, "Zelkor: video must be YV12 or YUY2"},
      {SampledPlanarType(CS_SAMPLING_444, 8), {}, "Zelkor: video must be YV12 or YUY2"},
      {SampledPlanarType(CS_SAMPLING_411, 8), {}, "Zelkor: video must be YV12 or YUY2"},
      {SampledPlanarType(CS_SAMPLING_MONO, 12), {}, "Zelkor: video must be YV12 or YUY2"},
  };
  for (const Case& c : cases) {
    std::string label = std::to_string(c.pixelType);
    for (const NamedText& n : c.named) label += " " + n.first + "=" + n.second;
    SCOPED_TRACE(label);
    test_support::ProbeRecord record;
    {
      PClip source(new test_support::ProbeClip(MakeInfo(c.pixelType, 32, 16), &record));
      std::vector<NamedText> named = c.named;
      named.push_back({"MEASURE", "false"});
      try {
        Zelkor(source, named);
        ADD_FAILURE() << "the call was accepted";
      } catch (const ScriptError& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
      }
      // The exception has unwound the call, so the local variable must hold the one remaining
      // reference.
      EXPECT_EQ(source->RefCount(), 1) << "a reference to the source was kept";
      // The record starts at -1, and a filter that sent cache hints to its source would have
      // replaced that value.
      EXPECT_EQ(record.cacheHints, -1) << "construction went past validation";
    }
    // Leaving the block dropped the last reference; a leaked one would keep the clip alive and
    // this flag false.
    EXPECT_TRUE(record.destroyed);
  }
}

}  // namespace
}  // namespace zelkor
