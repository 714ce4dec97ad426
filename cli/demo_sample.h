// The sample clip as frames and as a Y4M file, for the demo and the command's tests.
#pragma once

#include <string>

#include "cli/demo_clip.h"
#include "interface/plugin_interface.h"

namespace zelkor {

// 4:2:0 at the sample's size, rate and length.
VideoInfo DemoVideoInfo(const DemoClipSpec& spec);

// Frame `index` of the clean content or of the damaged clip into `frame`.
void RenderDemoInto(const DemoClipSpec& spec, int index, bool withInterference, const PVideoFrame& frame);

// The damaged clip as a Y4M file.
void WriteDemoSample(const DemoClipSpec& spec, const std::string& path);

}  // namespace zelkor
