#include "gst/spectral_properties.h"

#include <gst/gst.h>

#include <cctype>
#include <cmath>

#include "filters/spectral/settings.h"
#include "plugin/create_zelkor.h"

namespace zelkor {

namespace {

// The defaults in signature order, as the plug-in's binding reads them: four peaks of
// fx, fy, dx, dy, sharp, then cutx, cuty, plane, show, info, measure.
std::vector<AVSValue> DefaultValues() {
  const FilterSettings s = DefaultSettings();
  std::vector<AVSValue> values;
  for (const PeakSpec& p : s.peaks)
    for (float v : {p.fx, p.fy, p.dx, p.dy, p.sharp}) values.emplace_back(v);
  values.emplace_back(s.cutx);
  values.emplace_back(s.cuty);
  values.emplace_back(s.plane);
  values.emplace_back(s.show == ShowMode::Cleaned ? 0 : s.show == ShowMode::AveragedSpectrum ? 2 : 1);
  values.emplace_back(s.info);
  values.emplace_back(s.measure);
  return values;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

const std::vector<SettingProperty>& SpectralSettingProperties() {
  static const std::vector<SettingProperty> settings = [] {
    const Signature signature = Signature::Parse("Zelkor", kZelkorSignature);
    const std::vector<AVSValue> defaults = DefaultValues();
    std::vector<SettingProperty> list;
    for (const SignatureParam& p : signature.Params()) {
      if (p.name.empty()) continue;
      const size_t i = list.size();
      list.push_back(SettingProperty{p.name, p.type, i < defaults.size() ? defaults[i] : AVSValue()});
    }
    return list;
  }();
  return settings;
}

void InstallSettingProperties(GObjectClass* klass, const std::vector<SettingProperty>& settings,
                              guint firstId) {
  const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                              GST_PARAM_CONTROLLABLE | GST_PARAM_MUTABLE_PLAYING);
  guint id = firstId;
  for (const SettingProperty& s : settings) {
    // GLib keeps the names for the life of the class, which is the life of the process.
    const char* name = g_intern_string(Lower(s.name).c_str());
    const char* blurb = g_intern_string(("The filter's " + s.name + " setting").c_str());
    GParamSpec* spec = nullptr;
    switch (s.type) {
      case ArgType::Float:
        spec = g_param_spec_float(name, name, blurb, -INFINITY, INFINITY,
                                  static_cast<float>(s.fallback.AsFloat()), flags);
        break;
      case ArgType::Int:
        spec = g_param_spec_int(name, name, blurb, G_MININT, G_MAXINT, s.fallback.AsInt(), flags);
        break;
      case ArgType::Bool:
        spec = g_param_spec_boolean(name, name, blurb, s.fallback.AsBool() ? TRUE : FALSE, flags);
        break;
      default:
        continue;
    }
    g_object_class_install_property(klass, id++, spec);
  }
}

AVSValue ValueOf(const GValue* value, ArgType type) {
  switch (type) {
    case ArgType::Float:
      return AVSValue(g_value_get_float(value));
    case ArgType::Int:
      return AVSValue(g_value_get_int(value));
    case ArgType::Bool:
      return AVSValue(g_value_get_boolean(value) != FALSE);
    default:
      return AVSValue();
  }
}

void StoreValue(const AVSValue& from, ArgType type, GValue* value) {
  switch (type) {
    case ArgType::Float:
      g_value_set_float(value, static_cast<float>(from.AsFloat()));
      break;
    case ArgType::Int:
      g_value_set_int(value, from.AsInt());
      break;
    case ArgType::Bool:
      g_value_set_boolean(value, from.AsBool() ? TRUE : FALSE);
      break;
    default:
      break;
  }
}

}  // namespace zelkor
