// Ends the process on an interrupt during work that cannot stop itself, such as FFTW's
// measuring planner, which may take minutes at awkward sizes and cannot be interrupted.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace zelkor {

// While it lives, a thread watches for a stop signal (SIGINT, SIGTERM, SIGHUP) and then
// prints the message and ends the process with status 128 + the signal at once, without
// running destructors or exit handlers. Only for stretches in which the command has created nothing that such
// an ending would leave behind half made: no output, no snapshot, no temporary file.
class InterruptWatch {
 public:
  explicit InterruptWatch(std::string message);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

 private:
  std::string message_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace zelkor
