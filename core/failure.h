// The one failure type of the engine and of the hosts above it: a message and a kind. The
// kind says what went wrong in words a host can act on; each host turns it into its own
// answer in one place (the command into an exit status, an element into an element error).
#pragma once

#include <stdexcept>
#include <string>

namespace zelkor {

enum class FailureKind {
  kRuntime,      // the input, the output, memory or the filter failed while running
  kUsage,        // the request itself is wrong: an option, an argument, a clip the filter refuses
  kInterrupted,  // a stop was asked for (a signal, an element's flush) before anything was made
};

class Failure : public std::runtime_error {
 public:
  Failure(FailureKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  FailureKind Kind() const { return kind_; }

 private:
  FailureKind kind_;
};

}  // namespace zelkor
