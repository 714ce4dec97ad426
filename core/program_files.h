// Where the files installed with the running program are: the plug-in and the container
// module lie beside it, or in its installation's lib folders; never the current folder or
// an environment variable.
#pragma once

#include <string>
#include <vector>

namespace zelkor {

// The folder holding the running executable ("." when it cannot be read).
std::string ExecutableDirectory();

// The places `file` is looked for, in order: beside the executable, then
// <exe dir>/../lib*/zelkor/.
std::vector<std::string> InstalledFileCandidates(const std::string& file);

}  // namespace zelkor
