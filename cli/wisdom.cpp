/*
 * Carries FFTW's single-precision planning results from one run to the next in a per-user cache
 * file. WisdomPath chooses the file; its empty result turns ImportWisdom and ExportWisdom into
 * no-ops, so callers need no check of their own.
 */
#include "cli/wisdom.h"

#include "cli/directories.h"

#include <fftw3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelkor {

std::string WisdomPath() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  std::string dir;
  // A relative value is passed over in favour of HOME.
  if (cache && *cache == '/') {
    dir = cache;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    dir = std::string(home) + "/.cache";
  }
  return dir + "/zelkor/wisdom";
}

void ImportWisdom(const std::string& path) {
  if (path.empty() || access(path.c_str(), F_OK) != 0) return;
  if (!fftwf_import_wisdom_from_filename(path.c_str())) {
    fftwf_forget_wisdom();
    std::fprintf(stderr, "zelkor: warning: ignoring damaged FFTW wisdom file %s\n", path.c_str());
  }
}

void ExportWisdom(const std::string& path) {
  if (path.empty()) return;
  // The process id keeps parallel runs off each other's temporary file, and sharing the target's
  // folder keeps the rename within one filesystem.
  const std::string temp = path + ".tmp." + std::to_string(getpid());
  if (!MakeDirectories(path.substr(0, path.rfind('/'))) || !fftwf_export_wisdom_to_filename(temp.c_str()) ||
      std::rename(temp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "zelkor: warning: could not save FFTW wisdom to %s: %s\n", path.c_str(),
                 std::strerror(errno));
    std::remove(temp.c_str());
  }
}

}  // namespace zelkor
