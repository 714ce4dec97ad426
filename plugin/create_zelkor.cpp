#include "plugin/create_zelkor.h"

#include "plugin/zelkor_filter.h"

namespace zelkor {

namespace {

// Index i of the array, or an undefined value when args is no array or too short.
const AVSValue& Argument(const AVSValue& args, int i) {
  static const AVSValue omitted{};
  return args.IsArray() && i < args.ArraySize() ? args[i] : omitted;
}

void BindFloat(const AVSValue& args, int i, float& setting) {
  const AVSValue& v = Argument(args, i);
  if (v.IsFloat()) setting = static_cast<float>(v.AsFloat());
}

}  // namespace

FilterSettings BindSettings(const AVSValue& args) {
  FilterSettings s = DefaultSettings();
  int index = 1;
  for (PeakSpec& p : s.peaks) {
    for (float* field : {&p.fx, &p.fy, &p.dx, &p.dy, &p.sharp}) BindFloat(args, index++, *field);
  }
  BindFloat(args, 21, s.cutx);
  BindFloat(args, 22, s.cuty);
  if (Argument(args, 23).IsInt()) s.plane = Argument(args, 23).AsInt();
  if (Argument(args, 24).IsInt()) s.show = ShowModeOf(Argument(args, 24).AsInt());
  if (Argument(args, 25).IsBool()) s.info = Argument(args, 25).AsBool();
  if (Argument(args, 26).IsBool()) s.measure = Argument(args, 26).AsBool();
  return s;
}

AVSValue CreateZelkor(AVSValue args, void*, IScriptEnvironment* env) {
  const FilterSettings settings = BindSettings(args);
  PClip child = Argument(args, 0).AsClip();
  if (!child) env->ThrowError("Zelkor: the first argument must be a clip");
  return AVSValue(new ZelkorFilter(child, settings, env));
}

}  // namespace zelkor
