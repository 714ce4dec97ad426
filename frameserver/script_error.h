// The one exception type of the frame server: every failure a script call, a plug-in
// load or a binding can meet reaches the caller as a ScriptError carrying its message.
#pragma once

#include <stdexcept>
#include <string>

namespace zelkor {

class ScriptError : public std::runtime_error {
 public:
  explicit ScriptError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace zelkor
