// The spectral filter's script arguments, once: from this table come the registered
// signature, the binding by position and by name, the defaults, the range checks and
// their messages, and every text that names a setting (analyze's line, warnings).
#pragma once

#include <string>

#include "filters/spectral/settings.h"

namespace zelkor {

// The argument's type letter in the signature language.
enum class ArgumentKind : char { Float = 'f', Int = 'i', Bool = 'b' };

// Which field of the settings an argument fills.
enum class SettingField { Fx, Fy, Dx, Dy, Sharp, Cutx, Cuty, Plane, Show, Info, Measure };

struct SpectralArgument {
  const char* name;     // as a script writes it: "FX", "SHARP2"
  const char* setting;  // as records and messages write it: "fx", "sharp2"
  ArgumentKind kind;
  SettingField field;
  int peak;         // the peak (0 to 3) for a peak's field, else -1
  double fallback;  // the default; a bool's is 0 or 1
};

// The 26 named arguments after the clip, in signature order: argument i of the call's
// array is kSpectralArguments[i - 1].
constexpr int kSpectralArgumentCount = 5 * kPeakCount + 6;
extern const SpectralArgument kSpectralArguments[kSpectralArgumentCount];

// "c[FX]f[FY]f...[MEASURE]b": the clip, then every argument of the table.
const char* SpectralSignature();

// The argument named so, compared case-insensitively; null when there is none.
const SpectralArgument* FindSpectralArgument(const std::string& name);
// The argument that fills this field of this peak (-1 for the others); never null.
const SpectralArgument& SpectralArgumentOf(SettingField field, int peak = -1);

// Stores a value of the argument's kind, as the binding does: a float is rounded to single
// precision, an int stored as it is (show through ShowModeOf), a bool as value != 0.
void StoreArgument(const SpectralArgument& argument, double value, FilterSettings& settings);
// The value the argument has in the settings (show as 0, 1 or 2).
double ArgumentValue(const SpectralArgument& argument, const FilterSettings& settings);

// A range the validation checks, in its order, with the message of a value outside it.
struct SettingRange {
  SettingField field;
  float lo, hi;  // both bounds valid
  const char* message;
};
constexpr int kSettingRangeCount = 6;
extern const SettingRange kSettingRanges[kSettingRangeCount];

}  // namespace zelkor
