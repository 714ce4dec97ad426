/*
 * Translates between the filter's argument table and GObject's property system. The table is
 * turned once into a list of settings, which drives the installation of the properties. The same
 * type tag then selects the conversion in each direction when a property is set or read, so the
 * list's order and types have to agree with the ids and values its users keep.
 */
#include "gst/spectral_properties.h"

#include <gst/gst.h>

#include <cmath>

#include "filters/spectral/argument_table.h"

namespace zelkor {

// The list is built on the first call, which C++ makes safe against concurrent callers, and lives
// until the process ends, so callers may keep the reference.
const std::vector<SettingProperty>& SpectralSettingProperties() {
  // The filter's one argument table: names, kinds and defaults.
  static const std::vector<SettingProperty> settings = [] {
    std::vector<SettingProperty> list;
    for (const SpectralArgument& a : kSpectralArguments) {
      switch (a.kind) {
        case ArgumentKind::Float:
          list.push_back(
              SettingProperty{a.name, a.setting, ArgType::Float, AVSValue(static_cast<float>(a.fallback))});
          break;
        case ArgumentKind::Int:
          list.push_back(
              SettingProperty{a.name, a.setting, ArgType::Int, AVSValue(static_cast<int>(a.fallback))});
          break;
        case ArgumentKind::Bool:
          // The table's default is a number here: 0 becomes false and anything else true.
          list.push_back(SettingProperty{a.name, a.setting, ArgType::Bool, AVSValue(a.fallback != 0)});
          break;
      }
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
    const char* name = g_intern_string(s.property.c_str());
    const char* blurb = g_intern_string(("The filter's " + s.name + " setting").c_str());
    GParamSpec* param = nullptr;
    switch (s.type) {
      case ArgType::Float:
        // The bounds are infinite so that GLib does not clamp a value before the filter sees it.
        param = g_param_spec_float(name, name, blurb, -INFINITY, INFINITY,
                                  static_cast<float>(s.fallback.AsFloat()), flags);
        break;
      case ArgType::Int:
        param = g_param_spec_int(name, name, blurb, G_MININT, G_MAXINT, s.fallback.AsInt(), flags);
        break;
      case ArgType::Bool:
        param = g_param_spec_boolean(name, name, blurb, s.fallback.AsBool() ? TRUE : FALSE, flags);
        break;
      default:
        // A setting of another type gets no property and uses up no id, so later ids would no
        // longer equal firstId plus the list position. The list built above holds just the three
        // types handled here.
        continue;
    }
    g_object_class_install_property(klass, id++, param);
  }
}

// The type must be the one the property was installed with, as GLib's getters expect a GValue of
// exactly that type. Other types give an undefined AVSValue.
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

// The GValue must already be initialized to the matching type, as GObject does before calling a
// getter; for other types it is left untouched.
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
