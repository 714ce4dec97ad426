// The spectral filter's settings as element properties: one per argument of the filter's
// argument table, named in lower case, of the argument's type, with a range as wide as the
// type (the filter's own validation is the only judge) and the filter's default.
#pragma once

#include <glib-object.h>

#include <string>
#include <vector>

#include "frameserver/signature.h"
#include "interface/plugin_interface.h"

namespace zelkor {

struct SettingProperty {
  std::string name;      // as the signature names it ("SHARP2")
  std::string property;  // as the element names it ("sharp2")
  ArgType type;
  AVSValue fallback;  // the filter's default
};

// In signature order.
const std::vector<SettingProperty>& SpectralSettingProperties();

// Installs them with ids firstId, firstId + 1, ...
void InstallSettingProperties(GObjectClass* klass, const std::vector<SettingProperty>& settings,
                              guint firstId);

// Between a property's GValue and the value handed to the filter.
AVSValue ValueOf(const GValue* value, ArgType type);
void StoreValue(const AVSValue& from, ArgType type, GValue* value);

}  // namespace zelkor
