#include "cli/interrupt.h"

namespace zelkor {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> interrupted{false};
std::atomic<int> firstSignal{0};

void OnInterrupt(int signal) {
  int none = 0;
  firstSignal.compare_exchange_strong(none, signal);
  interrupted.store(true);
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns at once
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  // Past the file size limit a write then fails (EFBIG) and is reported like any other.
  ::signal(SIGXFSZ, SIG_IGN);
}

const std::atomic<bool>& InterruptRequested() { return interrupted; }

int InterruptExitStatus() {
  const int signal = firstSignal.load();
  return 128 + (signal != 0 ? signal : SIGINT);
}

void AddStopSignals(sigset_t* set) {
  for (int signal : kStopSignals) sigaddset(set, signal);
}

OutputWait InterruptibleWait() {
  sigset_t set;
  sigemptyset(&set);
  AddStopSignals(&set);
  return OutputWait(&interrupted, set);
}

}  // namespace zelkor
