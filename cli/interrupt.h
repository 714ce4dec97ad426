// SIGINT only raises a flag that the pipeline checks; SIGPIPE is turned into EPIPE so a
// closed output is reported like any other write error.
#pragma once

#include <atomic>

namespace zelkor {

void InstallSignalHandlers();
const std::atomic<bool>& InterruptRequested();

}  // namespace zelkor
