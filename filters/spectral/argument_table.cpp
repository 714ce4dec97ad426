/*
 * Holds the single table that ties script arguments to settings fields, and the lookups and
 * conversions driven by it. A caller picks a row, by name or by field and peak, and passes it to
 * StoreArgument or ArgumentValue, which move a value in opposite directions. Both ask FloatField
 * for the address of a float setting first and turn to a switch of their own for the int and bool
 * fields. The rows are constant and static, so a pointer or reference to one stays valid and is
 * not owned.
 */
#include "filters/spectral/argument_table.h"

#include <strings.h>

namespace zelkor {

namespace {

using F = SettingField;
constexpr ArgumentKind kF = ArgumentKind::Float;

}  // namespace

// Peak 1 looks at 10 % across and 10 % up; the others take part only when given.
const SpectralArgument kSpectralArguments[kSpectralArgumentCount] = {
    {"FX", "fx", kF, F::Fx, 0, 10.0},
    {"FY", "fy", kF, F::Fy, 0, -10.0},
    {"DX", "dx", kF, F::Dx, 0, 1.5},
    {"DY", "dy", kF, F::Dy, 0, 2.0},
    {"SHARP", "sharp", kF, F::Sharp, 0, 50.0},
    {"FX2", "fx2", kF, F::Fx, 1, 0.0},
    {"FY2", "fy2", kF, F::Fy, 1, 0.0},
    {"DX2", "dx2", kF, F::Dx, 1, 1.5},
    {"DY2", "dy2", kF, F::Dy, 1, 2.0},
    {"SHARP2", "sharp2", kF, F::Sharp, 1, 50.0},
    {"FX3", "fx3", kF, F::Fx, 2, 0.0},
    {"FY3", "fy3", kF, F::Fy, 2, 0.0},
    {"DX3", "dx3", kF, F::Dx, 2, 1.5},
    {"DY3", "dy3", kF, F::Dy, 2, 2.0},
    {"SHARP3", "sharp3", kF, F::Sharp, 2, 50.0},
    {"FX4", "fx4", kF, F::Fx, 3, 0.0},
    {"FY4", "fy4", kF, F::Fy, 3, 0.0},
    {"DX4", "dx4", kF, F::Dx, 3, 1.5},
    {"DY4", "dy4", kF, F::Dy, 3, 2.0},
    {"SHARP4", "sharp4", kF, F::Sharp, 3, 50.0},
    {"CUTX", "cutx", kF, F::Cutx, -1, 0.0},
    {"CUTY", "cuty", kF, F::Cuty, -1, 0.0},
    {"PLANE", "plane", ArgumentKind::Int, F::Plane, -1, 0.0},
    {"SHOW", "show", ArgumentKind::Int, F::Show, -1, 0.0},
    {"INFO", "info", ArgumentKind::Bool, F::Info, -1, 0.0},
    {"MEASURE", "measure", ArgumentKind::Bool, F::Measure, -1, 1.0},
};

// One row covers a field for all four peaks, which is why a message lists several names. Sharp,
// Plane and Show have no row, so this table sets no bounds for them.
const SettingRange kSettingRanges[kSettingRangeCount] = {
    {F::Fx, 0.0f, 100.0f, "Zelkor: fx,fx2,fx3,fx4 must be from 0.0 to 100.0% !"},
    {F::Fy, -100.0f, 100.0f, "Zelkor: fy,fy2,fy3,f4 must be from -100.0 to 100.0% !"},
    {F::Cutx, 0.0f, 300.0f, "Zelkor: cutx must be from 0.0 to 300.0% !"},
    {F::Cuty, 0.0f, 300.0f, "Zelkor: cuty must be from 0.0 to 300.0% !"},
    {F::Dx, 0.0f, 50.0f, "Zelkor: dx,dx2,dx3,dx4 must be from 0.0 to 50.0% !"},
    {F::Dy, 0.0f, 50.0f, "Zelkor: dy,dy2,dy3,dy4 must be from 0.0 to 50.0% !"},
};

const char* SpectralSignature() {
  // Built once, on the first call; being static, the string keeps the returned pointer valid for
  // later use.
  static const std::string signature = [] {
    std::string text = "c";
    // The enumerators of ArgumentKind are the type letters themselves, so the cast appends 'f',
    // 'i' or 'b' with no further mapping.
    for (const SpectralArgument& a : kSpectralArguments)
      text += std::string("[") + a.name + "]" + static_cast<char>(a.kind);
    return text;
  }();
  return signature.c_str();
}

const SpectralArgument* FindSpectralArgument(const std::string& name) {
  for (const SpectralArgument& a : kSpectralArguments)
    if (strcasecmp(a.name, name.c_str()) == 0) return &a;
  return nullptr;
}

const SpectralArgument& SpectralArgumentOf(SettingField field, int peak) {
  // A peak's field needs its peak number: Fx with the default peak of -1 matches no row and ends
  // at the FX fallback below.
  for (const SpectralArgument& a : kSpectralArguments)
    if (a.field == field && a.peak == peak) return a;
  return kSpectralArguments[0];  // every field of every peak is in the table
}

namespace {

// The float an argument fills, const or not as the settings are; null for the others.
template <typename Settings>
auto FloatField(const SpectralArgument& a, Settings& s) -> decltype(&s.cutx) {
  // The peak indexes the array only in the cases whose rows carry 0 to 3; the rows with -1 use
  // fields outside it.
  switch (a.field) {
    case F::Fx:
      return &s.peaks[a.peak].fx;
    case F::Fy:
      return &s.peaks[a.peak].fy;
    case F::Dx:
      return &s.peaks[a.peak].dx;
    case F::Dy:
      return &s.peaks[a.peak].dy;
    case F::Sharp:
      return &s.peaks[a.peak].sharp;
    case F::Cutx:
      return &s.cutx;
    case F::Cuty:
      return &s.cuty;
    default:
      return nullptr;
  }
}

}  // namespace

void StoreArgument(const SpectralArgument& a, double value, FilterSettings& s) {
  // A null pointer here means the field is not a float, not that something failed.
  if (float* field = FloatField(a, s)) {
    *field = static_cast<float>(value);
    return;
  }
  switch (a.field) {
    case F::Plane:
      // The cast drops any fraction towards zero, so 2.9 is stored as 2.
      s.plane = static_cast<int>(value);
      break;
    case F::Show:
      s.show = ShowModeOf(static_cast<int>(value));
      break;
    case F::Info:
      s.info = value != 0.0;
      break;
    case F::Measure:
      s.measure = value != 0.0;
      break;
    default:
      break;
  }
}

double ArgumentValue(const SpectralArgument& a, const FilterSettings& settings) {
  const FilterSettings& s = settings;
  if (const float* field = FloatField(a, s)) return *field;
  switch (a.field) {
    case F::Plane:
      return s.plane;
    case F::Show:
      // Cleaned gives 0 and AveragedSpectrum 2; whatever other mode is set reads back as 1.
      return s.show == ShowMode::Cleaned ? 0 : s.show == ShowMode::AveragedSpectrum ? 2 : 1;
    case F::Info:
      return s.info ? 1 : 0;
    case F::Measure:
      return s.measure ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace zelkor
