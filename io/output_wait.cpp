#include "io/output_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace zelkor {

namespace {

constexpr int kPollMilliseconds = 100;
constexpr auto kStallLimit = std::chrono::milliseconds(900);  // from the flag, noticed within a poll

}  // namespace

short OutputWait::Poll(int fd, short events) {
  // The stop signals, which the caller's threads may hold back, are let in while this
  // waits: a pending one lands here and ends the wait.
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  for (int signal = 1; signal < NSIG; ++signal)
    if (sigismember(&letIn_, signal) == 1) sigdelset(&mask, signal);
  struct pollfd p = {fd, events, 0};
  const struct timespec timeout = {0, kPollMilliseconds * 1000000L};
  const int ready = ppoll(fd >= 0 ? &p : nullptr, fd >= 0 ? 1 : 0, &timeout, &mask);
  if (ready > 0) return p.revents;
  // A failed poll (other than a signal) is left to the write that follows to report.
  if (ready < 0 && errno != EINTR) return POLLERR;
  return 0;
}

bool OutputWait::GivenUp() {
  if (!Stopping()) return false;
  const auto now = std::chrono::steady_clock::now();
  if (!stopSeenAt_) stopSeenAt_ = now;
  return now - *stopSeenAt_ >= kStallLimit;
}

void OutputWait::Pause() { Poll(-1, 0); }

UnblockedOutput UnblockOutput(int mode, int& fd, bool& ownsFd) {
  UnblockedOutput out;
  if (S_ISSOCK(mode)) {
    out.socket = true;
    return out;
  }
  if (!ownsFd) {
    const int own = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (own < 0) return out;
    fd = own;
    ownsFd = true;
  }
  const int flags = fcntl(fd, F_GETFL);
  out.nonBlocking = flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
  return out;
}

}  // namespace zelkor
