/*
 * Turns the host's argument array into a filter. Element 0 is the clip, so the table's setting i
 * is read from element i + 1, and a value is stored only when its kind fits. Whatever does not fit
 * leaves the default that was set beforehand, without an error; a missing clip does raise one.
 */
#include "plugin/create_zelkor.h"

#include "plugin/zelkor_filter.h"

namespace zelkor {

namespace {

// Index i of the array, or an undefined value when args is no array or too short.
const AVSValue& Argument(const AVSValue& args, int i) {
  // Static, because the reference returned for an omitted argument must outlive the call.
  static const AVSValue omitted{};
  return args.IsArray() && i < args.ArraySize() ? args[i] : omitted;
}

}  // namespace

bool BindArgument(const SpectralArgument& argument, const AVSValue& value, FilterSettings& settings) {
  switch (argument.kind) {
    case ArgumentKind::Float:
      if (!value.IsFloat()) return false;  // an int counts as a float
      StoreArgument(argument, value.AsFloat(), settings);
      return true;
    case ArgumentKind::Int:
      if (!value.IsInt()) return false;
      StoreArgument(argument, value.AsInt(), settings);
      return true;
    case ArgumentKind::Bool:
      if (!value.IsBool()) return false;
      StoreArgument(argument, value.AsBool() ? 1.0 : 0.0, settings);
      return true;
  }
  return false;
}

FilterSettings BindSettings(const AVSValue& args) {
  FilterSettings s = DefaultSettings();
  // A false result needs no handling: s already holds the default for that setting.
  for (int i = 0; i < kSpectralArgumentCount; ++i)
    BindArgument(kSpectralArguments[i], Argument(args, i + 1), s);
  return s;
}

AVSValue CreateZelkor(AVSValue args, void*, IScriptEnvironment* env) {
  const FilterSettings settings = BindSettings(args);
  PClip child = Argument(args, 0).AsClip();
  if (!child) env->ThrowError("Zelkor: the first argument must be a clip");
  return AVSValue(new ZelkorFilter(child, settings, env));
}

}  // namespace zelkor
