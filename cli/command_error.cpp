#include "cli/command_error.h"

namespace zelkor {

std::string AsCommandMessage(const std::string& message) {
  if (message.rfind("Zelkor: ", 0) == 0 || message.rfind("zelkor: ", 0) == 0) return message;
  return "zelkor: " + message;
}

}  // namespace zelkor
