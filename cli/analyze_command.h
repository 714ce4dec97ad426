// `zelkor analyze INPUT [--plane y|u|v] [--frames FIRST:LAST] [--png FILE]`: finds the
// periodic interference of a clip by itself and prints the filter arguments that remove it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/clean_options.h"

namespace zelkor {

struct AnalyzeOptions {
  std::string input;
  int plane = 0;
  FrameRange frames;
  std::string png;  // empty: no picture
  // Print only the options of the zelkor subtract line (nothing when nothing is found).
  bool subtractOptions = false;
};

// What the first line says of the frames: "N frames averaged", with ", M measured" when
// peaks were measured, and when only every step-th frame could be measured (a pipe whose
// planes do not all fit in memory) which share that is.
std::string FramesSummary(int64_t averaged, std::optional<int64_t> measured, int64_t step);

// Returns the exit status; the findings go to stdout, messages to stderr.
int RunAnalyze(const AnalyzeOptions& options);

// argv[0] is "analyze".
int RunAnalyzeCommand(int argc, char** argv);

}  // namespace zelkor
