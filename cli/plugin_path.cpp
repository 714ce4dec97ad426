/*
 * Picks the first candidate this process can read; `front()` needs InstalledFileCandidates to
 * return at least one path.
 */
#include "cli/plugin_path.h"

#include <unistd.h>

#include <vector>

#include "core/program_files.h"

namespace zelkor {

std::string DefaultPluginPath() {
  const std::vector<std::string> candidates = InstalledFileCandidates("libzelkor.so");
  for (const std::string& c : candidates)
    if (access(c.c_str(), R_OK) == 0) return c;
  return candidates.front();
}

}  // namespace zelkor
