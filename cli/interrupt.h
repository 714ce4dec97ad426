// SIGINT, SIGTERM and SIGHUP only raise a flag that the pipeline checks: the command stops
// reading, finishes the frame being written and exits 128 + the signal. SIGPIPE is turned
// into EPIPE so a closed output is reported like any other write error.
#pragma once

#include <signal.h>

#include <atomic>

#include "io/output_wait.h"

namespace zelkor {

void InstallSignalHandlers();
const std::atomic<bool>& InterruptRequested();
// 128 + the first stop signal received (130 for SIGINT); 130 when none came.
int InterruptExitStatus();
// Adds the signals that stop a run to the set, for the threads that block them.
void AddStopSignals(sigset_t* set);
// A wait for an output that the stop signals end, on any thread.
OutputWait InterruptibleWait();

}  // namespace zelkor
