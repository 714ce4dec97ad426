// Hands the part of a command's options that every filtering command shares to the run.
#pragma once

#include <stdexcept>

#include "cli/clean_options.h"
#include "cli/filter_run.h"

namespace zelkor {

// The --progress, --no-progress and --no-wisdom flags; throws std::invalid_argument when
// both progress flags are given.
inline void ApplyRunFlags(bool progress, bool noProgress, bool noWisdom, FileRunRequest& request) {
  if (progress && noProgress) throw std::invalid_argument("--progress and --no-progress exclude each other");
  if (progress) request.progress = true;
  if (noProgress) request.progress = false;
  request.wisdom = !noWisdom;
}

inline FilterRunOptions RunOptionsFor(const FileRunRequest& request) {
  FilterRunOptions run;
  run.input = request.input;
  run.output = request.output;
  run.threads = request.threads;
  run.frames = request.frames;
  run.snapshots = request.snapshots;
  run.progress = request.progress;
  return run;
}

}  // namespace zelkor
