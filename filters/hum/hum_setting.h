// The hum setting as text, so that it passes through a function's string argument
// exactly: "" or "auto" (find it), "off", or "CYCLES[:RATE]" (cycles over the height,
// rate in cycles a frame).
#pragma once

#include <string>
#include <string_view>

#include "filters/hum/hum_model.h"

namespace zelkor {

// Returns the reason the text is not a hum setting, or empty with `setting` set.
std::string ParseHumSetting(std::string_view text, HumSetting& setting);
// The text ParseHumSetting reads back to the same setting.
std::string FormatHumSetting(const HumSetting& setting);

}  // namespace zelkor
