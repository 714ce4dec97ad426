// Where the command finds its plug-in: beside the executable, or in the install tree.
// Never the current directory or an environment variable.
#pragma once

#include <string>

#include "core/program_files.h"

namespace zelkor {

// <exe dir>/libzelkor.so when it exists, else <exe dir>/../lib*/zelkor/libzelkor.so;
// the first candidate when none exists, so the error names a real place.
std::string DefaultPluginPath();

}  // namespace zelkor
