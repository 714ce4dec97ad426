// Hands the part of a command's options that every filtering command shares to the run.
#pragma once

#include "cli/clean_options.h"
#include "cli/filter_run.h"

namespace zelkor {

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
