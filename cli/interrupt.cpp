#include "cli/interrupt.h"

#include <signal.h>

namespace zelkor {

namespace {

std::atomic<bool> interrupted{false};

void OnInterrupt(int) { interrupted.store(true); }

}  // namespace

void InstallSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns at once
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // Past the file size limit a write then fails (EFBIG) and is reported like any other.
  signal(SIGXFSZ, SIG_IGN);
}

const std::atomic<bool>& InterruptRequested() { return interrupted; }

}  // namespace zelkor
