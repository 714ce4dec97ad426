// `zelkor info INPUT`: prints the facts of a Y4M stream's header and its frame count as
// NAME=VALUE lines, for scripts that cut a clip into chunks.
#pragma once

#include <cstdint>
#include <string>

#include "io/y4m_header.h"

namespace zelkor {

// The lines `zelkor info` prints for a stream of that header and frame count.
std::string FormatStreamFacts(const Y4mHeader& header, int64_t frames);

// argv[0] is "info". Returns the exit status.
int RunInfoCommand(int argc, char** argv);

}  // namespace zelkor
