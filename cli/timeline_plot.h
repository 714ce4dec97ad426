// --timeline: a grey PNG of each wave the search removed against the frame number, in three
// panels (amplitude, cycles across, cycles down), each wave in its own shade and named in
// a legend, drawn with the project's bitmap font and PNG writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filters/wave/wave_run_report.h"

namespace zelkor {

// Frames firstFrame .. firstFrame + frames - 1 along the axis. Throws IoError.
void WriteTimelinePng(const std::string& path, const std::vector<WaveSeen>& waves, int64_t firstFrame,
                      int64_t frames);

}  // namespace zelkor
