// --timeline: a grey PNG of each wave and hum bar the run removed against the frame number
// (drawn by analysis/timeline_picture), written with the project's PNG writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filters/wave/wave_run_report.h"
#include "io/output_wait.h"

namespace zelkor {

// Frames firstFrame .. firstFrame + frames - 1 along the axis; points past them (frames
// made but not written, when a run was interrupted) are left out. A FIFO is waited for as
// `wait` says. Throws IoError.
void WriteTimelinePng(const std::string& path, const std::vector<WaveSeen>& waves,
                      const std::vector<WaveSeen>& hums, int64_t firstFrame, int64_t frames,
                      OutputWait wait = OutputWait());

}  // namespace zelkor
