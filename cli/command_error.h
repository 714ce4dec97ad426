// A failure of the command with its exit status: 1 at run time, 2 for usage.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace zelkor {

constexpr int kExitRuntime = 1;
constexpr int kExitUsage = 2;

class CommandError : public std::runtime_error {
 public:
  CommandError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int Status() const { return status_; }

 private:
  int status_;
};

// The filter's own messages start "Zelkor: " and are shown as they are; the command's
// get "zelkor: ".
std::string AsCommandMessage(const std::string& message);

// Runs a command, turning what it throws into its message on stderr and an exit status.
int ReportFailures(const std::function<int()>& command);

}  // namespace zelkor
