// The script function's creation callback: binds the argument array to settings and
// constructs one filter.
#pragma once

#include "filters/spectral/settings.h"
#include "interface/plugin_interface.h"

namespace zelkor {

// The registered signature: one clip and 26 optional named settings, in array order.
constexpr const char* kZelkorSignature =
    "c[FX]f[FY]f[DX]f[DY]f[SHARP]f[FX2]f[FY2]f[DX2]f[DY2]f[SHARP2]f[FX3]f[FY3]f[DX3]f[DY3]f"
    "[SHARP3]f[FX4]f[FY4]f[DX4]f[DY4]f[SHARP4]f[CUTX]f[CUTY]f[PLANE]i[SHOW]i[INFO]b[MEASURE]b";

// Values of the wrong kind, and omitted ones, give the defaults.
FilterSettings BindSettings(const AVSValue& args);

AVSValue CreateZelkor(AVSValue args, void* userData, IScriptEnvironment* env);

}  // namespace zelkor
