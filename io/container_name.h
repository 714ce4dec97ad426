// Which output names are containers: the extension, in any case, of the formats the
// container writer makes.
#pragma once

#include <string>

namespace zelkor {

// The extension after the last dot of the file name, in lower case; empty for none.
std::string NameExtension(const std::string& path);

// Whether the name ends in .mkv, .mp4, .mov, .avi, .dv or .nut.
bool IsContainerName(const std::string& path);

}  // namespace zelkor
