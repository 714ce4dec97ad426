// The video encoder a container output is written with, as the user named it: empty for
// the output's default (FFV1 level 3 with slices and CRCs where the container holds FFV1),
// and the encoder's own options as NAME=VALUE, applied in order over the defaults.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "io/io_error.h"

namespace zelkor {

struct EncoderChoice {
  std::string name;
  std::vector<std::pair<std::string, std::string>> options;
};

// The user's choice of output cannot be taken (no such encoder, an option it does not have
// or a value it refuses, a format it cannot encode, a container that cannot hold a stream
// to be copied): a usage error, not a failure of the run.
class OutputChoiceError : public IoError {
 public:
  using IoError::IoError;
};

}  // namespace zelkor
