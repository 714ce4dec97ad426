// The command's failures and the one place where they become messages and exit statuses:
// 0 success, 1 a failure at run time, 2 a usage or argument error, 128 + the signal when
// interrupted.
#pragma once

#include <functional>
#include <string>

#include "core/failure.h"

namespace zelkor {

constexpr int kExitRuntime = 1;
constexpr int kExitUsage = 2;

class CommandError : public Failure {
 public:
  CommandError(FailureKind kind, const std::string& message) : Failure(kind, message) {}
  // An exit status in place of the kind, for code that still speaks in statuses: 2 is usage,
  // 128 and above an interrupt, anything else a run-time failure.
  CommandError(int status, const std::string& message) : Failure(KindOfStatus(status), message) {}
  // The exit status it ends the command with (ExitStatusOf its kind).
  int Status() const;

 private:
  static FailureKind KindOfStatus(int status) {
    return status == kExitUsage ? FailureKind::kUsage
           : status >= 128      ? FailureKind::kInterrupted
                                : FailureKind::kRuntime;
  }
};

// The exit status of a failure of this kind (an interrupt: 128 + the first stop signal).
int ExitStatusOf(FailureKind kind);

// The filter's own messages start "Zelkor: " and are shown as they are; the command's
// get "zelkor: ".
std::string AsCommandMessage(const std::string& message);

// Runs a command, turning what it throws into its message on stderr and an exit status.
int ReportFailures(const std::function<int()>& command);

}  // namespace zelkor
