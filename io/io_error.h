// The one exception type of the io layer. Messages are single lines meant to follow the
// command's "zelkor: " prefix.
#pragma once

#include <stdexcept>
#include <string>

namespace zelkor {

class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zelkor
