// One run of a filter command over Y4M: the input read once, the filter in parallel
// instances through the frame engine, the output and --png snapshots written in order,
// progress, interrupts. The filter says through its declaration what it takes and how its
// instances are made.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/clean_options.h"
#include "engine/filter_spec.h"

namespace zelkor {

struct FilterRunOptions {
  std::string input;   // "-" is standard input
  std::string output;  // "-" is standard output
  int threads = 0;     // 0: one instance per core
  FrameRange frames;
  std::vector<PngSnapshot> snapshots;
  std::optional<bool> progress;  // empty: on when stderr is a terminal
  EncoderChoice encoder;         // of a container OUTPUT
};

// Returns 0; throws Failure (and whatever else fails) with the message, an interrupt as
// Failure kInterrupted. Call it through ReportFailures. `spec` is read again after its
// accept hook has taken the clip.
int RunFilterCommand(const FilterRunOptions& options, const FilterSpec& spec);

}  // namespace zelkor
