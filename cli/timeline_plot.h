// --timeline: a grey PNG of each wave the search removed against the frame number (drawn by
// analysis/timeline_picture), written with the project's PNG writer.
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
