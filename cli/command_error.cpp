#include "cli/command_error.h"

#include <cstdio>
#include <new>

namespace zelkor {

std::string AsCommandMessage(const std::string& message) {
  if (message.rfind("Zelkor: ", 0) == 0 || message.rfind("zelkor: ", 0) == 0) return message;
  return "zelkor: " + message;
}

int ReportFailures(const std::function<int()>& command) {
  try {
    return command();
  } catch (const CommandError& e) {
    std::fprintf(stderr, "%s\n", AsCommandMessage(e.what()).c_str());
    return e.Status();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "zelkor: out of memory\n");
    return kExitRuntime;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", AsCommandMessage(e.what()).c_str());
    return kExitRuntime;
  }
}

}  // namespace zelkor
