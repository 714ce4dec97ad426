// The options every filtering command shares: declared once on its command line, and handed
// from there to the run.
#pragma once

#include <string>
#include <vector>

#include "cli/clean_options.h"
#include "cli/filter_run.h"

namespace CLI {
class App;
}

namespace zelkor {

// What the shared options hold as text until the parse is done.
struct SharedRunOptions {
  std::string frames;
  std::vector<std::string> pngs;
  std::vector<std::string> encoderOptions;
  bool progress = false, noProgress = false, noWisdom = false;
};

// Declares INPUT, OUTPUT, -j, --frames, --png, --progress, --no-progress, --encoder and
// --encoder-option, in that order.
// --no-wisdom means something different to each command, so each declares its own into
// `shared.noWisdom`.
void AddSharedRunOptions(CLI::App& app, FileRunRequest& request, SharedRunOptions& shared);

// After the parse: the frame range, the snapshots and the flags into the request. Throws
// std::invalid_argument for a malformed value or both progress flags.
void ApplySharedRunOptions(const SharedRunOptions& shared, FileRunRequest& request);

FilterRunOptions RunOptionsFor(const FileRunRequest& request);

}  // namespace zelkor
