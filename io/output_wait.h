// Waiting for an output that takes nothing (a pipe, socket, terminal or FIFO whose reader
// stalls) so that a stop signal still ends the wait: the signals that set the stop flag
// are let in while it waits, whatever the thread's mask, and once the flag is set the
// output has a second to take something before the wait is given up.
#pragma once

#include <signal.h>

#include <atomic>
#include <chrono>
#include <optional>

namespace zelkor {

class OutputWait {
 public:
  // No flag: the wait lasts until the output is ready.
  OutputWait() { sigemptyset(&letIn_); }
  OutputWait(const std::atomic<bool>* stop, const sigset_t& letIn) : stop_(stop), letIn_(letIn) {}

  // Waits up to a tenth of a second for `events` on fd (POLLOUT to write): the revents,
  // 0 when nothing came. Throws nothing; false from GivenUp() says whether to go on.
  short Poll(int fd, short events);
  // After Poll returned 0: whether the stop flag has been set for longer than a second.
  bool GivenUp();
  // Sleeps a tenth of a second with the signals let in (for a retried open).
  void Pause();
  bool Stopping() const { return stop_ && stop_->load(); }
  // What it was made with, for a writer that waits the same way.
  const std::atomic<bool>* Stop() const { return stop_; }
  const sigset_t& LetIn() const { return letIn_; }

 private:
  const std::atomic<bool>* stop_ = nullptr;
  sigset_t letIn_;
  std::optional<std::chrono::steady_clock::time_point> stopSeenAt_;
};

// How a writer that must give way to a stop signal writes to a descriptor that is neither a
// file nor a pipe: a socket by MSG_DONTWAIT (its flags are shared, so they stay as they are),
// anything else (a terminal, a character device) made non-blocking, on a description of its
// own when the descriptor is not the writer's (standard output's is the shell's): `fd` and
// `ownsFd` then name the new one.
struct UnblockedOutput {
  bool socket = false;       // written with MSG_DONTWAIT
  bool nonBlocking = false;  // O_NONBLOCK set on a description of the writer's own
};
UnblockedOutput UnblockOutput(int mode, int& fd, bool& ownsFd);

}  // namespace zelkor
