// `zelkor analyze INPUT [--plane N] [--frames FIRST:LAST] [--png FILE]`: finds the
// periodic interference of a clip by itself and prints the filter arguments that remove it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/clean_options.h"
#include "analysis/peak_measurement.h"

namespace zelkor {

struct AnalyzeOptions {
  std::string input;
  int plane = 0;
  FrameRange frames;
  std::string png;  // empty: no picture
};

// The arguments line: fx, fy, dx, dy, sharp for the first peak, fx2 ... for the next, and
// plane when it is not 0; empty without peaks.
std::string FormatFilterArguments(const std::vector<SuggestedPeak>& peaks, int plane);

// Returns the exit status; the findings go to stdout, messages to stderr.
int RunAnalyze(const AnalyzeOptions& options);

// argv[0] is "analyze".
int RunAnalyzeCommand(int argc, char** argv);

}  // namespace zelkor
