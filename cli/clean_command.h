// The cleaning run: Y4M in, the filter in parallel instances, Y4M out.
#pragma once

#include "cli/clean_options.h"

namespace zelkor {

// Returns the exit status; messages go to stderr.
int RunClean(const CleanOptions& options);

}  // namespace zelkor
