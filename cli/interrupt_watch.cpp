#include "cli/interrupt_watch.h"

#include <unistd.h>

#include <chrono>

#include "cli/command_error.h"
#include "cli/interrupt.h"

namespace zelkor {

namespace {

// The signal handler may only raise a flag, so the flag is looked at this often.
constexpr std::chrono::milliseconds kPollInterval{50};

}  // namespace

InterruptWatch::InterruptWatch(std::string message) : message_("zelkor: " + std::move(message) + "\n") {
  thread_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, kPollInterval, [this] { return done_; })) {
      if (!InterruptRequested().load()) continue;
      (void)!write(STDERR_FILENO, message_.data(), message_.size());
      _exit(InterruptExitStatus());
    }
  });
}

InterruptWatch::~InterruptWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

}  // namespace zelkor
