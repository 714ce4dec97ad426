#include "cli/command_error.h"

#include <cstdio>
#include <new>

#include "cli/interrupt.h"

namespace zelkor {

int ExitStatusOf(FailureKind kind) {
  switch (kind) {
    case FailureKind::kUsage:
      return kExitUsage;
    case FailureKind::kInterrupted:
      return InterruptExitStatus();
    case FailureKind::kRuntime:
      break;
  }
  return kExitRuntime;
}

int CommandError::Status() const { return ExitStatusOf(Kind()); }

std::string AsCommandMessage(const std::string& message) {
  // A search from the end limited to position 0 tests for a prefix, so a message is not given the
  // name twice.
  if (message.rfind("Zelkor: ", 0) == 0 || message.rfind("zelkor: ", 0) == 0) return message;
  return "zelkor: " + message;
}

int ReportFailures(const std::function<int()>& command) {
  try {
    return command();
  } catch (const Failure& e) {
    std::fprintf(stderr, "%s\n", AsCommandMessage(e.what()).c_str());
    return ExitStatusOf(e.Kind());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "zelkor: out of memory\n");
    return kExitRuntime;
  } catch (const std::exception& e) {
    // A stop signal breaks off a read, an open or a wait for an output (a FIFO, a pipe):
    // what failed then is the interrupt.
    if (InterruptRequested().load()) {
      std::fprintf(stderr, "zelkor: interrupted: %s\n", e.what());
      return InterruptExitStatus();
    }
    // The input, the output and the frame server fail at run time.
    std::fprintf(stderr, "%s\n", AsCommandMessage(e.what()).c_str());
    return kExitRuntime;
  }
}

}  // namespace zelkor
