/*
 * Lists the places an installed file may be, relative to the running executable, without checking
 * that any exists.
 */
#include "core/program_files.h"

#include <unistd.h>

#include <climits>

namespace zelkor {

std::string ExecutableDirectory() {
  char buffer[PATH_MAX];
  // readlink adds no terminating null, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  const std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::vector<std::string> InstalledFileCandidates(const std::string& file) {
  const std::string dir = ExecutableDirectory();
  return {dir + "/" + file, dir + "/../lib/zelkor/" + file, dir + "/../lib64/zelkor/" + file,
          dir + "/../lib/x86_64-linux-gnu/zelkor/" + file};
}

}  // namespace zelkor
