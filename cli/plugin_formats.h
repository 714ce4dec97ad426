// The formats the spectral filter (the plug-in) takes, and the refusal of every other
// one before the plug-in sees it or any output exists.
#pragma once

#include <string>

#include "interface/plugin_interface.h"
#include "io/y4m_header.h"

namespace zelkor {

// Throws Failure (kRuntime) naming the format unless the clip is 8-bit 4:2:0 or 8-bit
// 4:2:2, the two the spectral filter takes (as YV12 and YUY2 clips).
void RequireSpectralFormat(const VideoInfo& vi, const std::string& formatName);
void RequireSpectralFormat(const Y4mHeader& header);

}  // namespace zelkor
