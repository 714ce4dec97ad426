// The FFTW wisdom cache, so the measuring planner costs its time once per machine and size.
#pragma once

#include <string>

namespace zelkor {

// $XDG_CACHE_HOME/zelkor/wisdom, else ~/.cache/zelkor/wisdom; empty when neither is known.
std::string WisdomPath();

// Imports the file if it exists; a damaged one is ignored with a warning on stderr.
void ImportWisdom(const std::string& path);

// Saves the wisdom through a temporary file and a rename, so readers never see half a file.
// A failure is only warned about: the run itself has succeeded.
void ExportWisdom(const std::string& path);

}  // namespace zelkor
