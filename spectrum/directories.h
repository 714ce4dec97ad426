// Creating folders: the wisdom cache's, the command's outputs.
#pragma once

#include <string>

namespace zelkor {

// mkdir -p: every missing folder of dir. False with errno set when one cannot be made.
bool MakeDirectories(const std::string& dir);

}  // namespace zelkor
