// The script function's creation callback: binds the argument array to settings and
// constructs one filter.
#pragma once

#include "filters/spectral/argument_table.h"
#include "filters/spectral/settings.h"
#include "interface/plugin_interface.h"

namespace zelkor {

// The registered signature (SpectralSignature()) is one clip and the argument table's
// settings in array order. Values of the wrong kind, and omitted ones, give the defaults.
FilterSettings BindSettings(const AVSValue& args);

// One typed value into the settings by the argument's kind, as BindSettings does: an int
// or a float for a float, only an int for an int, only a bool for a bool; false, and the
// settings unchanged, for any other value.
bool BindArgument(const SpectralArgument& argument, const AVSValue& value, FilterSettings& settings);

AVSValue CreateZelkor(AVSValue args, void* userData, IScriptEnvironment* env);

}  // namespace zelkor
