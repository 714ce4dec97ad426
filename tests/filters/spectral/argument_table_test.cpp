// The argument table against the texts the filter is known by: the signature, the range
// messages and the argument names are compared with their literal texts, so that a change
// of the table that alters what a script or a user reads fails here.
#include "filters/spectral/argument_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

namespace zelkor {
namespace {

// The messages as written for the host's printf-style error call, "%%" for one percent sign.
std::string AsShown(std::string format) {
  for (size_t at = format.find("%%"); at != std::string::npos; at = format.find("%%", at + 1))
    format.erase(at, 1);
  return format;
}

TEST(ArgumentTable, SignatureIsTheRegisteredTextByteForByte) {
  EXPECT_STREQ(
      SpectralSignature(),
      "c[FX]f[FY]f[DX]f[DY]f[SHARP]f[FX2]f[FY2]f[DX2]f[DY2]f[SHARP2]f[FX3]f[FY3]f[DX3]f[DY3]f[SHARP3]f"
      "[FX4]f[FY4]f[DX4]f[DY4]f[SHARP4]f[CUTX]f[CUTY]f[PLANE]i[SHOW]i[INFO]b[MEASURE]b");
}

TEST(ArgumentTable, RangeMessagesAreTheFiltersTextsInTheirOrder) {
  const struct {
    SettingField field;
    float lo, hi;
    const char* format;
  } expected[kSettingRangeCount] = {
      {SettingField::Fx, 0.0f, 100.0f, "Zelkor: fx,fx2,fx3,fx4 must be from 0.0 to 100.0%% !"},
      {SettingField::Fy, -100.0f, 100.0f, "Zelkor: fy,fy2,fy3,f4 must be from -100.0 to 100.0%% !"},
      {SettingField::Cutx, 0.0f, 300.0f, "Zelkor: cutx must be from 0.0 to 300.0%% !"},
      {SettingField::Cuty, 0.0f, 300.0f, "Zelkor: cuty must be from 0.0 to 300.0%% !"},
      {SettingField::Dx, 0.0f, 50.0f, "Zelkor: dx,dx2,dx3,dx4 must be from 0.0 to 50.0%% !"},
      {SettingField::Dy, 0.0f, 50.0f, "Zelkor: dy,dy2,dy3,dy4 must be from 0.0 to 50.0%% !"},
  };
  for (int i = 0; i < kSettingRangeCount; ++i) {
    SCOPED_TRACE(expected[i].format);
    EXPECT_EQ(kSettingRanges[i].field, expected[i].field);
    EXPECT_EQ(kSettingRanges[i].lo, expected[i].lo);
    EXPECT_EQ(kSettingRanges[i].hi, expected[i].hi);
    EXPECT_EQ(kSettingRanges[i].message, AsShown(expected[i].format));
  }
}

// Each argument's setting is its name in lower case, and both lead back to it; what is
// stored under an argument is what is read back from it, and nothing else changes.
TEST(ArgumentTable, EachArgumentOwnsOneFieldUnderItsTwoNames) {
  const FilterSettings defaults = DefaultSettings();
  for (const SpectralArgument& a : kSpectralArguments) {
    SCOPED_TRACE(a.name);
    std::string lower = a.name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower, a.setting);
    EXPECT_EQ(FindSpectralArgument(a.name), &a);
    EXPECT_EQ(FindSpectralArgument(a.setting), &a);
    EXPECT_EQ(&SpectralArgumentOf(a.field, a.peak), &a);
    EXPECT_EQ(ArgumentValue(a, defaults), a.fallback);

    const double value = a.kind == ArgumentKind::Float ? 12.75 : 1.0;
    FilterSettings changed = defaults;
    StoreArgument(a, value, changed);
    EXPECT_EQ(ArgumentValue(a, changed), value);
    for (const SpectralArgument& other : kSpectralArguments) {
      if (&other == &a) continue;
      EXPECT_EQ(ArgumentValue(other, changed), ArgumentValue(other, defaults)) << other.name;
    }
  }
  EXPECT_EQ(FindSpectralArgument("FX5"), nullptr);
  EXPECT_EQ(FindSpectralArgument(""), nullptr);
}

// A float is kept in single precision, an int as it is, show by its three modes.
TEST(ArgumentTable, StoresValuesAsTheFilterHoldsThem) {
  FilterSettings s = DefaultSettings();
  StoreArgument(SpectralArgumentOf(SettingField::Fx, 2), 0.1, s);
  EXPECT_EQ(s.peaks[2].fx, 0.1f);
  StoreArgument(SpectralArgumentOf(SettingField::Cuty), std::nan(""), s);
  EXPECT_TRUE(std::isnan(s.cuty));
  StoreArgument(SpectralArgumentOf(SettingField::Plane), -7, s);
  EXPECT_EQ(s.plane, -7);
  for (const auto& [show, mode] :
       {std::pair{0, ShowMode::Cleaned}, std::pair{2, ShowMode::AveragedSpectrum},
        std::pair{5, ShowMode::FrameSpectrum}, std::pair{-1, ShowMode::FrameSpectrum}}) {
    StoreArgument(SpectralArgumentOf(SettingField::Show), show, s);
    EXPECT_EQ(s.show, mode) << show;
  }
}

}  // namespace
}  // namespace zelkor
